/*
 * Sorts the command-line arguments into at most one file to open and a notice for each one
 * ignored. The order of the tests decides which notice an argument gets, and no file is opened or
 * checked for existence here.
 */
#include "src/start_arguments.h"

#include <QFileInfo>

namespace kelvora {

namespace {

QString quoted(const QString& text) { return QStringLiteral("« ") + text + QStringLiteral(" »"); }

}  // namespace

StartArguments readStartArguments(const QStringList& arguments) {
  StartArguments result;
  for (const QString& argument : arguments) {
    // A lone "-" is too short to count as an option and goes on as a file name.
    if (argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
      result.notices << QStringLiteral("Kelvora : option inconnue ignorée : ") + quoted(argument);
    } else if (argument.endsWith(QLatin1String(".kvmodel"), Qt::CaseInsensitive)) {
      result.notices << QStringLiteral(
                            "Kelvora : %1 est ignoré : l’ouverture des modèles n’est pas encore "
                            "disponible dans cette version.")
                            .arg(quoted(argument));
    } else if (!result.importPath.isEmpty() || !result.projectPath.isEmpty()) {
      // Models were turned away above, so "a.kvmodel b.csv" still opens b.csv, while "b.csv
      // c.kelvora" ignores the project.
      result.notices << QStringLiteral("Kelvora : %1 est ignoré : un seul fichier est ouvert au démarrage.")
                            .arg(quoted(argument));
    } else if (argument.endsWith(QLatin1String(".kelvora"), Qt::CaseInsensitive)) {
      // Absolute now, while the working folder is the one the caller meant.
      result.projectPath = QFileInfo(argument).absoluteFilePath();
    } else {
      result.importPath = QFileInfo(argument).absoluteFilePath();
    }
  }
  return result;
}

}  // namespace kelvora
