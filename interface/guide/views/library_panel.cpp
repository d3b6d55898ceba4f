/*
 * Shows the example files in columns under a button that folds them away. The columns are built
 * once, in the constructor, and the button's checked state decides whether they are visible.
 * Opening a file is left to the owner: a click emits openRequested() with the file's path. The
 * direction of the columns follows the panel's width at each resize.
 */
#include "interface/guide/views/library_panel.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/guide/example_catalogue.h"
#include "interface/guide/example_files.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// `id` must match the `group` of the library files: a file whose group is not listed in kGroups is
// not shown.
struct Group {
  const char* id;
  QString title;
};

const Group kGroups[] = {{"synthetique", QStringLiteral("Générés")},
                         {"reel", QStringLiteral("Réels")},
                         {"piege", QStringLiteral("Piégés")}};

// Below this width the three groups are stacked rather than side by side.
constexpr int kSideBySide = 860;

}  // namespace

LibraryPanel::LibraryPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("LibraryPanel"));
  QVBoxLayout* layout = shapeAsCard(this);
  layout->setContentsMargins(12, 8, 12, 8);
  toggle_ = makeButton(
      QStringLiteral("Bibliothèque de fichiers : les ouvrir sans parcours, comme vos propres données"),
      ButtonKind::ghost, this);
  toggle_->setObjectName(QStringLiteral("LibraryToggle"));
  toggle_->setCheckable(true);
  toggle_->setStyleSheet(QStringLiteral("text-align: left;"));
  setButtonIcon(toggle_, QStringLiteral("plus"));
  layout->addWidget(toggle_);
  body_ = buildGroups();
  body_->setVisible(false);
  layout->addWidget(body_);
  // The toggled signal does the showing and hiding, so a click and setOpen() take the same path
  // and the icon cannot disagree with the body. The hidden body and the "plus" icon set above
  // match the button's unchecked start.
  connect(toggle_, &QPushButton::toggled, this, [this](bool open) {
    body_->setVisible(open);
    setButtonIcon(toggle_, open ? QStringLiteral("minus") : QStringLiteral("plus"));
  });
}

bool LibraryPanel::isOpen() const { return toggle_->isChecked(); }

// Setting the state the button already has emits no signal and changes nothing.
void LibraryPanel::setOpen(bool open) { toggle_->setChecked(open); }

void LibraryPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // A width of 860 still gives columns side by side, 859 stacks them. groups_ is set by
  // buildGroups() in the constructor.
  groups_->setDirection(width() >= kSideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

QWidget* LibraryPanel::buildGroups() {
  auto* body = new QWidget(this);
  groups_ = new QBoxLayout(QBoxLayout::LeftToRight, body);
  groups_->setContentsMargins(8, 6, 8, 10);
  groups_->setSpacing(28);
  for (const Group& group : kGroups) {
    auto* column = new QWidget(body);
    column->setObjectName(QStringLiteral("LibraryGroup-") + QLatin1String(group.id));
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    // Added before the files are filtered, so a group keeps its heading even when none of its
    // files is available.
    lines->addWidget(makeLabel(group.title, LabelRole::heading, column));
    for (const LibraryFile& file : libraryFiles()) {
      // A public file that could not be obtained is not shipped, and not offered until the user
      // has prepared it (the Annecy sales).
      if (file.group != QLatin1String(group.id) || !exampleFileAvailable(file.file)) continue;
      auto* line = new QHBoxLayout;
      line->setSpacing(10);
      auto* words = new QVBoxLayout;
      words->setSpacing(0);
      words->addWidget(makeLabel(file.title, LabelRole::strong, column));
      auto* what = makeLabel(file.what, LabelRole::muted, column);
      what->setWordWrap(true);
      words->addWidget(what);
      line->addLayout(words, 1);
      auto* open = makeButton(QStringLiteral("Ouvrir"), ButtonKind::plain, column);
      open->setObjectName(QStringLiteral("OpenLibraryFile"));
      // All these buttons share one object name; the property tells which file each one opens.
      open->setProperty("file", file.file);
      open->setAccessibleName(QStringLiteral("Ouvrir %1").arg(file.title));
      // The path is copied into the connection, as `file` only names the loop's current element.
      connect(open, &QPushButton::clicked, this, [this, path = file.file] { emit openRequested(path); });
      line->addWidget(open, 0, Qt::AlignVCenter);
      lines->addLayout(line);
    }
    // Takes up the spare height, so that a short group keeps its lines at the top beside a longer
    // one.
    lines->addStretch(1);
    groups_->addWidget(column, 1);
  }
  return body;
}

}  // namespace kelvora
