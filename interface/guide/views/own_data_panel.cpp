/*
 * Takes in the user's own files, by button or by drag and drop, and passes them on as signals
 * without reading them. A chosen file goes out through importRequested(), while a dropped one goes
 * through dropFiles(), which tells project files from data files by their extension. The outcome
 * of an import comes back through showImportError().
 */
#include "interface/guide/views/own_data_panel.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/flow_layout.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

QString chooseDataFile(QWidget* parent) {
  // A new dialog each time: the same file can be chosen twice in a row.
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Importer un fichier"), QString(),
                                      QStringLiteral("Données (*.csv *.tsv *.json *.jsonl *.ndjson *.txt)"));
}

}  // namespace

// The system dialog is the default chooser, and setFileChooser() can put another in its place.
// Without setAcceptDrops() the drag handlers below would not be called.
OwnDataPanel::OwnDataPanel(QWidget* parent) : QFrame(parent), chooser_(chooseDataFile) {
  setObjectName(QStringLiteral("OwnDataPanel"));
  setAcceptDrops(true);
  QVBoxLayout* layout = shapeAsCard(this);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  heading->addWidget(new IconLabel(QStringLiteral("upload"), 20, this));
  heading->addWidget(makeLabel(QStringLiteral("Vos propres données"), LabelRole::heading, this));
  heading->addStretch(1);
  layout->addLayout(heading);
  auto* text =
      makeLabel(QStringLiteral("CSV, TSV, JSON, JSON Lines ou texte (une ligne par exemple). 50 Mo au "
                               "plus. Glissez un fichier ici."),
                LabelRole::muted, this);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* buttons = new FlowLayout(nullptr, 8, 8);
  auto* importButton = makeButton(QStringLiteral("Importer un fichier"), ButtonKind::primary, this);
  importButton->setObjectName(QStringLiteral("HomeImportButton"));
  setButtonIcon(importButton, QStringLiteral("upload"));
  connect(importButton, &QPushButton::clicked, this, [this] {
    // Calling an empty std::function throws, so a missing chooser counts as a cancelled dialog:
    // both give an empty path and no signal.
    const QString path = chooser_ ? chooser_(this) : QString();
    if (!path.isEmpty()) emit importRequested(path);
  });
  buttons->addWidget(importButton);
  auto* empty = makeButton(QStringLiteral("Projet vide"), ButtonKind::plain, this);
  empty->setObjectName(QStringLiteral("EmptyProjectButton"));
  setButtonIcon(empty, QStringLiteral("plus"));
  connect(empty, &QPushButton::clicked, this, &OwnDataPanel::emptyProjectRequested);
  buttons->addWidget(empty);
  layout->addLayout(buttons);
  error_ = new Callout(CalloutKind::bad, {}, this);
  error_->setObjectName(QStringLiteral("HomeImportError"));
  // Lets the user select the message with the mouse and copy it.
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  error_->setVisible(false);
  layout->addWidget(error_);
  layout->addStretch(1);
}

// An empty text means no error and hides the callout, so the owner can call this at each change
// without testing first.
void OwnDataPanel::showImportError(const QString& error) {
  error_->setText(error);
  error_->setVisible(!error.isEmpty());
}

void OwnDataPanel::setFileChooser(std::function<QString(QWidget*)> chooser) { chooser_ = std::move(chooser); }

// With "projet.kelvora" first, the project signal is emitted; with "ventes.csv" first, the import
// signal. Any further paths are ignored.
void OwnDataPanel::dropFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  const QString& path = paths.front();
  // The extension as written: "PROJET.KELVORA" is a data file, which the import refuses.
  if (path.endsWith(QLatin1String(".kelvora"), Qt::CaseSensitive))
    emit projectFileRequested(path);
  else
    emit importRequested(path);
}

// The style flag is the state itself: no separate field has to be kept in step with what is drawn.
bool OwnDataPanel::isHighlighted() const { return hasStyle(this, StyleFlag::dropping); }

void OwnDataPanel::setHighlighted(bool on) { restyle(this, StyleFlag::dropping, on); }

void OwnDataPanel::dragEnterEvent(QDragEnterEvent* event) {
  // A drag without URLs, such as selected text, is not accepted, so Qt offers no drop here and the
  // frame stays plain. A web link does pass this test; dropEvent() turns it down.
  if (!event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  setHighlighted(true);
}

void OwnDataPanel::dragLeaveEvent(QDragLeaveEvent* event) {
  setHighlighted(false);
  QFrame::dragLeaveEvent(event);
}

void OwnDataPanel::dropEvent(QDropEvent* event) {
  // A drop ends the drag without a dragLeaveEvent(), so the highlight is cleared here, ahead of
  // the early return.
  setHighlighted(false);
  // Only the first file is taken.
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first URL is examined: if it is a web link, nothing is imported, even with local
  // files behind it.
  if (urls.isEmpty() || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  dropFiles({urls.front().toLocalFile()});
}

}  // namespace kelvora
