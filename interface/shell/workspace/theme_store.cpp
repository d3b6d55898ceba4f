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

QString ThemeStore::initialTheme() const {
  auto settings = openSettings(settingsFile_);
  if (settings->status() == QSettings::NoError) {
    const QString stored = settings->value(QLatin1String(kThemeKey)).toString();
    if (stored == QLatin1String("clair") || stored == QLatin1String("sombre")) return stored;
  }
  // Qt 6.4 reports no colour-scheme preference of the system, so nothing asks for the light
  // theme and the dark one stays.
  return QStringLiteral("sombre");
}

void ThemeStore::write(const QString& theme) const {
  auto settings = openSettings(settingsFile_);
  settings->setValue(QLatin1String(kThemeKey), theme);
  settings->sync();
}

}  // namespace kelvora
