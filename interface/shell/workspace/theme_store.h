// The one persisted setting: the colour theme, under "kelvora-theme" in the per-user
// settings store.
#pragma once

#include <QString>

#include "interface/shell/core/theme_name.h"

namespace kelvora {

class ThemeStore {
 public:
  // Uses the application's per-user settings; a file path gives a store of its own (tests).
  explicit ThemeStore(QString settingsFile = {});
  // The stored theme when its name is "clair" or "sombre"; otherwise, or when the store
  // fails, the system's request (clair when it asks for light colours) or sombre.
  Theme initialTheme() const;
  // Stores the theme's name; a failing store is ignored.
  void write(Theme theme) const;

 private:
  QString settingsFile_;
};

inline constexpr const char* kThemeKey = "kelvora-theme";

}  // namespace kelvora
