/*
 * Builds the list of saved projects and turns clicks into signals carrying a document id or a file
 * path; it opens and deletes nothing itself. What the lines show depends on two pieces of state,
 * the entries last given and the id awaiting confirmation. Whenever either changes, the lines are
 * thrown away and built again from both, so no line has to be updated in place. The heading and
 * its file button are built once and stay.
 */
#include "interface/guide/views/saved_projects_panel.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/guide/views/pressable_frame.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// A cancelled dialog yields an empty string, which the button's handler takes as "nothing chosen".
QString chooseProjectFile(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Ouvrir un fichier .kelvora"), QString(),
                                      QStringLiteral("Projets Kelvora (*.kelvora *.json)"));
}

// A saved date that is absent or does not parse falls through to the file's modification time, so
// a line has a date to show in either case.
QDateTime savedMoment(const DocumentEntry& entry) {
  if (entry.savedAt) {
    const QDateTime at = QDateTime::fromString(*entry.savedAt, Qt::ISODateWithMs);
    if (at.isValid()) return at.toLocalTime();
  }
  return QDateTime::fromMSecsSinceEpoch(entry.modifiedMs).toLocalTime();
}

}  // namespace

// An entry without a run count reads as 0 experiences. The size is divided by 1024 as a double, so
// 1536 bytes reach the formatter as 1.5, not truncated to 1.
QString projectLineDetails(const DocumentEntry& entry) {
  const QLocale french(QLocale::French, QLocale::France);
  return QStringLiteral("%1 · %2 expérience(s) · %3 Ko")
      .arg(french.toString(savedMoment(entry), QStringLiteral("d MMM yyyy, HH:mm")))
      .arg(entry.runs.value_or(0))
      .arg(formatCount(double(entry.bytes) / 1024.0));
}

SavedProjectsPanel::SavedProjectsPanel(QWidget* parent) : QFrame(parent), chooser_(chooseProjectFile) {
  setObjectName(QStringLiteral("SavedProjectsPanel"));
  QVBoxLayout* layout = shapeAsCard(this);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  auto* title = makeLabel(QStringLiteral("Projets enregistrés"), LabelRole::heading, this);
  title->setWordWrap(true);
  heading->addWidget(title, 1);
  auto* openFile = makeButton(QStringLiteral("Ouvrir un fichier .kelvora"), ButtonKind::plain, this);
  openFile->setObjectName(QStringLiteral("OpenProjectFileButton"));
  setButtonIcon(openFile, QStringLiteral("folder"));
  // The chooser is read at click time, so one set after construction is used too. Calling an empty
  // std::function would throw, hence the test, which treats it like a cancelled choice.
  connect(openFile, &QPushButton::clicked, this, [this] {
    const QString path = chooser_ ? chooser_(this) : QString();
    if (!path.isEmpty()) emit projectFileRequested(path);
  });
  heading->addWidget(openFile, 0, Qt::AlignTop);
  layout->addLayout(heading);
  // The lines have a layout of their own so that a rebuild can clear them without touching the
  // heading. It must exist before the first rebuild below, which shows the "no project" text as
  // there are no entries yet.
  lines_ = new QVBoxLayout;
  lines_->setSpacing(6);
  layout->addLayout(lines_);
  layout->addStretch(1);
  rebuild();
}

void SavedProjectsPanel::setDocuments(const QList<DocumentEntry>& documents) {
  documents_ = documents;
  // Checked against the new list, before the rebuild: a pending id that is still present keeps its
  // confirmation open across a refresh.
  if (pending_ && std::none_of(documents_.begin(), documents_.end(),
                               [&](const DocumentEntry& e) { return e.id == *pending_; }))
    pending_.reset();
  rebuild();
}

void SavedProjectsPanel::setFileChooser(std::function<QString(QWidget*)> chooser) {
  chooser_ = std::move(chooser);
}

void SavedProjectsPanel::rebuild() {
  clearLayout(lines_);
  if (documents_.isEmpty()) {
    auto* none = makeLabel(QStringLiteral("Aucun projet enregistré pour l’instant."), LabelRole::muted, this);
    none->setObjectName(QStringLiteral("NoSavedProject"));
    none->setWordWrap(true);
    lines_->addWidget(none);
    return;
  }
  for (const DocumentEntry& entry : documents_) lines_->addWidget(buildLine(entry));
}

// Makes one line: a pressable area that opens the project, then either the trash button or the
// confirm and cancel pair. The handlers copy the id because `entry` refers into the stored list,
// which a later setDocuments replaces.
QWidget* SavedProjectsPanel::buildLine(const DocumentEntry& entry) {
  auto* line = new QWidget(this);
  line->setObjectName(QStringLiteral("SavedProject"));
  line->setProperty("documentId", entry.id);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);

  auto* open = new PressableFrame(line);
  open->setObjectName(QStringLiteral("OpenSavedProject"));
  open->setAccessibleName(QStringLiteral("Ouvrir %1").arg(entry.name));
  auto* openRow = new QHBoxLayout(open);
  openRow->setContentsMargins(10, 6, 10, 6);
  openRow->setSpacing(10);
  openRow->addWidget(new IconLabel(QStringLiteral("folder"), 18, open), 0, Qt::AlignVCenter);
  auto* words = new QVBoxLayout;
  words->setSpacing(0);
  auto* name = makeLabel(entry.name, LabelRole::strong, open);
  name->setObjectName(QStringLiteral("SavedProjectName"));
  name->setWordWrap(true);
  words->addWidget(name);
  auto* details = makeLabel(projectLineDetails(entry), LabelRole::faint, open);
  details->setObjectName(QStringLiteral("SavedProjectDetails"));
  details->setWordWrap(true);
  words->addWidget(details);
  openRow->addLayout(words, 1);
  // Clicks on the icon or the labels must reach the frame, which alone emits `clicked`. The search
  // covers the children existing at this moment, so a widget added to the frame later has to be
  // made transparent as well.
  for (QWidget* child : open->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(open, &PressableFrame::clicked, this, [this, id = entry.id] { emit openRequested(id); });
  row->addWidget(open, 1);

  // An empty optional equals no id, so without a pending deletion every line takes the trash
  // branch.
  if (pending_ == entry.id) {
    auto* confirm = makeButton(QStringLiteral("Supprimer"), ButtonKind::danger, line);
    confirm->setObjectName(QStringLiteral("ConfirmDeleteProject"));
    connect(confirm, &QPushButton::clicked, this, [this, id = entry.id] {
      // Reset before the signal, so that a receiver that calls setDocuments at once gets lines
      // without the old confirmation. The rebuild after it brings the trash button back if the
      // entry is still listed.
      pending_.reset();
      emit deleteRequested(id);
      rebuild();
    });
    auto* cancel = makeButton(QStringLiteral("Annuler"), ButtonKind::plain, line);
    cancel->setObjectName(QStringLiteral("CancelDeleteProject"));
    connect(cancel, &QPushButton::clicked, this, [this] {
      pending_.reset();
      rebuild();
    });
    row->addWidget(confirm, 0, Qt::AlignVCenter);
    row->addWidget(cancel, 0, Qt::AlignVCenter);
  } else {
    // The button has no text, so the tooltip and the accessible name carry its meaning.
    auto* trash = makeButton(QString(), ButtonKind::icon, line);
    trash->setObjectName(QStringLiteral("DeleteProject"));
    trash->setToolTip(QStringLiteral("Supprimer ce projet"));
    trash->setAccessibleName(QStringLiteral("Supprimer ce projet"));
    setButtonIcon(trash, QStringLiteral("trash"));
    connect(trash, &QPushButton::clicked, this, [this, id = entry.id] {
      // One confirmation at a time: another line's trash moves it there.
      pending_ = id;
      rebuild();
    });
    row->addWidget(trash, 0, Qt::AlignVCenter);
  }
  return line;
}

}  // namespace kelvora
