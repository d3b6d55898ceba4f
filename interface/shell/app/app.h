// The root of the interface: owns the workspace, the interface state and the window, and
// runs the start sequence (theme, key and resize listening, data folder, close guard).
#pragma once

#include "interface/shell/theme_store.h"

#include <QObject>
#include <memory>

namespace kelvora {

class MainWindow;
class UiState;
class Workspace;

class App : public QObject {
  Q_OBJECT

 public:
  explicit App(ThemeStore themeStore = ThemeStore(), QObject* parent = nullptr);
  ~App() override;

  // The start sequence; the window is shown by the caller.
  void start();

  Workspace& workspace() { return *workspace_; }
  UiState& ui() { return *ui_; }
  MainWindow& window() { return *window_; }

 private:
  ThemeStore themeStore_;
  std::unique_ptr<Workspace> workspace_;
  std::unique_ptr<UiState> ui_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace kelvora
