// Qt's own texts (the file dialog's "Look in", "Open", "Cancel", the context menus of text
// fields) in French, from the translations Debian installs with Qt.
#pragma once

class QObject;

namespace kelvora {

// Loads Qt's French catalogue into the application; false when it is not installed (the
// dialogs then speak English, nothing else changes).
bool installQtTranslations(QObject* owner);

}  // namespace kelvora
