// The notions of the concepts view and their search.
#include "interface/guide/notions.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace kelvora {
namespace {

QStringList shownFor(const QString& query) {
  QStringList ids;
  for (const Notion& notion : notionCatalogue())
    if (notionMatches(notion, query)) ids << notion.id;
  return ids;
}

TEST(Notions, ThirteenInDisplayOrderWithTheirLinks) {
  QStringList ids, links;
  for (const Notion& notion : notionCatalogue()) {
    ids << notion.id;
    if (notion.see) links << notion.id + QLatin1Char('>') + notion.see->view;
  }
  EXPECT_EQ(ids.join(' '), QStringLiteral("neurone activation reseau encodage perte gradient retro lot "
                                          "validation fuite taches metriques repro"));
  EXPECT_EQ(links.join(' '), QStringLiteral("neurone>inspection reseau>architecture encodage>encodage "
                                            "gradient>entrainement metriques>evaluation repro>experiences"));
  EXPECT_EQ(notionCatalogue()[0].see->label, QStringLiteral("Voir un vrai calcul"));
  // Formulas keep their runs of spaces.
  EXPECT_EQ(*notionCatalogue()[0].math, QStringLiteral("z = Σᵢ wᵢ·xᵢ + b        a = f(z)"));
}

TEST(Notions, SearchFindsTheQueryInTitleIntuitionAndExplanation) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"",
       "neurone activation reseau encodage perte gradient retro lot validation fuite taches metriques "
       "repro"},
      {"   ",
       "neurone activation reseau encodage perte gradient retro lot validation fuite taches metriques "
       "repro"},
      {"  GRADIENT ", "gradient retro lot"},
      {"σ", ""},  // only in the formulas, which are not searched
      {"softmax", "activation retro"},
      {"Le Neurone", "neurone"},  // the title, whatever the case
      {"one-hot", "encodage"},
      {"doublons", "fuite"},
      {"graine", "repro"},
      {"reseau", ""},             // no accent folding
      {"catégorie ?", "taches"},  // a typed space matches the no-break space of the text
  };
  for (const auto& [query, expected] : cases)
    EXPECT_EQ(shownFor(QString::fromUtf8(query)).join(' '), QString::fromUtf8(expected)) << query;
}

}  // namespace
}  // namespace kelvora
