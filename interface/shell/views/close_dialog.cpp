/*
 * Asks what to do with unsaved work and reports the choice through the answered signal. It neither
 * saves nor closes itself: buttons and Escape only emit, and the receiver acts on the answer and
 * dismisses the dialog. The wording depends on the reason for leaving and on the target, both kept
 * so that texts can be worked out again later. While setSaving(true) holds, no answer can be
 * given.
 */
#include "interface/shell/views/close_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/shell/core/text.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

QString CloseDialog::messageText(const QString& projectName, int runCount) {
  // The name is escaped because the label reads rich text: "a<b" must show as typed and not open a
  // tag. The count is filled in on its own literal before being joined, so a "%1" inside a project
  // name stays untouched. With runCount 2 the sentence gains ", dont 2 expérience(s)"; with 0 that
  // part is left out.
  QString text = QStringLiteral("Le projet « <b>") + projectName.toHtmlEscaped() +
                 QStringLiteral("</b> » a des modifications qui ne sont pas enregistrées");
  if (runCount > 0) text += QStringLiteral(", dont %1 expérience(s)").arg(runCount);
  return text + QStringLiteral(".");
}

namespace {

// The texts that vary with the reason for leaving. wordsFor fills them by position, so the order
// of these fields must match its braces.
struct Words {
  QString heading, note, discard, save;
};

Words wordsFor(CloseDialog::Leaving leaving, const QString& target) {
  // A file or project name comes from the learner: a bounded prefix of it.
  const QString named = QStringLiteral("« ") + shownText(target) + QStringLiteral(" »");
  switch (leaving) {
    case CloseDialog::Leaving::Import:
      // An import may come without a name, and the question then speaks of another file.
      return {target.isEmpty() ? QStringLiteral("Importer un autre fichier ?")
                               : QStringLiteral("Importer ") + named + QStringLiteral(" ?"),
              QStringLiteral("Sans enregistrement, elles seront perdues à l’import."),
              QStringLiteral("Importer sans enregistrer"), QStringLiteral("Enregistrer et importer")};
    case CloseDialog::Leaving::Open:
      return {QStringLiteral("Ouvrir ") + named + QStringLiteral(" ?"),
              QStringLiteral("Sans enregistrement, elles seront perdues à l’ouverture."),
              QStringLiteral("Ouvrir sans enregistrer"), QStringLiteral("Enregistrer d’abord")};
    case CloseDialog::Leaving::NewProject:
      return {QStringLiteral("Commencer un projet vide ?"),
              QStringLiteral("Sans enregistrement, elles seront perdues."),
              QStringLiteral("Continuer sans enregistrer"), QStringLiteral("Enregistrer d’abord")};
    // Leaves the switch for the return below it, which also gives the function a result on every
    // path.
    case CloseDialog::Leaving::Close:
      break;
  }
  return {QStringLiteral("Fermer Kelvora ?"),
          QStringLiteral("Sans enregistrement, elles seront perdues à la fermeture."),
          QStringLiteral("Fermer sans enregistrer"), QStringLiteral("Enregistrer et fermer")};
}

}  // namespace

CloseDialog::CloseDialog(const QString& projectName, int runCount, QWidget* parent, Leaving leaving,
                         const QString& target)
    : QDialog(parent), leaving_(leaving), target_(target) {
  const Words words = wordsFor(leaving, target);
  setModal(true);
  setWindowTitle(words.heading);
  setMinimumWidth(460);
  auto* layout = new QVBoxLayout(this);
  // Never narrower than its three buttons side by side, whatever their texts.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  layout->setContentsMargins(24, 22, 24, 20);
  layout->setSpacing(12);

  auto* headingRow = new QHBoxLayout;
  headingRow->setSpacing(10);
  auto* icon = new IconLabel(QStringLiteral("alert"), 22, this);
  icon->setColor(themeColor(Token::Warn));
  headingRow->addWidget(icon);
  auto* heading = new QLabel(words.heading, this);
  heading->setObjectName(QStringLiteral("DialogHeading"));
  headingRow->addWidget(heading, 1);
  layout->addLayout(headingRow);

  message_ = new QLabel(messageText(projectName, runCount), this);
  // Set explicitly so that the format does not depend on Qt's guess from the content.
  message_->setTextFormat(Qt::RichText);
  message_->setWordWrap(true);
  layout->addWidget(message_);
  auto* note = new QLabel(words.note, this);
  note->setObjectName(QStringLiteral("DialogNote"));
  note->setWordWrap(true);
  layout->addWidget(note);
  layout->addSpacing(6);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  discard_ = makeButton(words.discard, ButtonKind::danger, this);
  cancel_ = makeButton(QStringLiteral("Annuler"), ButtonKind::plain, this);
  save_ = makeButton(words.save, ButtonKind::primary, this);
  setButtonIcon(save_, QStringLiteral("save"));
  // Buttons in a dialog are auto-default at first, so a focused one would take Enter for itself.
  // With this off, Enter goes to the default button, save, even when discard has the focus.
  for (QPushButton* b : {discard_, cancel_, save_}) b->setAutoDefault(false);
  save_->setDefault(true);
  buttons->addWidget(discard_);
  // The stretch holds the discarding button on the left, away from the other two.
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  layout->addLayout(buttons);

  // The three words are what the receiver compares, so they must stay as the header lists them.
  connect(discard_, &QPushButton::clicked, this, [this] { emit answered(QStringLiteral("discard")); });
  connect(cancel_, &QPushButton::clicked, this, [this] { emit answered(QStringLiteral("cancel")); });
  connect(save_, &QPushButton::clicked, this, [this] { emit answered(QStringLiteral("save")); });
}

void CloseDialog::setSaving(bool saving) {
  // Kept besides the disabled buttons because Escape does not pass through them; reject reads it.
  saving_ = saving;
  // The usual text is worked out again from the stored reason: after an import's save, the button
  // returns to "Enregistrer et importer".
  save_->setText(saving ? QStringLiteral("Enregistrement…") : wordsFor(leaving_, target_).save);
  for (QPushButton* b : {discard_, cancel_, save_}) b->setEnabled(!saving);
}

QString CloseDialog::heading() const { return wordsFor(leaving_, target_).heading; }

// QDialog calls this for Escape and for the window's close button. The base version is not called,
// so the dialog stays open until the receiver dismisses it; QDialog ignores a close event when it
// is still visible after reject.
void CloseDialog::reject() {
  if (saving_) return;
  emit answered(QStringLiteral("cancel"));
}

void CloseDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Done at each showing, so a dialog shown again starts on save whichever button had the focus
  // before.
  save_->setFocus(Qt::OtherFocusReason);
}

}  // namespace kelvora
