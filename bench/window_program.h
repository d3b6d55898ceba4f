// The program's real window for the benchmarks that drive it: a data folder and settings of
// its own, gone with it, and Qt's offscreen platform given a screen where the window fits.
#pragma once

#include <QTemporaryDir>

#include "interface/shell/app/app.h"
#include "src/command_bridge.h"

namespace kelvora::bench {

// Unless another platform is asked for, the offscreen one with one screen of this size (its
// own has none large enough for the window, and a completion list needs a screen under the
// caret). To be called before the application object exists; the file lives in `folder`.
void giveOffscreenScreen(const QTemporaryDir& folder, int width, int height);

// After the application object and the fonts: the window started, 1480 × 920, shown.
class WindowProgram {
 public:
  WindowProgram();
  App& root() { return root_; }
  MainWindow& window() { return root_.window(); }

 private:
  QTemporaryDir folder_;
  CommandBridge bridge_;
  App root_;
};

}  // namespace kelvora::bench
