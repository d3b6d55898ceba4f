// The small trap files: each shows one fault of real files and what the import does with it.
#include "exemples/generator/generator_support.h"

namespace kelvora::examples {

std::vector<GeneratedFile> smallTrapFiles() {
  return {
      // Saved by an old spreadsheet in Windows-1252: each accented letter is one byte that
      // is not UTF-8.
      {QStringLiteral("pieges/releves-windows-1252.csv"), QByteArray("ville;temp\xe9rature;humidit\xe9\r\n"
                                                                     "Orl\xe9"
                                                                     "ans;11,2;78\r\n"
                                                                     "B\xe9ziers;16,4;62\r\n"
                                                                     "Saint-\xc9tienne;9,8;71\r\n")},
      {QStringLiteral("pieges/colonnes-decalees.csv"),
       QStringLiteral("produit;prix;stock\r\nstylo;1,20;40\r\ncahier;2,50\r\ngomme;0,80;25;rayon B\r\n"
                      "règle;1,10;12\r\n")
           .toUtf8()},
      // The quote opened before "très" is never closed: it swallows the rest of the file.
      {QStringLiteral("pieges/guillemet-non-ferme.csv"),
       QStringLiteral("nom,avis\nAlice,\"très bien\nBruno,moyen\n").toUtf8()},
      {QStringLiteral("pieges/entete-seul.csv"), QByteArray("a,b,c\n")},
      {QStringLiteral("pieges/liste-de-nombres.json"), QByteArray("[1, 2, 3]\n")},
  };
}

std::vector<GeneratedFile> generatedExampleFiles() {
  std::vector<GeneratedFile> files = {fruitsFile(),   logementsFile(), glyphesFile(),
                                      messagesFile(), avisFile(),      cafeFile()};
  for (GeneratedFile& f : smallTrapFiles()) files.push_back(std::move(f));
  return files;
}

}  // namespace kelvora::examples
