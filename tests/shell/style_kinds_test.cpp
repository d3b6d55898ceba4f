// Every look a view can name is one the stylesheet selects, and a callout holding widgets is
// measured as a frame holding them.
#include "interface/shell/widgets/style_kinds.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/theme.h"

using namespace kelvora;

namespace {

// The selector of a property's value, as the stylesheet writes it.
QString selector(const char* property, const QString& value) {
  // For example, "callout" and "warn" give [callout="warn"]. Passing both values to one arg() call
  // fills the two places in a single pass, so a percent sign in the first value is not taken for a
  // place to fill.
  return QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(property), value);
}

// Works for any enum that has its own styleProperty and styleText. Kind is deduced from the braced
// list, so the values of one call must belong to the same enum.
template <typename Kind>
void expectSelected(const QString& sheet, std::initializer_list<Kind> kinds) {
  for (const Kind kind : kinds) {
    const QString text = QLatin1String(styleText(kind));
    // Names the pair being checked, such as callout=warn, since the failed check alone would only
    // say false.
    SCOPED_TRACE(styleProperty(kind) + std::string("=") + text.toStdString());
    // A figure's plain look is the one every figure has (QFrame[figure]).
    const bool selected = sheet.contains(selector(styleProperty(kind), text)) ||
                          (text == QLatin1String("plain") &&
                           sheet.contains(QStringLiteral("[%1]").arg(QLatin1String(styleProperty(kind)))));
    EXPECT_TRUE(selected);
  }
}

}  // namespace

// The two themes are checked apart because each has its own sheet, and a rule could be lacking in
// just one. The lists are written by hand: a kind added to an enum is checked only once it is
// added here. LabelRole::none and ButtonKind::plain are left out, as they set no property to
// select.
TEST(StyleKinds, EveryKindIsOneTheStylesheetSelects) {
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    const QString sheet = themeStyleSheet(theme);
    expectSelected(
        sheet, {LabelRole::title, LabelRole::subtitle, LabelRole::muted, LabelRole::faint, LabelRole::heading,
                LabelRole::strong, LabelRole::figure, LabelRole::warn, LabelRole::bad});
    expectSelected(sheet, {ButtonKind::primary, ButtonKind::danger, ButtonKind::ghost, ButtonKind::link,
                           ButtonKind::icon, ButtonKind::segment});
    expectSelected(
        sheet, {BadgeStyle::accent, BadgeStyle::muted, BadgeStyle::ok, BadgeStyle::warn, BadgeStyle::bad});
    expectSelected(sheet, {FigureStyle::plain, FigureStyle::warn, FigureStyle::bad});
    expectSelected(sheet, {CalloutKind::info, CalloutKind::warn, CalloutKind::bad});
    expectSelected(sheet, {CardState::bad});
    // Flags are switched on or off instead of taking a named value, so the sheet selects them by
    // the text "true".
    for (const StyleFlag flag : {StyleFlag::card, StyleFlag::current, StyleFlag::done, StyleFlag::overlay,
                                 StyleFlag::dropping, StyleFlag::refused, StyleFlag::code})
      EXPECT_TRUE(sheet.contains(selector(styleProperty(flag), QStringLiteral("true"))))
          << styleProperty(flag);
  }
}

TEST(StyleKinds, NoneAndPlainSetNothingAndAChangeIsSeen) {
  QLabel label;
  styleAs(&label, LabelRole::none);
  // An invalid property was never set, whereas one set to an empty text would be valid. That
  // difference is what keeps attribute selectors from matching an unstyled widget.
  EXPECT_FALSE(label.property("role").isValid());
  QPushButton button;
  styleAs(&button, ButtonKind::plain);
  EXPECT_FALSE(button.property("kind").isValid());
  styleAs(&label, LabelRole::warn);
  EXPECT_TRUE(hasStyle(&label, LabelRole::warn));
  // Going back to none must undo the warn set before it, and not merely leave the role as it was.
  restyle(&label, LabelRole::none);
  EXPECT_TRUE(hasStyle(&label, LabelRole::none));
  EXPECT_FALSE(hasStyle(&label, LabelRole::warn));
  // The flag is a separate property from the role, so it can be set and cleared without touching
  // it.
  restyle(&label, StyleFlag::current, true);
  EXPECT_TRUE(hasStyle(&label, StyleFlag::current));
  restyle(&label, StyleFlag::current, false);
  EXPECT_FALSE(hasStyle(&label, StyleFlag::current));
}

TEST(Callout, ItsKindIsTheStylesheetsAndFollowsAChange) {
  applyTheme(Theme::sombre);
  Callout callout(CalloutKind::warn, QStringLiteral("Le fichier a changé depuis l’import."));
  EXPECT_EQ(callout.property("callout").toString(), QStringLiteral("warn"));
  EXPECT_TRUE(callout.wordWrap());
  // The kind is held in two places, kind() and the property the stylesheet selects by. Both are
  // read below, since a change to one alone would leave the old colours.
  callout.setKind(CalloutKind::bad);
  EXPECT_EQ(callout.kind(), CalloutKind::bad);
  EXPECT_EQ(callout.property("callout").toString(), QStringLiteral("bad"));
}

TEST(Callout, HoldingWidgetsItMeasuresAsAFrameHoldingThem) {
  applyTheme(Theme::sombre);
  // Fills both boxes with the same contents, so a difference in size or drawing can come only from
  // the box. The property is what gives the bare frame the callout's look.
  const auto fill = [](QWidget* box) {
    box->setProperty("callout", QStringLiteral("info"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* text =
        new QLabel(QStringLiteral("Les mêmes données, la même graine et les mêmes réglages redonnent "
                                  "exactement les mêmes poids et les mêmes prédictions."));
    text->setWordWrap(true);
    // The stretch of 1 gives the spare width to the text; the wrapped text is what makes the
    // height depend on the width.
    row->addWidget(text, 1);
    row->addWidget(new QPushButton(QStringLiteral("Suivre")));
  };
  // A callout is a QLabel, and a QLabel measures itself by its own text, which is empty here. It
  // therefore has to answer from its layout for the sizes below to agree with the frame's.
  Callout callout(CalloutKind::info);
  QFrame frame;
  fill(&callout);
  fill(&frame);
  // Applies the stylesheet now instead of at the first show; until then the hints would leave out
  // its padding and fonts.
  callout.ensurePolished();
  frame.ensurePolished();
  EXPECT_EQ(callout.sizeHint(), frame.sizeHint());
  EXPECT_EQ(callout.minimumSizeHint(), frame.minimumSizeHint());
  EXPECT_EQ(callout.hasHeightForWidth(), frame.hasHeightForWidth());
  for (const int width : {180, 320, 640})
    EXPECT_EQ(callout.heightForWidth(width), frame.heightForWidth(width)) << width;
  // And it draws as the frame does.
  for (QWidget* box : {static_cast<QWidget*>(&callout), static_cast<QWidget*>(&frame)}) {
    // One width for both and the height each asks for, so the two images can be compared pixel by
    // pixel.
    box->resize(420, box->heightForWidth(420));
    box->show();
  }
  EXPECT_EQ(callout.grab().toImage(), frame.grab().toImage());
}

TEST(Callout, WithATextItDrawsAsAWrappedLabelOfThatKind) {
  applyTheme(Theme::sombre);
  const QString text = QStringLiteral(
      "La colonne « prix » contient 3 valeurs qui ne sont pas des nombres : elles "
      "sont écartées à l’encodage.");
  Callout callout(CalloutKind::bad, text);
  // The reference is a bare label with the same text, property and wrapping: whatever the callout
  // adds of its own must not change the picture.
  QLabel label(text);
  label.setProperty("callout", QStringLiteral("bad"));
  label.setWordWrap(true);
  // The cast gives the braced list a single element type, which the loop needs.
  for (QLabel* box : {static_cast<QLabel*>(&callout), &label}) {
    box->resize(360, box->heightForWidth(360));
    box->show();
  }
  EXPECT_EQ(callout.sizeHint(), label.sizeHint());
  EXPECT_EQ(callout.grab().toImage(), label.grab().toImage());
}
