// The one persisted setting: the colour theme, under "kelvora-theme" in the per-user
// settings store.
#pragma once

#include <QString>

namespace kelvora {

class ThemeStore {
 public:
  // Uses the application's per-user settings; a file path gives a store of its own (tests).
  explicit ThemeStore(QString settingsFile = {});
  // The stored theme when it is "clair" or "sombre"; otherwise, or when the store fails,
  // the system's request ("clair" when it asks for light colours) or "sombre".
  QString initialTheme() const;
  // Stores the theme; a failing store is ignored.
  void write(const QString& theme) const;

 private:
  QString settingsFile_;
};

inline constexpr const char* kThemeKey = "kelvora-theme";

}  // namespace kelvora
