#include "interface/shell/app/app.h"

#include "interface/shell/ui_state.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/views/theme.h"
#include "interface/shell/workspace.h"

namespace kelvora {

App::App(ThemeStore themeStore, QObject* parent)
    : QObject(parent),
      themeStore_(std::move(themeStore)),
      workspace_(std::make_unique<Workspace>()),
      ui_(std::make_unique<UiState>()) {
  ProjectActions actions;
  window_ = std::make_unique<MainWindow>(*workspace_, *ui_, actions);
}

App::~App() = default;

void App::start() {
  // 1-2. The stored theme (or the system's wish), applied and written back; again on every change.
  ui_->setTheme(themeStore_.initialTheme());
  applyTheme(ui_->theme());
  themeStore_.write(ui_->theme());
  connect(ui_.get(), &UiState::themeChanged, this, [this](const QString& theme) {
    applyTheme(theme);
    themeStore_.write(theme);
  });
  // 3. Keys and resizing are followed by the window itself.
  // 5. The close guard.
  window_->installCloseGuard();
}

}  // namespace kelvora
