/*
 * Lets the user pick an example by data part and position, or ask for a random one. The header
 * decides nothing itself: its controls only emit signals, and the owner answers by calling show()
 * with the state to display. That call must not set off the signals again, or each refresh would
 * look like a new choice.
 */
#include "interface/lab/views/inspect_header.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "interface/shell/widgets/number_fields.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

InspectHeader::InspectHeader(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("InspectHeader"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(makeLabel(QStringLiteral("5. Inspection d’un calcul"), LabelRole::title));
  QLabel* subtitle =
      makeLabel(QStringLiteral("Choisissez un exemple et un neurone : chaque nombre ci-dessous est lu "
                               "dans le moteur, pas recalculé pour l’affichage."),
                LabelRole::subtitle);
  subtitle->setWordWrap(true);
  layout->addWidget(subtitle);
  layout->addSpacing(10);

  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* segmented = new QWidget;
  segmented->setObjectName(QStringLiteral("Segmented"));
  segmented->setAttribute(Qt::WA_StyledBackground);
  segmented->setAccessibleName(QStringLiteral("Partie des données"));
  auto* segments = new QHBoxLayout(segmented);
  segments->setContentsMargins(3, 3, 3, 3);
  segments->setSpacing(2);
  auto* group = new QButtonGroup(segmented);
  // Checking one part unchecks the others, so show() only has to check the current one.
  group->setExclusive(true);
  // Takes the member pointer by reference, so that one helper both creates the button and fills
  // the field that partButton() later reads.
  const auto addPart = [&](QPushButton*& button, const QString& text, const char* name, DataPart part) {
    button = makeButton(text, ButtonKind::segment, segmented);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    group->addButton(button);
    segments->addWidget(button);
    // Uses clicked, which setChecked() does not emit, so show() can check a button without
    // announcing a choice. Clicking the part already checked still emits partChosen.
    connect(button, &QPushButton::clicked, this, [this, part] { emit partChosen(part); });
  };
  addPart(train_, QStringLiteral("Entraînement"), "PartTrain", DataPart::train);
  addPart(validation_, QStringLiteral("Validation"), "PartValidation", DataPart::validation);
  addPart(test_, QStringLiteral("Test"), "PartTest", DataPart::test);
  row->addWidget(segmented);
  row->addSpacing(8);

  row->addWidget(makeLabel(QStringLiteral("Exemple"), LabelRole::muted));
  position_ = new IntegerSpinBox;
  position_->setObjectName(QStringLiteral("ExampleField"));
  position_->setAccessibleName(QStringLiteral("Exemple"));
  position_->setMinimumWidth(90);
  // valueChanged also fires when code sets the value, unlike clicked; show() therefore blocks the
  // field's signals.
  connect(position_, &QSpinBox::valueChanged, this, [this](int value) { emit positionChosen(value); });
  row->addWidget(position_);
  length_ = makeLabel({}, LabelRole::muted);
  length_->setObjectName(QStringLiteral("ExampleCount"));
  row->addWidget(length_);
  random_ = makeButton(QStringLiteral("Au hasard"));
  random_->setObjectName(QStringLiteral("RandomExample"));
  setButtonIcon(random_, QStringLiteral("refresh"));
  connect(random_, &QPushButton::clicked, this, &InspectHeader::randomRequested);
  row->addWidget(random_);
  row->addStretch(1);
  layout->addLayout(row);
}

QPushButton* InspectHeader::partButton(DataPart part) const {
  switch (part) {
    case DataPart::train:
      return train_;
    case DataPart::validation:
      return validation_;
    case DataPart::test:
      return test_;
  }
  // Reached only by a value outside the enumerators; the switch has no default, so the compiler
  // can warn when a part is added.
  return test_;
}

void InspectHeader::show(DataPart part, int position, int length) {
  partButton(part)->setChecked(true);
  // Needed before setRange as well as setValue: a narrower range can already change the value, and
  // positionChosen would then go out with a position nobody chose.
  const QSignalBlocker quiet(position_);
  // Positions count from zero: 120 examples give 0 to 119. An empty part gives 0 to 0 instead of a
  // maximum of -1, and the field and the random draw are disabled below.
  position_->setRange(0, std::max(0, length - 1));
  position_->setValue(position);
  position_->setEnabled(length > 0);
  random_->setEnabled(length > 0);
  length_->setText(QStringLiteral(" / %1").arg(length));
}

}  // namespace kelvora
