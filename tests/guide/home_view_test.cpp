// The home view inside the real window, with a real data folder: the cards by kind, what a
// card, a library line and "Projet vide" start, the drop zone, and the saved projects with
// their two-click deletion.
#include "interface/guide/views/home_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "interface/guide/example_catalogue.h"
#include "interface/guide/example_files.h"
#include "interface/guide/views/example_card.h"
#include "interface/guide/views/library_panel.h"
#include "interface/guide/views/own_data_panel.h"
#include "interface/guide/views/saved_projects_panel.h"
#include "interface/shell/app/app.h"
#include "interface/shell/views/close_dialog.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/workspace/example_actions.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"
#include "src/command_bridge.h"

using namespace kelvora;

namespace {

// Builds the whole application around a temporary data folder, so that a test drives the real
// window without touching the user's files. Members are destroyed in reverse order of declaration:
// the app goes first, then the bridge, and the folder is removed last. Keep that order, since the
// app is built on the bridge and the bridge on the folder.
struct Home {
  QTemporaryDir folder;
  // The data folder is a named subfolder, which keeps it apart from the theme file and from the
  // input files tests write beside it. The DVF test spells this same name in its target path.
  CommandBridge bridge{folder.filePath(QStringLiteral("Kelvora-donnees"))};
  App app{bridge, ThemeStore(folder.filePath(QStringLiteral("theme.ini")))};
  // Owned by the window. It stays null if the accueil view is not a HomeView, which is why the
  // first tests assert it before use.
  HomeView* view = nullptr;

  // The window is really shown, because isVisible() is false for any child of a hidden window, and
  // the size is fixed so that layouts start from the same width on each run.
  Home() {
    app.start();
    app.window().resize(1480, 920);
    app.window().show();
    view = qobject_cast<HomeView*>(app.window().viewWidget(ViewId::accueil));
    // The first listing of the (empty) data folder.
    QTest::qWait(100);
  }
  Workspace& workspace() { return app.workspace(); }
  UiState& ui() { return app.ui(); }

  // The section is found by its object name, for example "ExampleSection-reel". A missing section
  // gives an empty list, so a count check fails with a message instead of crashing.
  QList<ExampleCard*> cards(const char* kind) const {
    QWidget* section = view->findChild<QWidget*>(QStringLiteral("ExampleSection-") + QLatin1String(kind));
    return section ? section->findChildren<ExampleCard*>() : QList<ExampleCard*>();
  }
  // Looks through the cards of every section for an exact id and gives null when there is none.
  // Callers assert the pointer before they click on it.
  ExampleCard* card(const char* id) const {
    for (ExampleCard* c : view->findChildren<ExampleCard*>())
      if (c->entry().id == QLatin1String(id)) return c;
    return nullptr;
  }
  // Queries the panel anew at each call. Lines come and go with the saved projects, so a list kept
  // across a wait could hold pointers to deleted widgets.
  QList<QWidget*> savedLines() const {
    return view->savedProjects()->findChildren<QWidget*>(QStringLiteral("SavedProject"));
  }
  // Saves the example as a project of the data folder.
  void saveExample(const char* id) {
    // The id must be in the catalogue, as the result is dereferenced unchecked. loadExample
    // replaces the current project directly, without the question that a click on a card can
    // raise.
    loadExample(workspace(), ui(), *findExample(QString::fromLatin1(id)));
    bool done = false;
    // Saving answers through a callback, so the event loop has to run until it comes. The flag
    // only says that an answer arrived: its bool argument is ignored, and callers see the result
    // in the list of saved lines.
    app.projects().saveProject([&](bool) { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  }
};

// Gives an empty string both for a label that is absent and for one without text, so an isEmpty()
// check accepts either. The parent itself must not be null.
QString labelText(QWidget* parent, const char* name) {
  auto* label = parent->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QString();
}

TEST(HomeView, FirstStartShowsEveryShippedExampleByKindAndNoProject) {
  Home home;
  ASSERT_TRUE(home.view);
  EXPECT_EQ(home.ui().view(), ViewId::accueil);
  EXPECT_EQ(home.cards("synthetique").size(), 4);
  // The Annecy card is there even though its file is not shipped: it offers to prepare it.
  EXPECT_EQ(home.cards("reel").size(), 7);
  ExampleCard* annecy = home.card("annecy");
  ASSERT_TRUE(annecy);
  // These checks only apply while the data file cannot be found. Where it is available the card
  // has nothing to ask for, and the test goes on with the other sections.
  if (!exampleFileAvailable(QStringLiteral("reels/ventes-annecy-2024.csv"))) {
    auto* choose = annecy->findChild<QPushButton*>(QStringLiteral("ChooseDvfFile"));
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->text(), QStringLiteral("Choisir le fichier DVF…"));
    EXPECT_TRUE(annecy->findChild<QLabel*>(QStringLiteral("ExampleDataOrigin")));
    // A click on the card itself loads nothing while the data is missing.
    annecy->clicked();
    // Still being on the home view is the evidence that nothing was loaded: a card that loads its
    // example leaves this view, as the test of "chiffres-latents" shows.
    EXPECT_EQ(home.ui().view(), ViewId::accueil);
  }
  EXPECT_EQ(home.cards("atelier").size(), 1);
  EXPECT_EQ(labelText(home.view->savedProjects(), "NoSavedProject"),
            QStringLiteral("Aucun projet enregistré pour l’instant."));
  EXPECT_TRUE(home.savedLines().isEmpty());
  EXPECT_FALSE(home.view->library()->isOpen());

  ExampleCard* manchots = home.card("manchots");
  ASSERT_TRUE(manchots);
  EXPECT_EQ(labelText(manchots, "ExampleSource"),
            QStringLiteral("Source : Palmer Penguins · CC0 1.0 (domaine public)"));
  EXPECT_EQ(labelText(manchots, "ExampleStart"), QStringLiteral("Commencer · 10 min"));
  // A generated example names no source.
  EXPECT_TRUE(labelText(home.card("fruits"), "ExampleSource").isEmpty());
}

// The introduction's heading and paragraph get the height their wrapped lines need, at the
// window's first size and at every width down to the narrowest.
TEST(HomeView, TheIntroductionIsNeverCut) {
  Home home;
  ASSERT_TRUE(home.view);
  // Steps through 30 widths, from 1480 down to 900 by 20. Wrapping changes at widths that depend
  // on the font, so checking only the two ends could miss a cut line in between.
  for (int width = 1480; width >= 900; width -= 20) {
    home.app.window().resize(width, 920);
    // A resize only takes full effect once the layout events have run. Without this pause the
    // labels could still have the geometry of the previous width.
    QTest::qWait(5);
    for (const char* name : {"HomeHeading", "HomeIntroText"}) {
      auto* label = home.view->findChild<QLabel*>(QString::fromLatin1(name));
      ASSERT_TRUE(label) << name;
      // heightForWidth() is asked for the width the label really got, not the window's. A taller
      // label is fine; a shorter one would hide its last line.
      EXPECT_GE(label->height(), label->heightForWidth(label->width()))
          << name << " at " << width << ": " << label->width() << " x " << label->height();
    }
  }
}

TEST(HomeView, ACardLoadsItsExampleOnItsFirstStep) {
  Home home;
  ExampleCard* card = home.card("chiffres-latents");
  ASSERT_TRUE(card);
  // The position is relative to the card, and its centre avoids the borders. The checks below
  // follow without a wait, so loading must be complete when the click returns.
  QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
  EXPECT_EQ(home.workspace().project().name, QStringLiteral("Chiffres : l’espace latent"));
  EXPECT_EQ(home.workspace().project().guide, QStringLiteral("chiffres-latents"));
  // Loading sets the name, the guide and the model, yet must not count as a modification.
  // Otherwise opening a second example would ask about work the user never did.
  EXPECT_FALSE(home.workspace().project().dirty);
  EXPECT_EQ(home.workspace().model(), findExample(QStringLiteral("chiffres-latents"))->model);
  EXPECT_EQ(home.ui().view(), ViewId::architecture);
  EXPECT_TRUE(home.ui().guideOpen());
}

TEST(HomeView, ALibraryTrapOpensOnTheDataViewWithItsImportError) {
  Home home;
  // The library starts closed, as the first test checks. It has to be opened for its buttons to be
  // visible.
  home.view->library()->setOpen(true);
  QPushButton* open = nullptr;
  // The library's buttons share one object name, and the "file" property tells them apart. The
  // pointer stays null if no button carries the wanted path.
  for (auto* b : home.view->library()->findChildren<QPushButton*>(QStringLiteral("OpenLibraryFile")))
    if (b->property("file") == QStringLiteral("pieges/entete-seul.csv")) open = b;
  ASSERT_TRUE(open);
  EXPECT_TRUE(open->isVisible());
  open->click();
  // The project is named after the file without its folder or extension: "pieges/entete-seul.csv"
  // gives "entete-seul". The name is set even though the import fails.
  EXPECT_EQ(home.workspace().project().name, QStringLiteral("entete-seul"));
  EXPECT_EQ(home.ui().view(), ViewId::donnees);
  // A file with only a header leaves no table, but the user is still taken to the data view.
  EXPECT_FALSE(home.workspace().table());
  // Back home, the import error is the one shown in "Vos propres données".
  home.ui().setView(ViewId::accueil);
  QTest::qWait(20);
  auto* error = home.view->ownData()->findChild<QLabel*>(QStringLiteral("HomeImportError"));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), QStringLiteral("Aucune ligne de données après l’en-tête."));
}

TEST(HomeView, AnEmptyProjectStartsOnTheDataView) {
  Home home;
  // Starts from a loaded example so that there is a guide and a dataset to clear; on a fresh
  // workspace the checks below would prove little. The example is unmodified, so the button acts
  // at once without a question.
  loadExample(home.workspace(), home.ui(), *findExample(QStringLiteral("fruits")));
  home.ui().setView(ViewId::accueil);
  home.view->ownData()->findChild<QPushButton*>(QStringLiteral("EmptyProjectButton"))->click();
  EXPECT_EQ(home.workspace().project().name, QStringLiteral("Nouveau projet"));
  EXPECT_FALSE(home.workspace().project().guide);
  EXPECT_FALSE(home.workspace().dataset());
  EXPECT_EQ(home.ui().view(), ViewId::donnees);
}

TEST(HomeView, TheDropZoneTakesTheFirstFileAndTellsProjectsByTheirExtensionAsWritten) {
  Home home;
  OwnDataPanel* panel = home.view->ownData();
  // The spies record what the panel decides from the paths alone, before looking at whether the
  // workspace changes.
  QSignalSpy data(panel, &OwnDataPanel::importRequested);
  QSignalSpy project(panel, &OwnDataPanel::projectFileRequested);
  panel->dropFiles({QStringLiteral("/tmp/classe.kelvora"), QStringLiteral("/tmp/b.csv")});
  panel->dropFiles({QStringLiteral("/tmp/CLASSE.KELVORA")});
  panel->dropFiles({QStringLiteral("/tmp/a.csv"), QStringLiteral("/tmp/classe.kelvora")});
  // Of the three drops, only the first starts with a lower-case ".kelvora" file. The second has
  // the extension in capitals and counts as data, and the third starts with a.csv, so its project
  // file in second place is ignored: one project request and two data requests.
  ASSERT_EQ(project.size(), 1);
  EXPECT_EQ(project[0][0].toString(), QStringLiteral("/tmp/classe.kelvora"));
  ASSERT_EQ(data.size(), 2);
  EXPECT_EQ(data[0][0].toString(), QStringLiteral("/tmp/CLASSE.KELVORA"));
  EXPECT_EQ(data[1][0].toString(), QStringLiteral("/tmp/a.csv"));

  // Through the window: a data file dropped on a clean workspace is imported.
  QTemporaryDir dir;
  const QString csv = dir.filePath(QStringLiteral("notes.csv"));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("nom,note\nA,1\nB,2\n");
  // Closing flushes the buffered bytes. The import opens the file by its path and could otherwise
  // read an empty or partial one.
  file.close();
  panel->dropFiles({csv});
  // The import finishes later than the drop, so the test waits for the table to appear. The name
  // that follows comes from notes.csv.
  ASSERT_TRUE(QTest::qWaitFor([&] { return home.workspace().table() != nullptr; }, 10000));
  EXPECT_EQ(home.workspace().project().name, QStringLiteral("notes"));
}

TEST(HomeView, ProjectLinesTellWhenHowManyRunsAndHowBig) {
  DocumentEntry entry;
  entry.name = QStringLiteral("Classe de mars");
  // 10 × 1024 + 300 = 10540 bytes, about 10.3 units of 1024, which the line shows as "10 Ko". The
  // 300 extra bytes show that the size is rounded to a whole number.
  entry.bytes = 10 * 1024 + 300;
  // Set to another year than savedAt, so that the year in the text reveals which of the two dates
  // was used: 2026 for savedAt, 2020 for the file's time.
  entry.modifiedMs = 1577880000000;  // 2020
  entry.savedAt = QStringLiteral("2026-03-05T10:00:00.000Z");
  entry.runs = 3;
  // The pattern leaves the day and the hour open, because the text may be in local time: 10:00 UTC
  // on 5 March can fall on a neighbouring day elsewhere. The month, year, run count and size are
  // fixed.
  const QString withRuns = projectLineDetails(entry);
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^\\d{1,2} mars 2026, \\d\\d:\\d\\d · 3 expérience\\(s\\) · 10 Ko$"))
          .match(withRuns)
          .hasMatch())
      << withRuns.toStdString();
  // Without savedAt, the file's time; without a run count, none.
  entry.savedAt.reset();
  entry.runs.reset();
  const QString without = projectLineDetails(entry);
  EXPECT_TRUE(without.contains(QStringLiteral(" 2020, ")) || without.contains(QStringLiteral(" 2019, ")))
      << without.toStdString();
  // An absent run count reads as zero, so the line keeps its three parts.
  EXPECT_TRUE(without.endsWith(QStringLiteral(" · 0 expérience(s) · 10 Ko"))) << without.toStdString();
}

TEST(HomeView, SavedProjectsOpenAndAreDeletedOnlyAfterConfirmation) {
  Home home;
  // Each save is awaited before the next example is loaded, which gives two separate projects in
  // the data folder.
  home.saveExample("fruits");
  home.saveExample("manchots");
  home.ui().setView(ViewId::accueil);
  // The list follows the data folder with a delay, so wait for both lines before using an index.
  ASSERT_TRUE(QTest::qWaitFor([&] { return home.savedLines().size() == 2; }, 10000));
  SavedProjectsPanel* panel = home.view->savedProjects();
  // Finds the button again at each press, since the panel may rebuild its lines between two
  // clicks. Line numbers are taken to follow the order of documents(), which the checks on
  // pendingDeletion() confirm.
  const auto trash = [&](int line) {
    return home.savedLines()[line]->findChild<QPushButton*>(QStringLiteral("DeleteProject"));
  };
  const auto confirmations = [&] {
    return panel->findChildren<QPushButton*>(QStringLiteral("ConfirmDeleteProject")).size();
  };
  // The confirmation moves with the last trash button pressed, one line at a time.
  trash(0)->click();
  QTest::qWait(10);
  EXPECT_EQ(panel->pendingDeletion(), home.workspace().documents()[0].id);
  trash(1)->click();
  QTest::qWait(10);
  EXPECT_EQ(panel->pendingDeletion(), home.workspace().documents()[1].id);
  // Pressing the second trash button moved the confirmation instead of adding one, so a single
  // "Supprimer" button exists and cannot be mistaken for another line's.
  EXPECT_EQ(confirmations(), 1);
  panel->findChild<QPushButton*>(QStringLiteral("CancelDeleteProject"))->click();
  QTest::qWait(10);
  EXPECT_FALSE(panel->pendingDeletion());
  EXPECT_EQ(confirmations(), 0);
  EXPECT_EQ(home.savedLines().size(), 2);

  // "Supprimer": the line goes once the store has answered.
  const QString deleted = home.workspace().documents()[0].id;
  // The id was copied just above because index 0 means another project once this one is gone. The
  // first press only asks; the deletion starts with the confirmation button.
  trash(0)->click();
  QTest::qWait(10);
  panel->findChild<QPushButton*>(QStringLiteral("ConfirmDeleteProject"))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return home.savedLines().size() == 1; }, 10000));
  // Checks which project is left, not just how many: deleting the wrong line would also bring the
  // count down to one.
  EXPECT_NE(home.workspace().documents()[0].id, deleted);

  // A click on the remaining line opens it.
  const DocumentEntry remaining = home.workspace().documents()[0];
  home.ui().setView(ViewId::accueil);
  auto* open = home.savedLines()[0]->findChild<QWidget*>(QStringLiteral("OpenSavedProject"));
  ASSERT_TRUE(open);
  EXPECT_EQ(labelText(open, "SavedProjectName"), remaining.name);
  QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
  // Opening ends with a toast that names the project, and this is what the test waits for.
  // Checking the project earlier could still see the previous one.
  const auto opened = [&] {
    for (const Toast& t : home.ui().toasts())
      if (t.text == QStringLiteral("Projet « %1 » ouvert.").arg(remaining.name)) return true;
    return false;
  };
  ASSERT_TRUE(QTest::qWaitFor(opened, 10000));
  EXPECT_EQ(home.workspace().project().id, remaining.id);
  EXPECT_EQ(home.workspace().project().name, remaining.name);
  EXPECT_FALSE(home.workspace().project().dirty);
}

}  // namespace

TEST(HomeView, ReplacingUnsavedWorkAsksFirst) {
  Home home;
  loadExample(home.workspace(), home.ui(), *findExample(QStringLiteral("fruits")));
  // The modified mark is what makes the difference: the same click on an unmodified project loads
  // the example straight away.
  home.workspace().markDirty();
  home.ui().setView(ViewId::accueil);
  // A card, a saved-project line or an empty project would replace the modified project: the
  // window asks, and nothing is replaced while it does.
  ExampleCard* card = home.card("manchots");
  ASSERT_TRUE(card);
  // The question does not block: the click returns while the dialog is open, and a second request
  // follows at once. Neither may replace the project or clear its modified mark.
  QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
  home.view->ownData()->findChild<QPushButton*>(QStringLiteral("EmptyProjectButton"))->click();
  EXPECT_EQ(home.workspace().project().guide, QStringLiteral("fruits"));
  EXPECT_TRUE(home.workspace().project().dirty);
  EXPECT_TRUE(home.app.window().findChild<CloseDialog*>());
}

// "Choisir le fichier DVF…": a file of another layout is refused in French and changes nothing;
// a geolocated DVF file is prepared into the data folder, and the card then opens the example
// on it.
TEST(HomeView, TheDvfFileIsPreparedIntoTheDataFolderAndTheAnnecyCardThenOpens) {
  // With the file shipped, the card would have its data from the start and there would be nothing
  // to prepare.
  if (exampleFileShipped(QStringLiteral("reels/ventes-annecy-2024.csv"))) GTEST_SKIP() << "file shipped";
  Home home;
  ExampleCard* card = home.card("annecy");
  ASSERT_TRUE(card);
  ASSERT_TRUE(card->needsData());
  // Writes an input file outside the data folder and returns its path. The QFile closes when the
  // lambda returns, so the bytes are on disk before prepareDvfFile reads them. EXPECT is used
  // because a fatal assertion cannot return from a function that gives a value.
  const auto write = [&](const char* name, const QByteArray& bytes) {
    QFile file(home.folder.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  };
  // Waits for the preparation, then gives the text of the latest toast, or an empty string if
  // there is none. Refusals and successes are both reported this way.
  const auto prepare = [&](const QString& path) {
    QFuture<QString> done = home.view->prepareDvfFile(path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 10000));
    QTest::qWait(20);  // the answer reaches the window
    return home.ui().toasts().isEmpty() ? QString() : home.ui().toasts().back().text;
  };
  const QString target = home.folder.filePath(QStringLiteral("Kelvora-donnees/exemples/reels/ventes-annecy-2024.csv"));

  EXPECT_TRUE(prepare(write("fruits.csv", "fruit;sucre_brix;acidite_ph\ncitron;5,9;2,4\n"))
                  .startsWith(QStringLiteral("Ce fichier n’est pas l’édition géolocalisée des DVF. Il y manque")));
  // A refusal must leave no file behind, as its mere presence could make the card believe that its
  // data is ready.
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_TRUE(card->needsData());

  QByteArray dvf =
      "id_mutation,date_mutation,nature_mutation,valeur_fonciere,code_commune,type_local,surface_reelle_bati,"
      "nombre_pieces_principales,surface_terrain,longitude,latitude\n";
  // Thirty sales that differ in price and surface, from 150000 and 30 up to 295000 and 59. Months
  // cycle with two digits, so i = 0 gives 01 and i = 13 gives 02. The land surface is left empty.
  for (int i = 0; i < 30; ++i)
    dvf += QStringLiteral("m%1,2024-%2-03,Vente,%3,74010,Appartement,%4,2,,6.12,45.9\n")
               .arg(i)
               .arg(1 + i % 12, 2, 10, QChar(u'0'))
               .arg(150000 + 5000 * i)
               .arg(30 + i)
               .toUtf8();
  EXPECT_EQ(prepare(write("74010.csv", dvf)),
            QStringLiteral("30 ventes d’Annecy préparées dans le dossier de données : l’exemple est prêt."));
  ASSERT_TRUE(QFile::exists(target));
  // The same card object has changed state: it noticed the prepared file without being looked up
  // again.
  EXPECT_FALSE(card->needsData());
  QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
  EXPECT_EQ(home.workspace().project().guide, QStringLiteral("annecy"));
  ASSERT_TRUE(home.workspace().table());
  // One table row for each of the 30 sales written above, so the preparation dropped none.
  EXPECT_EQ(home.workspace().table()->rowCount(), 30);
}

// The question is worded after what would replace the project, whatever it is.
TEST(HomeView, TheQuestionNamesWhatIsOpened) {
  Home home;
  const ExampleEntry& fruits = *findExample(QStringLiteral("fruits"));
  const ExampleEntry& penguins = *findExample(QStringLiteral("manchots"));
  // One way of replacing the project, with the texts its question must show. The actions capture
  // the test's locals by reference and run in the loop below, while these are still alive.
  struct Case {
    const char* name;
    std::function<void()> open;
    QString heading, discard, save;
  };
  const QString open = QStringLiteral("Ouvrir sans enregistrer"), first = QStringLiteral("Enregistrer d’abord");
  const Case cases[] = {
      {"an example card",
       [&] {
         ExampleCard* card = home.card("manchots");
         QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
       },
       QStringLiteral("Ouvrir « %1 » ?").arg(penguins.title), open, first},
      {"a library file",
       [&] { emit home.view->findChild<LibraryPanel*>()->openRequested(QStringLiteral("/bib/ventes.csv")); },
       QStringLiteral("Ouvrir « ventes.csv » ?"), open, first},
      {"a saved project",
       [&] {
         DocumentEntry saved;
         saved.id = QStringLiteral("p1");
         saved.name = QStringLiteral("Mes iris");
         // Puts a single entry in the workspace's list by hand, so that the id "p1" can be turned
         // into a name without saving a project first.
         writable(home.workspace()).documents() = {saved};
         emit home.view->savedProjects()->openRequested(QStringLiteral("p1"));
       },
       QStringLiteral("Ouvrir « Mes iris » ?"), open, first},
      {"an empty project",
       [&] { home.view->ownData()->findChild<QPushButton*>(QStringLiteral("EmptyProjectButton"))->click(); },
       QStringLiteral("Commencer un projet vide ?"), QStringLiteral("Continuer sans enregistrer"), first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each turn starts again from the same modified example, so that one case cannot affect the
    // next. loadExample itself asks nothing, even when the project is dirty.
    loadExample(home.workspace(), home.ui(), fruits);
    home.workspace().markDirty();
    home.ui().setView(ViewId::accueil);
    c.open();
    CloseDialog* question = home.app.window().closeDialog();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->heading(), c.heading);
    EXPECT_EQ(question->windowTitle(), c.heading);
    EXPECT_EQ(question->discardButton()->text(), c.discard);
    EXPECT_EQ(question->saveButton()->text(), c.save);
    EXPECT_EQ(question->cancelButton()->text(), "Annuler");
    QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
    // Lets the events left by the cancelled dialog run before the project is checked and the next
    // case opens its own question.
    QCoreApplication::processEvents();
    EXPECT_EQ(home.workspace().project().guide, QStringLiteral("fruits"));  // nothing replaced
  }
}
