// The project operations the shell's buttons, keys and close guard call. They are provided
// by the documents side of the program when the window is built.
#pragma once

#include <functional>

namespace kelvora {

struct ProjectActions {
  // Saves the open project; `done` receives true on success. A failure shows its own toast.
  std::function<void(std::function<void(bool)> done)> saveProject;
  // Exports the open project to a .kelvora file in the exports folder.
  std::function<void()> exportProject;
};

}  // namespace kelvora
