// The guided paths of the catalogue: their shape, the reference path word for word, the
// typography of every text, and the rule that picks the current step.
#include "interface/guide/guide_paths.h"

#include <gtest/gtest.h>

#include <set>

#include "interface/guide/example_catalogue.h"

namespace kelvora {
namespace {

// The texts as a reader sees them, no-break spaces read as spaces.
QString plain(QString text) { return text.replace(QChar(0x00A0), QLatin1Char(' ')); }

TEST(GuidePaths, CatalogueHoldsFiftyTwoStepsWithTwentyOneSuggestions) {
  // A step may point only at one of these six views. The experiments view is not in the set, so a
  // step about it would fail below.
  const std::set<QString> stages = {"donnees",      "encodage",   "architecture",
                                    "entrainement", "inspection", "evaluation"};
  int steps = 0, suggestions = 0;
  for (const ExampleEntry& entry : exampleCatalogue()) {
    // Fatal, so an entry without steps ends the test here and the totals at the end are not
    // compared.
    ASSERT_FALSE(entry.steps.empty()) << entry.id.toStdString();
    for (const GuideStep& step : entry.steps) {
      ++steps;
      // The suggestion is optional: a step without one is valid and adds nothing to this count.
      if (step.tryIt) ++suggestions;
      EXPECT_TRUE(stages.count(step.view)) << entry.id.toStdString() << " " << step.view.toStdString();
      EXPECT_FALSE(step.title.isEmpty());
      EXPECT_FALSE(step.what.isEmpty()) << entry.id.toStdString() << " " << step.title.toStdString();
      EXPECT_FALSE(step.why.isEmpty()) << entry.id.toStdString() << " " << step.title.toStdString();
      // A suggestion that is present but empty has already been counted above, so without this
      // check it could pass unnoticed in a correct total.
      if (step.tryIt) EXPECT_FALSE(step.tryIt->isEmpty());
    }
  }
  // The total is the sum of the path lengths listed in the next test: 6 + 5 + 4 + 5 + 4 + 5 + 4 +
  // 3 + 4 + 4 + 4 + 4 = 52. Adding or removing a step means changing both places.
  EXPECT_EQ(steps, 52);
  EXPECT_EQ(suggestions, 21);
}

// The views and titles of every path, in order.
TEST(GuidePaths, EveryPathHasItsViewsAndTitles) {
  // Both levels are compared by position, so examples stand in catalogue order and pairs in path
  // order. Titles are written with ordinary spaces because the catalogue's titles go through
  // plain() before the comparison.
  const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> expected = {
      {"fruits",
       {{"donnees", "Découvrir les données"},
        {"encodage", "Transformer en nombres"},
        {"architecture", "Observer le réseau"},
        {"entrainement", "Entraîner pas à pas"},
        {"inspection", "Vérifier un calcul"},
        {"evaluation", "Évaluer sur le test"}}},
      {"logements",
       {{"donnees", "Un fichier JSON imbriqué"},
        {"encodage", "Des colonnes de natures différentes"},
        {"architecture", "Une architecture proposée"},
        {"entrainement", "Entraîner avec Adam"},
        {"evaluation", "Erreur en euros"}}},
      {"glyphes",
       {{"donnees", "Des images sans réponse"},
        {"architecture", "Le goulot d’étranglement"},
        {"entrainement", "Apprendre à reconstruire"},
        {"evaluation", "Reconstructions et espace latent"}}},
      {"spam",
       {{"donnees", "Des messages à trier"},
        {"encodage", "Deux lectures du même texte"},
        {"architecture", "Un réseau à près de 90 entrées"},
        {"entrainement", "Entraîner"},
        {"evaluation", "Les erreurs qui comptent"}}},
      {"sms-reels",
       {{"donnees", "Un simple fichier texte"},
        {"encodage", "Les mots et les signes"},
        {"entrainement", "Entraîner"},
        {"evaluation", "Lire les bonnes métriques"}}},
      {"manchots",
       {{"donnees", "Des données de terrain"},
        {"encodage", "Compléter, ou écarter"},
        {"architecture", "Un réseau proposé"},
        {"entrainement", "Entraîner"},
        {"evaluation", "Qui est confondu avec qui"}}},
      {"chiffres-8x8",
       {{"donnees", "Une image, un vecteur"},
        {"encodage", "Pixels et traits"},
        {"entrainement", "Entraîner"},
        {"evaluation", "Les chiffres qui se ressemblent"}}},
      {"chiffres-latents",
       {{"architecture", "64 → 2 → 64"},
        {"entrainement", "Apprendre à redessiner"},
        {"evaluation", "La carte du code"}}},
      {"vins",
       {{"donnees", "Des analyses et une note"},
        {"encodage", "Une variable dérivée"},
        {"entrainement", "Entraîner"},
        {"evaluation", "Une erreur en points de note"}}},
      {"revenus",
       {{"donnees", "Des « ? » partout"},
        {"encodage", "Beaucoup de catégories"},
        {"entrainement", "Entraîner"},
        {"evaluation", "La question de l’équité"}}},
      {"annecy",
       {{"donnees", "Un vrai marché"},
        {"encodage", "Logarithme et cercle"},
        {"entrainement", "Entraîner"},
        {"evaluation", "Les ventes mal estimées"}}},
      {"atelier-pieges",
       {{"donnees", "Inspecter avant d’apprendre"},
        {"encodage", "Réparer en JavaScript"},
        {"entrainement", "Entraîner"},
        {"evaluation", "Vérifier"}}},
  };
  // The size checks are fatal because the loops use one index for both the catalogue and the
  // table; with unequal sizes, one of them could be read past its end.
  ASSERT_EQ(exampleCatalogue().size(), expected.size());
  for (std::size_t e = 0; e < expected.size(); ++e) {
    const ExampleEntry& entry = exampleCatalogue()[e];
    // Stops at the first id out of place. Going on would compare the steps of two different
    // examples and bury the real cause under unrelated failures.
    ASSERT_EQ(entry.id, QString::fromUtf8(expected[e].first));
    ASSERT_EQ(entry.steps.size(), expected[e].second.size()) << expected[e].first;
    for (std::size_t s = 0; s < entry.steps.size(); ++s) {
      EXPECT_EQ(entry.steps[s].view, QString::fromUtf8(expected[e].second[s].first));
      EXPECT_EQ(plain(entry.steps[s].title), QString::fromUtf8(expected[e].second[s].second));
    }
  }
}

// Rewording a text of this path means changing it here too. Replacing an ordinary space with
// U+00A0 does not, since plain() makes the two equal.
TEST(GuidePaths, ManchotsIsTheReferencePathWordForWord) {
  const ExampleEntry* manchots = findExample(QStringLiteral("manchots"));
  ASSERT_NE(manchots, nullptr);
  // One row per step. A null tryIt means that the step must have no suggestion at all, which is
  // not the same as an empty one.
  struct Expected {
    const char* what;
    const char* why;
    const char* tryIt;
  };
  // Adjacent literals are joined when compiled, so where a text is cut has no meaning, but a space
  // at the end of a piece belongs to the text and must stay.
  const Expected expected[] = {
      {"Les colonnes de mesure et « sexe » contiennent des « NA » : des valeurs que les chercheurs n’ont pas "
       "pu relever.",
       "Une valeur manquante n’est pas un zéro. Il faut décider quoi en faire, et le dire.", nullptr},
      {"Les mesures manquantes sont complétées par la médiane de l’entraînement. La transformation « Forme "
       "du "
       "bec », elle, lève une erreur sans mesure : ces lignes-là sont écartées, et le rapport donne le "
       "motif.",
       "Compléter garde des exemples mais invente une valeur ; écarter est honnête mais perd des données. "
       "Les "
       "deux choix sont visibles ici.",
       "Remplacez « médiane » par « moyenne », ou retirez « forme du bec », et regardez combien de lignes "
       "restent."},
      {"Le réseau est généré à partir des dimensions de l’encodage : une entrée par mesure, par catégorie et "
       "par indice.",
       "Comptez les entrées : les one-hot de l’île et du sexe en ajoutent plusieurs.", nullptr},
      {"Lancez l’entraînement.",
       "Sur 344 exemples, l’entraînement prend une fraction de seconde : idéal pour multiplier les essais.",
       nullptr},
      {"Regardez la matrice de confusion et les erreurs les plus sûres d’elles.",
       "Deux espèces partagent une île et des mesures proches : c’est entre elles que les erreurs ont le "
       "plus "
       "de chances d’apparaître.",
       nullptr},
  };
  ASSERT_EQ(manchots->steps.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const GuideStep& step = manchots->steps[i];
    EXPECT_EQ(plain(step.what), QString::fromUtf8(expected[i].what)) << i;
    EXPECT_EQ(plain(step.why), QString::fromUtf8(expected[i].why)) << i;
    // Fatal because the next line reads both sides: once presence agrees, a step with a suggestion
    // has a non-null expected text. Here that is the second row alone, index 1.
    ASSERT_EQ(step.tryIt.has_value(), expected[i].tryIt != nullptr) << i;
    if (step.tryIt) EXPECT_EQ(plain(*step.tryIt), QString::fromUtf8(expected[i].tryIt)) << i;
  }
}

// French typography: typographic apostrophes, and no ordinary space that a line could break
// on before a colon, a question mark or a closing guillemet.
TEST(GuidePaths, TextsFollowFrenchTypography) {
  // The texts are read raw here: through plain(), a correct no-break space would become an
  // ordinary one and be reported. A step without a suggestion contributes an empty string, which
  // passes these checks.
  for (const ExampleEntry& entry : exampleCatalogue())
    for (const GuideStep& step : entry.steps)
      for (const QString& text : {step.title, step.what, step.why, step.tryIt.value_or(QString())}) {
        EXPECT_FALSE(text.contains(QLatin1Char('\''))) << text.toStdString();
        // Each pair holds an ordinary space, so a colon after U+00A0 passes and one after U+0020
        // fails. A narrow no-break space, U+202F, would pass too, but plain() does not convert it,
        // so the comparisons above would no longer match.
        for (const char* bad : {" :", " ;", " ?", " !", " »", "« "})
          EXPECT_FALSE(text.contains(QString::fromUtf8(bad))) << bad << " in " << text.toStdString();
      }
}

// The stored step is clamped to the path: 3 of 5 stays 3, 5 of 5 becomes 4, 99 of 3 becomes 2 and
// -1 of 3 becomes 0. An empty path also gives 0, which is not a valid index there, so a caller
// must check that there are steps before using the result.
TEST(GuidePaths, CurrentStepIsTheStoredOneOrTheLast) {
  struct Case {
    int guideStep, count, current;
  };
  for (const Case& c : {Case{0, 5, 0}, Case{3, 5, 3}, Case{4, 5, 4}, Case{5, 5, 4}, Case{99, 3, 2},
                        Case{-1, 3, 0}, Case{2, 0, 0}})
    EXPECT_EQ(currentStepIndex(c.guideStep, c.count), c.current) << c.guideStep << " of " << c.count;
}

TEST(GuidePaths, FirstStepForAViewOrNone) {
  const std::vector<GuideStep>& fruits = findExample(QStringLiteral("fruits"))->steps;
  // Indexes count from 0, so the fifth step of this path gives 4.
  EXPECT_EQ(firstStepForView(fruits, QStringLiteral("inspection")), 4);
  EXPECT_EQ(firstStepForView(fruits, QStringLiteral("donnees")), 0);
  EXPECT_EQ(firstStepForView(fruits, QStringLiteral("experiences")), -1);
  // A view that other paths use still gives -1 when the given path has no step for it: this one
  // starts at the architecture.
  EXPECT_EQ(
      firstStepForView(findExample(QStringLiteral("chiffres-latents"))->steps, QStringLiteral("donnees")),
      -1);
  // An unknown id gives an empty path, not an error, which leads to the count of 0 that
  // currentStepIndex accepts.
  EXPECT_TRUE(guidePath(QStringLiteral("inconnu")).empty());
}

}  // namespace
}  // namespace kelvora
