// The guide panel inside the real window, and the concepts view.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include "interface/documents/document_store.h"
#include "interface/guide/views/collapsible_section.h"
#include "interface/guide/views/concepts_view.h"
#include "interface/guide/views/guide_panel.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/views/navigation_rail.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "src/command_bridge.h"

using namespace kelvora;

namespace {

// Lets the expected strings use ordinary spaces where the interface has no-break ones. Only the
// character U+00A0 is replaced; an "&nbsp;" written out in rich text stays as it is.
QString plain(QString text) { return text.replace(QChar(0x00A0), QLatin1Char(' ')); }

// A window whose project follows a guided example.
struct GuidedWindow {
  // Declared first because the bridge takes its path from it. Members are destroyed in reverse
  // order, so the folder is removed only after the window, the store and the bridge are gone.
  QTemporaryDir dir;
  Workspace workspace;
  UiState ui;
  CommandBridge bridge{dir.filePath(QStringLiteral("donnees"))};
  DocumentStore store{bridge};
  ProjectActions actions{workspace, ui, store, nullptr};
  MainWindow window{workspace, ui, actions};

  // The window is shown because isVisible() is true only for widgets whose ancestors are all
  // shown. The default width gives the column layout; pass about 1100 for the floating one.
  explicit GuidedWindow(const char* example, int width = 1480) {
    window.resize(width, 900);
    window.show();
    writable(workspace).project().guide = QString::fromLatin1(example);
    // Announces the guide written just above, after the window is already on screen, so the panel
    // has to appear through the change notice.
    workspace.notify(WorkspaceChange::Project);
  }

  GuidePanel* panel() { return window.guidePanel(); }
  // Finds a button by object name at any depth of the panel, and returns null if there is none.
  QPushButton* button(const char* name) {
    return panel()->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Uses the label at once, so a label of that name must exist, even if hidden.
  QString text(const char* name) {
    return plain(panel()->findChild<QLabel*>(QString::fromLatin1(name))->text());
  }
  QList<QPushButton*> steps() { return panel()->findChildren<QPushButton*>(QStringLiteral("GuideStepItem")); }
  // Gives the marks of all steps as one string. On the fifth of six steps it reads "✓ ✓ ✓ ✓ 5 6":
  // a tick for each step before the current one, a number from there on.
  QString dots() {
    QStringList marks;
    for (QPushButton* step : steps())
      marks << step->findChild<QLabel*>(QStringLiteral("GuideStepDot"))->text();
    return marks.join(' ');
  }
};

// Walks the path with the panel's own buttons. Step indexes start at 0, so the first "Suivant"
// leads to step 1 and the sixth item is step 5.
TEST(GuidePanel, ButtonsWalkThePathAndShowEachStepsView) {
  GuidedWindow g("fruits");
  ASSERT_TRUE(g.panel()->isVisible());
  EXPECT_EQ(g.text("GuideTitle"), QStringLiteral("Reconnaître un fruit"));
  EXPECT_FALSE(g.button("GuidePrevious")->isEnabled());
  QTest::mouseClick(g.button("GuideNext"), Qt::LeftButton);
  EXPECT_EQ(g.ui.guideStep(), 1);
  EXPECT_EQ(g.ui.view(), ViewId::encodage);
  EXPECT_EQ(g.text("GuideStepTitle"), QStringLiteral("Transformer en nombres"));
  EXPECT_TRUE(g.button("GuidePrevious")->isEnabled());

  QTest::mouseClick(g.steps().at(5), Qt::LeftButton);
  EXPECT_EQ(g.ui.view(), ViewId::evaluation);
  EXPECT_EQ(g.dots(), QStringLiteral("✓ ✓ ✓ ✓ ✓ 6"));
  // The last step: "Comparer" instead of "Suivant", which opens the experiments and keeps the step.
  EXPECT_FALSE(g.button("GuideNext")->isVisible());
  ASSERT_TRUE(g.button("GuideCompare")->isVisible());
  QTest::mouseClick(g.button("GuideCompare"), Qt::LeftButton);
  EXPECT_EQ(g.ui.view(), ViewId::experiences);
  EXPECT_EQ(g.ui.guideStep(), 5);
  // The experiments are not the view of step 5, so the panel offers the way back, and the offer
  // disappears once that view is shown again.
  ASSERT_TRUE(g.button("GuideGoToView")->isVisible());
  QTest::mouseClick(g.button("GuideGoToView"), Qt::LeftButton);
  EXPECT_EQ(g.ui.view(), ViewId::evaluation);
  EXPECT_FALSE(g.button("GuideGoToView")->isVisible());

  QTest::mouseClick(g.button("GuidePrevious"), Qt::LeftButton);
  EXPECT_EQ(g.ui.view(), ViewId::inspection);
  EXPECT_EQ(g.ui.guideStep(), 4);
}

TEST(GuidePanel, FollowsTheLearnersNavigation) {
  GuidedWindow g("fruits");
  // Starts away from step 4, so that reaching it can only come from the click on the rail.
  g.ui.setGuideStep(1);
  g.window.rail()->itemFor(ViewId::inspection)->click();
  EXPECT_EQ(g.ui.guideStep(), 4);
  EXPECT_EQ(g.text("GuideStepTitle"), QStringLiteral("Vérifier un calcul"));
  // Steps 2 and 3 were skipped here and are still ticked: the mark depends on position, not on
  // what the learner opened.
  EXPECT_EQ(g.dots(), QStringLiteral("✓ ✓ ✓ ✓ 5 6"));

  // A view no step is about leaves the step, and the panel offers to go back.
  GuidedWindow latent("chiffres-latents");
  latent.ui.setView(ViewId::architecture);
  EXPECT_EQ(latent.text("GuideStepTitle"), QStringLiteral("64 → 2 → 64"));
  latent.window.rail()->itemFor(ViewId::donnees)->click();
  EXPECT_EQ(latent.ui.guideStep(), 0);
  EXPECT_TRUE(latent.button("GuideGoToView")->isVisible());
}

// A step number can be larger than the example has steps. "Précédent" must then count from the
// step on display: it gives 2, the one before the last, and not 16.
TEST(GuidePanel, StoredStepBeyondTheEndShowsTheLastOne) {
  GuidedWindow g("glyphes");
  g.ui.setGuideStep(17);
  EXPECT_EQ(g.text("GuideStepTitle"), QStringLiteral("Reconstructions et espace latent"));
  EXPECT_TRUE(g.button("GuideCompare")->isVisible());
  QTest::mouseClick(g.button("GuidePrevious"), Qt::LeftButton);
  EXPECT_EQ(g.ui.guideStep(), 2);
}

TEST(GuidePanel, SuggestionAndSourceOnlyWhenTheStepOrExampleHasThem) {
  GuidedWindow g("manchots");
  // The first step has no suggestion. Moving to the encoding view further down changes the step,
  // and the label appears.
  EXPECT_FALSE(g.panel()->findChild<QLabel*>(QStringLiteral("GuideTryIt"))->isVisible());
  auto* source = g.panel()->findChild<CollapsibleSection*>(QStringLiteral("GuideSource"));
  ASSERT_TRUE(source->isVisible());
  EXPECT_FALSE(source->isOpen());
  source->summaryButton()->click();
  EXPECT_TRUE(g.text("GuideSourceText").startsWith(QStringLiteral("<b>Palmer Penguins</b>, ")));
  // The source is rich text, so its no-break space is the entity "&nbsp;", which plain() leaves
  // alone.
  EXPECT_TRUE(g.text("GuideSourceText").endsWith(QStringLiteral("Licence&nbsp;: CC0 1.0 (domaine public).")));
  g.ui.setView(ViewId::encodage);
  EXPECT_TRUE(g.panel()->findChild<QLabel*>(QStringLiteral("GuideTryIt"))->isVisible());

  GuidedWindow fruits("fruits");
  // The section exists for this example as well but stays hidden; findChild must not return null
  // here.
  EXPECT_FALSE(fruits.panel()->findChild<CollapsibleSection*>(QStringLiteral("GuideSource"))->isVisible());
}

TEST(GuidePanel, ClosedPanelComesBackFromTheRailOnTheSameStep) {
  GuidedWindow g("spam");
  // The same button is followed through the whole test, so the rail has to show and hide it and
  // not create a new one.
  QPushButton* resume = g.window.rail()->findChild<QPushButton*>(QStringLiteral("ResumeGuide"));
  EXPECT_FALSE(resume->isVisible());
  QTest::mouseClick(g.steps().at(2), Qt::LeftButton);
  QTest::mouseClick(g.button("GuideClose"), Qt::LeftButton);
  EXPECT_FALSE(g.ui.guideOpen());
  EXPECT_FALSE(g.panel()->isVisible());
  ASSERT_TRUE(resume->isVisible());
  // While closed, navigation does not move the step.
  g.ui.setView(ViewId::donnees);
  // With the panel open, the same change of view could have moved the step, as
  // FollowsTheLearnersNavigation shows.
  EXPECT_EQ(g.ui.guideStep(), 2);
  QTest::mouseClick(resume, Qt::LeftButton);
  EXPECT_TRUE(g.panel()->isVisible());
  EXPECT_FALSE(resume->isVisible());
  EXPECT_EQ(g.text("GuideStepTitle"), QStringLiteral("Un réseau à près de 90 entrées"));

  // A project without a guide shows neither.
  writable(g.workspace).project().guide.reset();
  // Removing the guide must hide the panel and also the button that would bring it back.
  g.workspace.notify(WorkspaceChange::Project);
  EXPECT_FALSE(g.panel()->isVisible());
  EXPECT_FALSE(resume->isVisible());
}

TEST(GuidePanel, ColumnOnAWideWindowFloatingOnANarrowOne) {
  GuidedWindow wide("fruits", 1480);
  EXPECT_FALSE(wide.panel()->isOverlay());
  EXPECT_EQ(wide.panel()->width(), 340);
  // QRect::right() is left + width - 1, so a panel that touches the right edge ends at the
  // parent's width minus 1.
  EXPECT_EQ(wide.panel()->geometry().right(), wide.window.centralWidget()->width() - 1);
  EXPECT_FALSE(wide.window.rail()->isCompact());

  GuidedWindow narrow("fruits", 1100);
  // The page must be wider than 1100 - 64 - 10 = 1026 below. A 320 wide panel with a column of its
  // own would leave at most 780, so the check fails unless the panel floats over the content.
  EXPECT_TRUE(narrow.panel()->isOverlay());
  EXPECT_EQ(narrow.panel()->width(), 320);
  EXPECT_TRUE(narrow.window.centralWidget()->rect().contains(narrow.panel()->geometry()));
  // Floating: the content keeps the whole width beside the rail.
  EXPECT_GT(narrow.window.pageScroll(*narrow.window.currentPageId())->width(), 1100 - 64 - 10);
}

// --- Concepts view ---

struct Concepts {
  // Declared before the view, which is built with a reference to it, and so destroyed after it.
  UiState ui;
  ConceptsView view{ui};
  Concepts() {
    view.resize(900, 700);
    view.show();
  }
  // Names of the visible cards, in the order findChildren returns them. mid(7) cuts the prefix
  // "Notion-", so "Notion-gradient" gives "gradient". The hyphen in the pattern keeps out other
  // objects such as NotionSearch or NotionLink.
  QStringList shown() {
    QStringList ids;
    for (QWidget* card : view.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^Notion-"))))
      if (card->isVisible()) ids << card->objectName().mid(7);
    return ids;
  }
};

TEST(ConceptsView, SearchShowsTheMatchingNotionsInOrder) {
  Concepts c;
  auto* search = c.view.findChild<QLineEdit*>(QStringLiteral("NotionSearch"));
  EXPECT_EQ(search->placeholderText(), QStringLiteral("Rechercher une notion…"));
  EXPECT_EQ(c.shown().size(), 13);
  // The first query shows that outer spaces and case are ignored, and that the search looks beyond
  // the card names, since "retro" and "lot" match too. The empty query comes last to show that all
  // 13 cards return after the earlier filters.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"  GRADIENT ", "gradient retro lot"},
      {"σ", ""},
      {"fuite", "fuite"},
      {"",
       "neurone activation reseau "
       "encodage perte gradient retro lot validation fuite taches metriques repro"}};
  for (const auto& [query, expected] : cases) {
    // The result is read right after setText, so the filter has to run at once and not after a
    // delay.
    search->setText(QString::fromUtf8(query));
    EXPECT_EQ(c.shown().join(' '), QString::fromLatin1(expected)) << query;
  }
}

TEST(ConceptsView, DetailLevelOpensAndClosesEverySection) {
  Concepts c;
  // The pointers are kept through both changes of level, so the sections must be opened and closed
  // in place, not rebuilt.
  const auto sections = c.view.findChildren<CollapsibleSection*>(QStringLiteral("NotionDetail"));
  ASSERT_EQ(sections.size(), 13);
  for (auto* s : sections) EXPECT_FALSE(s->isOpen());
  // One section is opened by hand first: the expert level must leave it open, and going back must
  // close it with the others.
  sections[2]->summaryButton()->click();
  EXPECT_TRUE(sections[2]->isOpen());
  c.ui.setExpert(true);
  for (auto* s : sections) EXPECT_TRUE(s->isOpen());
  c.ui.setExpert(false);
  for (auto* s : sections) EXPECT_FALSE(s->isOpen());
}

TEST(ConceptsView, LinksOpenTheirViews) {
  Concepts c;
  QStringList labels;
  for (QPushButton* link : c.view.findChildren<QPushButton*>(QStringLiteral("NotionLink")))
    labels << link->text();
  // The order matters as well as the text, because the cases below choose links by their index.
  EXPECT_EQ(labels.join('|'),
            QStringLiteral("Voir un vrai calcul →|Modifier un réseau →|Composer un encodage →|"
                           "Régler et observer →|Évaluer un modèle →|Comparer des expériences →"));
  // Tries three of the six links. Each target differs from the one before, so a click that did
  // nothing could not pass on the previous result.
  const std::vector<std::pair<int, ViewId>> targets = {
      {0, ViewId::inspection}, {3, ViewId::entrainement}, {5, ViewId::experiences}};
  for (const auto& [index, view] : targets) {
    c.view.findChildren<QPushButton*>(QStringLiteral("NotionLink")).at(index)->click();
    EXPECT_EQ(c.ui.view(), view) << index;
  }
}

}  // namespace
