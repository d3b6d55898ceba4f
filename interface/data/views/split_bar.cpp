/*
 * Paints the split as one rounded bar cut into three coloured segments. setProportions() reduces
 * its input to shares of the sum, and both the widths and the texts come from those shares.
 */
#include "interface/data/views/split_bar.h"

#include "interface/shell/core/format.h"
#include "interface/shell/widgets/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kelvora {

std::array<double, 3> splitShares(double train, double validation, double test) {
  const double sum = train + validation + test;
  // Written as a negation so that a NaN sum also gives zeros. Otherwise 3, 1 and 1 become 0.6, 0.2
  // and 0.2.
  if (!(sum > 0)) return {0, 0, 0};
  return {train / sum, validation / sum, test / sum};
}

SplitBar::SplitBar(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumHeight(34);
}

void SplitBar::setProportions(double train, double validation, double test) {
  shares_ = splitShares(train, validation, test);
  // Keeps what a screen reader hears equal to what is painted.
  setAccessibleName(segmentTexts().join(QStringLiteral(", ")));
  update();
}

QStringList SplitBar::segmentTexts() const {
  static const char* names[] = {"Entraînement", "Validation", "Test"};
  QStringList texts;
  for (int i = 0; i < 3; ++i) texts << QString::fromUtf8(names[i]) + QChar(' ') + formatPercent(shares_[size_t(i)], 0);
  return texts;
}

void SplitBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath clip;
  clip.addRoundedRect(area, 9, 9);
  // The segments are plain rectangles; the clip rounds the outer corners only.
  p.setClipPath(clip);
  p.fillRect(area, themeColor(Token::Panel3));
  const Token tokens[] = {Token::Accent, Token::Teal, Token::Active};
  const QStringList texts = segmentTexts();
  QFont f = font();
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  double x = area.left();
  for (int i = 0; i < 3; ++i) {
    const double w = area.width() * shares_[size_t(i)];
    // An empty part gets neither colour nor text, and x does not move.
    if (w <= 0) continue;
    const QRectF seg(x, area.top(), w, area.height());
    p.fillRect(seg, themeColor(tokens[i]));
    p.setPen(i == 0 ? themeColor(Token::AccentInk) : QColor("#0b0f1a"));
    // The 12 matches the margins of 8 and 4 below: a segment 100 wide leaves 88 for its text.
    const QString text = p.fontMetrics().elidedText(texts[i], Qt::ElideRight, int(w) - 12);
    p.drawText(seg.adjusted(8, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    x += w;
  }
}

}  // namespace kelvora
