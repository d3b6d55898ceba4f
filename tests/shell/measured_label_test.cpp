// A label that remembers its heights and sizes answers, after any change of what a height depends on,
// what a plain label with the same settings answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <functional>

#include "interface/shell/widgets/measured_label.h"

using namespace kelvora;

namespace {

// One change, applied alike to both labels, hence the base class parameter; the name identifies it
// in a failure message.
struct Change {
  const char* name;
  std::function<void(QLabel&)> apply;
};

}  // namespace

// The plain label serves as the reference, so no height is written down and the test does not
// depend on the fonts or style of the machine.
TEST(MeasuredLabel, EveryChangeOfWhatTheHeightDependsOnMeasuresAgain) {
  const QString text = QStringLiteral("Prochaine étape : calculer la sortie de chaque neurone de la couche.");
  // The changes add up, since the same two labels go through the whole table. Order matters: the
  // minimum height of 10 lowers the 90 set just before, and the second pixmap replaces the first.
  const Change changes[] = {
      {"a longer text", [](QLabel& l) { l.setText(l.text() + QStringLiteral(" Puis la suivante, et ainsi de suite.")); }},
      {"a minimum height", [](QLabel& l) { l.setMinimumHeight(90); }},
      {"a lower minimum height", [](QLabel& l) { l.setMinimumHeight(10); }},
      {"a larger font", [](QLabel& l) { QFont f = l.font(); f.setPointSize(f.pointSize() * 2); l.setFont(f); }},
      {"contents margins", [](QLabel& l) { l.setContentsMargins(0, 11, 0, 11); }},
      {"a margin", [](QLabel& l) { l.setMargin(7); }},
      {"an indent", [](QLabel& l) { l.setIndent(40); }},
      {"a frame", [](QLabel& l) { l.setFrameStyle(QFrame::Box | QFrame::Plain); l.setLineWidth(6); }},
      {"rich text", [](QLabel& l) { l.setText(QStringLiteral("<b>") + l.text() + QStringLiteral("</b><br>fin")); }},
      {"selectable text", [](QLabel& l) { l.setTextInteractionFlags(Qt::TextSelectableByMouse); }},
      {"a style sheet", [](QLabel& l) { l.setStyleSheet(QStringLiteral("QLabel { padding: 9px; font-size: 19px; }")); }},
      {"a maximum width", [](QLabel& l) { l.setMaximumWidth(200); }},
      {"no wrapping", [](QLabel& l) { l.setWordWrap(false); }},
      {"a pixmap", [](QLabel& l) { QPixmap p(30, 70); p.fill(Qt::red); l.setPixmap(p); }},
      {"another pixmap", [](QLabel& l) { QPixmap p(90, 20); p.fill(Qt::blue); l.setPixmap(p); }},
  };
  MeasuredLabel measured(text);
  QLabel plain(text);
  // Wrapping makes the height depend on the width, so the three widths below have different
  // answers to remember. The cast gives the list a single pointer type.
  for (QLabel* label : {static_cast<QLabel*>(&measured), &plain}) label->setWordWrap(true);
  const int widths[] = {120, 260, 500};
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Measured at each width before the change, so that a stale height would be at hand.
    for (int width : widths) ASSERT_EQ(measured.heightForWidth(width), plain.heightForWidth(width));
    // Assertions rather than expectations: if the labels already differ here, the comparison after
    // the change would prove nothing about it.
    ASSERT_EQ(measured.sizeHint(), plain.sizeHint());
    ASSERT_EQ(measured.minimumSizeHint(), plain.minimumSizeHint());
    change.apply(measured);
    change.apply(plain);
    // Lets events posted by the change reach both labels before they are measured.
    QApplication::processEvents();
    for (int width : widths) {
      SCOPED_TRACE(width);
      // The first question after a change must not get the height remembered from before it; the
      // second, at the same width, checks the newly remembered one.
      EXPECT_EQ(measured.heightForWidth(width), plain.heightForWidth(width));
      EXPECT_EQ(measured.heightForWidth(width), plain.heightForWidth(width));  // remembered
    }
    // The size hints are compared too, since a change can leave the heights right and these stale.
    EXPECT_EQ(measured.sizeHint(), plain.sizeHint());
    EXPECT_EQ(measured.minimumSizeHint(), plain.minimumSizeHint());
  }
}
