#include "interface/shell/widgets/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kelvora {

bool installQtTranslations(QObject* owner) {
  auto* translator = new QTranslator(owner);
  // "qt_fr" gathers the catalogues of every Qt module the program uses (qtbase_fr among them).
  if (!translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace kelvora
