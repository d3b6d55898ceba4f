// What a network learns, as the encoding names it and the documents write it. The text form
// is read once, where a document or a choice enters; everything below compares the enum.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kelvora {

enum class Task { classification, regression, autoencoder };

inline constexpr std::array<Task, 3> kTasks{Task::classification, Task::regression, Task::autoencoder};

// "classification", "regression" or "autoencoder".
constexpr std::string_view taskName(Task task) {
  switch (task) {
    case Task::classification:
      return "classification";
    case Task::regression:
      return "regression";
    case Task::autoencoder:
      return "autoencoder";
  }
  return {};
}

// None for a text that names no task (the caller says where it came from).
constexpr std::optional<Task> parseTask(std::string_view text) {
  for (const Task task : kTasks)
    if (taskName(task) == text) return task;
  return std::nullopt;
}

}  // namespace kelvora
