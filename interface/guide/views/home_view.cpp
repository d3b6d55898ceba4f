/*
 * Builds the home page from top to bottom and ties what the user picks there to the workspace.
 * Examples, library files, the empty project and saved projects are opened inside guard_, while
 * imports leave as signals for the owner to handle. Changes in the workspace come back through
 * refresh(), and a change of width goes through resizeEvent() to placeCards(), which works on the
 * grids gathered by buildExamples(). A DVF file takes a longer path: prepareDvfFile() has a worker
 * thread convert it, then the result returns as text to the window's thread, where it becomes a
 * toast and unlocks the card.
 */
#include "interface/guide/views/home_view.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QtConcurrent>

#include "interface/guide/dvf_preparation.h"
#include "interface/guide/example_catalogue.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/format.h"
#include "interface/guide/example_files.h"
#include "interface/guide/views/example_card.h"
#include "interface/guide/views/library_panel.h"
#include "interface/guide/views/own_data_panel.h"
#include "interface/guide/views/saved_projects_panel.h"
#include "interface/shell/widgets/flow_layout.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/example_actions.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_actions.h"

namespace kelvora {

namespace {

// `kind` is compared with exampleKindName() to sort the catalogue into sections, so both spellings
// must stay identical: an example whose kind matches no section gets no card.
struct Section {
  const char* kind;
  QString heading;
  QString hint;
};

const Section kSections[] = {
    {"synthetique", QStringLiteral("Parcours guidés"),
     QStringLiteral("Données d’exemple générées, dont on connaît la vérité : pour comprendre.")},
    {"reel", QStringLiteral("Données réelles"),
     QStringLiteral("Jeux publics, avec leurs défauts et leurs limites : pour s’exercer.")},
    {"atelier", QStringLiteral("Ateliers"),
     QStringLiteral("Les pièges des vrais fichiers, et comment les réparer.")},
};

struct Stage {
  const char* icon;
  QString label;
};

const Stage kStages[] = {{"data", QStringLiteral("Données")},       {"encode", QStringLiteral("Encodage")},
                         {"network", QStringLiteral("Réseau")},     {"play", QStringLiteral("Entraînement")},
                         {"inspect", QStringLiteral("Inspection")}, {"target", QStringLiteral("Évaluation")}};

// Below this width the two lower panels are stacked.
constexpr int kSideBySide = 760;
// Used both as the grids' spacing and in the column count of resizeEvent(), which would be off if
// the two differed.
constexpr int kCardSpacing = 14;

}  // namespace

// The order matters: buildExamples() fills grids_ but puts no card in a grid, so placeCards() has
// to follow it. As columns_ starts at 0, that first call with 3 columns is never skipped as
// unchanged.
HomeView::HomeView(Workspace& workspace, UiState& ui, ProjectActions& projects, QWidget* parent)
    : QWidget(parent), workspace_(workspace), ui_(ui), projects_(projects) {
  setObjectName(QStringLiteral("HomeView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(22);
  layout->addWidget(buildIntro());
  layout->addWidget(buildExamples());
  placeCards(3);

  library_ = new LibraryPanel(this);
  connect(library_, &LibraryPanel::openRequested, this,
          [this](const QString& path) {
            // The guard may run the replacement later, once a question is answered, so the path is
            // captured by copy. The question gets the bare file name, not the path.
            guard_(QFileInfo(path).fileName(), [this, path] { openLibraryFile(workspace_, ui_, path); });
          });
  layout->addWidget(library_);

  ownData_ = new OwnDataPanel(this);
  connect(ownData_, &OwnDataPanel::importRequested, this, &HomeView::importRequested);
  connect(ownData_, &OwnDataPanel::projectFileRequested, this, &HomeView::projectFileRequested);
  connect(ownData_, &OwnDataPanel::emptyProjectRequested, this, [this] {
    // The empty name tells the guard that an empty project is being opened.
    guard_({}, [this] {
      resetWorkspace(workspace_, ui_, false);
      ui_.setView(ViewId::donnees);
    });
  });
  saved_ = new SavedProjectsPanel(this);
  connect(saved_, &SavedProjectsPanel::projectFileRequested, this, &HomeView::projectFileRequested);
  connect(saved_, &SavedProjectsPanel::openRequested, this,
          [this](const QString& id) {
            // The panel sends an id, but the guard's question needs a readable name. The id itself
            // stands in when the project is no longer in the list.
            QString name = id;
            for (const DocumentEntry& entry : workspace_.documents())
              if (entry.id == id) name = entry.name;
            guard_(name, [this, id] { projects_.openProject(id); });
          });
  // Deleting does not replace the open project, so it goes to projects_ without passing the guard.
  connect(saved_, &SavedProjectsPanel::deleteRequested, this,
          [this](const QString& id) { projects_.deleteProject(id); });
  // Two equal panels side by side, stacked when the page is narrow (resizeEvent).
  panels_ = new QBoxLayout(QBoxLayout::LeftToRight);
  panels_->setSpacing(18);
  panels_->addWidget(ownData_, 1);
  panels_->addWidget(saved_, 1);
  layout->addLayout(panels_);
  layout->addStretch(1);

  connect(&workspace_, &Workspace::changed, this, &HomeView::refresh);
  // The signal reports later changes only; this call fills the panels with what the workspace
  // already holds.
  refresh();
}

QWidget* HomeView::buildIntro() {
  auto* intro = new QWidget(this);
  intro->setObjectName(QStringLiteral("HomeIntro"));
  auto* layout = new QVBoxLayout(intro);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto* badge = new QFrame(intro);
  badge->setObjectName(QStringLiteral("HomeBadge"));
  auto* badgeRow = new QHBoxLayout(badge);
  badgeRow->setContentsMargins(10, 4, 12, 4);
  badgeRow->setSpacing(6);
  badgeRow->addWidget(new IconLabel(QStringLiteral("spark"), 15, badge));
  badgeRow->addWidget(new QLabel(QStringLiteral("100 % local, sur le processeur"), badge));
  layout->addWidget(badge, 0, Qt::AlignLeft);
  auto* heading = makeLabel(QStringLiteral("Comprendre un réseau de neurones en en construisant un."),
                            LabelRole::title, intro);
  heading->setObjectName(QStringLiteral("HomeHeading"));
  heading->setWordWrap(true);
  layout->addWidget(heading);
  auto* paragraph = makeLabel(
      QStringLiteral(
          "Partez de données, transformez-les en nombres, construisez un réseau, entraînez-le pour de "
          "vrai, puis ouvrez-le : chaque poids, chaque calcul et chaque erreur affichés viennent du "
          "moteur qui apprend."),
      LabelRole::subtitle, intro);
  paragraph->setObjectName(QStringLiteral("HomeIntroText"));
  paragraph->setWordWrap(true);
  paragraph->setMaximumWidth(860);
  // In a row of its own: a column gives a label the height its text takes at the column's
  // whole width, and the capped paragraph wraps onto more lines than that, cut at top and
  // bottom. A row asks for the height at the width the label really gets.
  auto* paragraphRow = new QHBoxLayout;
  paragraphRow->setContentsMargins(0, 0, 0, 0);
  paragraphRow->addWidget(paragraph, 1);
  paragraphRow->addStretch(0);
  layout->addLayout(paragraphRow);
  // The six stages of the laboratory, numbered, wrapping when narrow.
  auto* strip = new QWidget(intro);
  strip->setObjectName(QStringLiteral("StageStrip"));
  auto* flow = new FlowLayout(strip, 8, 8);
  flow->setContentsMargins(0, 4, 0, 0);
  int number = 0;
  for (const Stage& stage : kStages) {
    auto* pill = new QFrame(strip);
    pill->setObjectName(QStringLiteral("StagePill"));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(10, 5, 12, 5);
    row->setSpacing(7);
    auto* n = new QLabel(QString::number(++number), pill);
    n->setObjectName(QStringLiteral("StageNumber"));
    n->setAlignment(Qt::AlignCenter);
    n->setFixedSize(20, 20);
    row->addWidget(n);
    row->addWidget(new IconLabel(QString::fromLatin1(stage.icon), 16, pill));
    row->addWidget(new QLabel(stage.label, pill));
    flow->addWidget(pill);
  }
  layout->addWidget(strip);
  return intro;
}

QWidget* HomeView::buildExamples() {
  auto* box = new QWidget(this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  // Sections appear in the order of kSections, and the cards of a section in the order of the
  // catalogue.
  for (const Section& section : kSections) {
    auto* cards = new QWidget(box);
    cards->setObjectName(QStringLiteral("ExampleSection-") + QLatin1String(section.kind));
    CardGrid grid{new QGridLayout(cards), {}};
    grid.grid->setContentsMargins(0, 0, 0, 0);
    grid.grid->setSpacing(kCardSpacing);
    for (const ExampleEntry& entry : exampleCatalogue()) {
      if (exampleKindName(entry.kind) != QLatin1String(section.kind)) continue;
      // The Annecy sales cannot be shipped: their card offers to prepare them from the DVF file
      // until they are in the data folder. Any other public file that could not be obtained
      // has no card.
      const bool preparable = entry.file == QLatin1String(annecySalesFile);
      const bool available = exampleFileAvailable(entry.file);
      if (!available && !preparable) continue;
      // An unavailable file gets this far only when it can be prepared, so `!available` marks
      // exactly the card that still needs its data.
      auto* card = new ExampleCard(entry, !available, cards);
      // The entry is captured by reference and read at click time, so the catalogue's entries must
      // outlive the card. needsData() is also asked at click time: once setDataReady() has been
      // called, the same connection can start the example.
      connect(card, &ExampleCard::clicked, this, [this, card, &entry] {
        if (card->needsData()) return;
        guard_(entry.title, [this, &entry] { loadExample(workspace_, ui_, entry); });
      });
      connect(card, &ExampleCard::dataRequested, this, [this, card] { chooseDvfFile(card); });
      // Kept even when the sales are already there, as the default card of prepareDvfFile().
      if (preparable) dvfCard_ = card;
      grid.cards << card;
    }
    // A section without cards leaves no trace: its container is deleted before it enters the
    // layout or grids_, and its heading is not created yet.
    if (grid.cards.isEmpty()) {
      delete cards;
      continue;
    }
    grids_ << grid;
    auto* heading = makeLabel(section.heading, LabelRole::heading, box);
    auto* hint = makeLabel(section.hint, LabelRole::muted, box);
    hint->setWordWrap(true);
    // The extra gap separates sections, so the first one shown does without it.
    if (layout->count() > 0) layout->addSpacing(10);
    layout->addWidget(heading);
    layout->addWidget(hint);
    layout->addWidget(cards);
  }
  return box;
}

void HomeView::chooseDvfFile(ExampleCard* card) {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Choisir le fichier DVF"), QString(),
                                                    QStringLiteral("DVF géolocalisées (*.csv *.txt)"));
  // A cancelled dialog gives an empty path, and nothing happens.
  if (!path.isEmpty()) prepareDvfFile(path, card);
}

// Success and failure travel in a single string: a leading "!" marks a failure and is cut off
// before the toast is shown. The caller gets the same future as the watcher, so it reads the text
// with the "!" still in place.
QFuture<QString> HomeView::prepareDvfFile(const QString& path, ExampleCard* card) {
  // dvfCard_ may be null too, when the catalogue gave no such card, hence the second test before
  // setDataReady().
  if (!card) card = dvfCard_;
  const QString target = preparedExamplePath(QString::fromLatin1(annecySalesFile));
  // Read and prepared away from the window: a department's file holds some 100 000 rows.
  auto* watcher = new QFutureWatcher<QString>(this);
  // With the view as context, this runs on the window's thread, where widgets may be touched. The
  // watcher is still emitting its signal here, so it is released with deleteLater() rather than
  // deleted.
  connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, card] {
    watcher->deleteLater();
    const QString result = watcher->result();
    if (result.startsWith(u'!')) {
      ui_.showToast(result.mid(1), ToastKind::error, 9000);
      return;
    }
    if (card) card->setDataReady();
    ui_.showToast(result, ToastKind::ok, 6000);
  });
  // The job captures two strings by copy and not the view: it touches no widget, and it can end
  // after the view is gone.
  QFuture<QString> work = QtConcurrent::run([path, target]() -> QString {
    try {
      QFile in(path);
      if (!in.open(QIODevice::ReadOnly))
        return u'!' + QStringLiteral("Le fichier « %1 » n’a pas pu être lu.").arg(QFileInfo(path).fileName());
      // Converted before anything is created on disk: if this throws, the data folder and any
      // sales file prepared earlier stay as they were.
      const PreparedDvf prepared = prepareDvf(in.readAll());
      if (target.isEmpty() || !QDir().mkpath(QFileInfo(target).absolutePath()))
        return u'!' + QStringLiteral("Le dossier de données n’accepte pas le fichier des ventes.");
      QSaveFile out(target);
      // QSaveFile writes to a temporary file, and commit() alone puts it in the target's place.
      // The tests run from left to right, so a short write stops before commit() and never leaves
      // a truncated CSV that would pass for a prepared example.
      if (!out.open(QIODevice::WriteOnly) || out.write(prepared.csv) != prepared.csv.size() || !out.commit())
        return u'!' + QStringLiteral("Écriture impossible : %1").arg(out.errorString());
      return QStringLiteral("%1 ventes d’Annecy préparées dans le dossier de données : l’exemple est prêt.")
          .arg(formatCount(prepared.sales));
    } catch (const std::exception& e) {
      return u'!' + errorText(e);
    }
  });
  // Set after the connection, so that a job that ends at once still has its finished signal
  // received.
  watcher->setFuture(work);
  return work;
}

void HomeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  panels_->setDirection(width() >= kSideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // n cards need n widths and n - 1 gaps, so adding one gap to the page's width makes the division
  // exact. If the preferred width were 300, a page of 928 would give 942 / 314 = 3 columns, and
  // one of 927 only 2. The minimum of 1 keeps a very narrow page from dividing by zero in
  // placeCards().
  placeCards(std::max(1, (width() + kCardSpacing) / (ExampleCard::kPreferredWidth + kCardSpacing)));
}

void HomeView::placeCards(int columns) {
  // One column count for every section: a section with fewer cards than the page has columns
  // keeps its cards as wide as the others instead of stretching them.
  if (columns == columns_) return;
  for (CardGrid& g : grids_) {
    // removeWidget() takes the card out of the grid without deleting it: it keeps its parent and
    // its connections.
    for (ExampleCard* card : g.cards) g.grid->removeWidget(card);
    // Runs over the old columns as well as the new: going from 4 to 2, columns 2 and 3 fall back
    // to a stretch of 0, otherwise they would keep their share of the width while empty.
    for (int c = 0; c < std::max(columns, columns_); ++c) g.grid->setColumnStretch(c, c < columns ? 1 : 0);
    // Fills row by row: with 3 columns, the card at index 4 goes to row 1, column 1.
    for (int i = 0; i < g.cards.size(); ++i) g.grid->addWidget(g.cards[i], i / columns, i % columns);
  }
  // Updated last, since the stretch loop above needs the previous count.
  columns_ = columns;
}

void HomeView::refresh() {
  ownData_->showImportError(workspace_.importError());
  // The workspace signals changes of many kinds; comparing revisions hands the list over only when
  // the documents changed. shownDocuments_ starts at the largest quint64, so the first call sees a
  // difference and fills the panel.
  const quint64 documents = workspace_.revision(WorkspaceChange::Documents);
  if (documents != shownDocuments_) {
    shownDocuments_ = documents;
    saved_->setDocuments(workspace_.documents());
  }
}

}  // namespace kelvora
