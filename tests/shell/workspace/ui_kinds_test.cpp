/*
 * Checks that toast kinds and view ids turn into text and back without loss, and that text
 * matching none of them is refused.
 */
#include <gtest/gtest.h>

#include "interface/shell/workspace/ui_state.h"

namespace kelvora {
namespace {

TEST(UiKinds, ToastKindsReadBackFromTheirStyleText) {
  const std::pair<ToastKind, const char*> cases[] = {
      {ToastKind::info, "info"}, {ToastKind::ok, "ok"}, {ToastKind::error, "error"}};
  for (const auto& [kind, text] : cases) {
    EXPECT_EQ(toastKindName(kind), QString::fromLatin1(text));
    EXPECT_EQ(parseToastKind(QString::fromLatin1(text)), kind) << text;
  }
  // Matching is exact: an empty text, an unknown word and a different capital are all refused.
  for (const char* text : {"", "warn", "Error"})
    EXPECT_FALSE(parseToastKind(QString::fromLatin1(text))) << text;
}

// Every view of the rail reads back from its id, and the stages are numbered in rail order.
TEST(UiKinds, ViewIdsReadBackAndStagesAreNumberedInRailOrder) {
  QStringList ids;
  QList<int> stages;
  for (const ViewInfo& v : viewCatalogue()) {
    ids << viewIdName(v.id);
    EXPECT_EQ(parseViewId(viewIdName(v.id)), v.id);
    stages << stageNumber(v.id);
    // A view is a stage exactly when its number is above 0; "accueil", "experiences" and "cours"
    // have 0.
    EXPECT_EQ(isStageView(v.id), stageNumber(v.id) > 0);
  }
  EXPECT_EQ(ids, QStringList({"accueil", "donnees", "encodage", "architecture", "entrainement", "inspection",
                              "evaluation", "experiences", "cours"}));
  EXPECT_EQ(stages, QList<int>({0, 1, 2, 3, 4, 5, 6, 0, 0}));
  // The ids carry no accents or capitals, so "données" and "Donnees" are both refused although
  // "donnees" exists.
  for (const char* text : {"", "données", "Donnees", "home"})
    EXPECT_FALSE(parseViewId(QString::fromUtf8(text))) << text;
}

}  // namespace
}  // namespace kelvora
