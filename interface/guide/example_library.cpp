/*
 * Supplies the list of library files as one constant table, built on first use and then shared by
 * reference. The local helper file() turns each row's literals into a LibraryFile, and
 * libraryFiles() hands out the same vector on every call, in the order the rows are written.
 */
#include "interface/guide/example_catalogue.h"

namespace kelvora {

namespace {

// Path and group arrive as plain ASCII literals, for which Latin-1 conversion is exact. Title and
// description carry accents and signs such as « × », so the caller passes them as ready QString
// values, and they are moved into the result rather than copied.
LibraryFile file(const char* path, QString title, QString what, const char* group) {
  return {QString::fromLatin1(path), std::move(title), std::move(what), QString::fromLatin1(group)};
}

}  // namespace

const std::vector<LibraryFile>& libraryFiles() {
  // A function-local static is initialised once, even if several threads make the first call
  // together. The returned reference therefore stays valid until the program ends. Row order is
  // the order callers see, so moving a row changes it; the first five rows are "synthetique", the
  // next six "reel" and the last six "piege".
  static const std::vector<LibraryFile> files = {
      file("fruits.csv", QStringLiteral("Fruits"),
           QStringLiteral("CSV « ; », virgule décimale, valeurs invalides"), "synthetique"),
      file("logements.json", QStringLiteral("Logements"),
           QStringLiteral("JSON imbriqué, catégories, booléens"), "synthetique"),
      file("glyphes.jsonl", QStringLiteral("Glyphes 6 × 6"), QStringLiteral("JSON Lines, vecteurs de pixels"),
           "synthetique"),
      file("messages.csv", QStringLiteral("Messages (spam)"),
           QStringLiteral("Texte libre, étiquettes bruitées"), "synthetique"),
      file("avis.txt", QStringLiteral("Avis courts"),
           QStringLiteral("Texte « étiquette, tabulation, texte »"), "synthetique"),
      file("reels/sms-spam.txt", QStringLiteral("Vrais SMS"), QStringLiteral("5 574 SMS, UCI"), "reel"),
      file("reels/manchots.csv", QStringLiteral("Manchots"), QStringLiteral("344 manchots, valeurs « NA »"),
           "reel"),
      file("reels/chiffres-8x8.jsonl", QStringLiteral("Chiffres 8 × 8"), QStringLiteral("5 620 images, UCI"),
           "reel"),
      file("reels/vins.csv", QStringLiteral("Vins"), QStringLiteral("6 497 vins, UCI"), "reel"),
      file("reels/revenus-adult.csv", QStringLiteral("Revenus (Adult)"),
           QStringLiteral("6 000 personnes, « ? »"), "reel"),
      file("reels/ventes-annecy-2024.csv", QStringLiteral("Ventes à Annecy"),
           QStringLiteral("1 541 ventes, DVF 2024"), "reel"),
      file("pieges/ventes-cafe-piegees.csv", QStringLiteral("Ventes de café"),
           QStringLiteral("Tous les défauts à la fois"), "piege"),
      file("pieges/releves-windows-1252.csv", QStringLiteral("Relevés en Windows-1252"),
           QStringLiteral("Accents illisibles"), "piege"),
      file("pieges/colonnes-decalees.csv", QStringLiteral("Colonnes décalées"),
           QStringLiteral("Lignes trop courtes ou trop longues"), "piege"),
      file("pieges/guillemet-non-ferme.csv", QStringLiteral("Guillemet non fermé"),
           QStringLiteral("Fichier illisible"), "piege"),
      file("pieges/entete-seul.csv", QStringLiteral("En-tête seul"), QStringLiteral("Aucune donnée"),
           "piege"),
      file("pieges/liste-de-nombres.json", QStringLiteral("Liste de nombres"),
           QStringLiteral("JSON sans objets"), "piege"),
  };
  return files;
}

}  // namespace kelvora
