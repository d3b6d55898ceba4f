// fruits.csv: the juice of a lemon, an apple or a grape, told apart by sugar and acidity.
// Written as a French spreadsheet exports it: semicolons, decimal commas, CRLF.
#include "exemples/generator/generator_support.h"

namespace kelvora::examples {

namespace {

struct Juice {
  double sugar;  // degrees Brix
  double ph;
};

Juice lemon(Rng& rng) {
  return {clamp(gaussian(rng, 5.9, 1.3), 1.5, 11), clamp(gaussian(rng, 2.4, 0.26), 1.8, 3.2)};
}

// A few green apples are as acid as lemons: the two classes overlap on one axis.
Juice apple(Rng& rng) {
  const double sugar = clamp(gaussian(rng, 12.1, 1.4), 7, 17);
  if (rng.next() < 0.1) return {sugar, clamp(gaussian(rng, 2.4, 0.12), 2.3, 2.9)};
  return {sugar, clamp(gaussian(rng, 3.39, 0.27), 2.3, 4.4)};
}

Juice grape(Rng& rng) {
  return {clamp(gaussian(rng, 17.8, 1.8), 12, 24), clamp(gaussian(rng, 3.55, 0.31), 2.8, 4.4)};
}

}  // namespace

GeneratedFile fruitsFile() {
  Rng rng(7450);
  const QStringList names = {QStringLiteral("citron"), QStringLiteral("pomme"), QStringLiteral("raisin")};
  constexpr int kPerFruit = 150;

  // The hand-typed faults: among the grapes two empty sugars and one word; one apple "n/a".
  const std::vector<int> badGrapes = distinctIndices(rng, kPerFruit, 3);
  const int badApple = int(rng.integer(kPerFruit));

  QStringList lines = {QStringLiteral("fruit;sucre_brix;acidite_ph")};
  for (int i = 0; i < 3 * kPerFruit; ++i) {
    const int kind = i % 3;
    const int nth = i / 3;
    const Juice juice = kind == 0 ? lemon(rng) : kind == 1 ? apple(rng) : grape(rng);
    QString sugar = commaDecimal(juice.sugar, 1);
    QString ph = commaDecimal(juice.ph, 2);
    if (kind == 2 && nth == badGrapes[0]) sugar = QString();
    if (kind == 2 && nth == badGrapes[1]) sugar = QString();
    if (kind == 2 && nth == badGrapes[2]) sugar = QStringLiteral("abc");
    if (kind == 1 && nth == badApple) ph = QStringLiteral("n/a");
    lines << names[kind] + u';' + sugar + u';' + ph;
  }
  return {QStringLiteral("fruits.csv"), joinLines(lines, "\r\n")};
}

}  // namespace kelvora::examples
