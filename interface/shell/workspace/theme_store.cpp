#include "interface/shell/workspace/theme_store.h"

#include <QSettings>
#include <memory>

namespace kelvora {

namespace {
std::unique_ptr<QSettings> openSettings(const QString& file) {
  if (file.isEmpty()) return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}
}  // namespace

ThemeStore::ThemeStore(QString settingsFile) : settingsFile_(std::move(settingsFile)) {}

Theme ThemeStore::initialTheme() const {
  auto settings = openSettings(settingsFile_);
  if (settings->status() == QSettings::NoError)
    if (const auto stored = parseTheme(settings->value(QLatin1String(kThemeKey)).toString())) return *stored;
  // Qt 6.4 reports no colour-scheme preference of the system, so nothing asks for the light
  // theme and the dark one stays.
  return Theme::sombre;
}

void ThemeStore::write(Theme theme) const {
  auto settings = openSettings(settingsFile_);
  settings->setValue(QLatin1String(kThemeKey), themeName(theme));
  settings->sync();
}

}  // namespace kelvora
