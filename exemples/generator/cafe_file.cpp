// pieges/ventes-cafe-piegees.csv: a year of coffee sales in three shops, typed by hand with
// every common fault at once, so that the learner repairs a file before learning from it.
// Underneath the faults the data make sense: the station sells most, the south shop least,
// and every degree of warmth costs about two coffees.
#include <array>

#include "exemples/generator/generator_support.h"

namespace kelvora::examples {

namespace {

constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Mean temperature of each month, placed on its 15th; days in between are interpolated.
constexpr std::array<double, 12> kMonthMean = {4.5, 5.5, 9, 12, 16, 20, 22.5, 22, 18, 13, 8, 5};

struct Shop {
  std::vector<QString> spellings;  // how the cashiers typed its name
  double baseSales;                // coffees on a 0 degree weekday
  double basePrice;                // euros
  double weekendEffect;
};

const std::vector<Shop>& shops() {
  static const std::vector<Shop> list = {
      {{QStringLiteral("Nord"), QStringLiteral("nord"), QStringLiteral("NORD"), QStringLiteral(" Nord")},
       110,
       3.6,
       10},
      {{QStringLiteral("Sud"), QStringLiteral("sud"), QStringLiteral("Sud ")}, 75, 3.4, 10},
      {{QStringLiteral("Gare"), QStringLiteral("gare"), QStringLiteral("GARE")}, 150, 3.9, -20},
  };
  return list;
}

const QStringList kTwoLineNotes = {
    QStringLiteral("Inventaire ce soir\nfermeture à 18 h"),
    QStringLiteral("Livraison de lait en retard\nplus de cappuccino avant 10 h"),
    QStringLiteral("Stagiaire à la caisse\ntickets vérifiés le lendemain"),
    QStringLiteral("Coupure de courant le matin\nréouverture à 9 h 30"),
    QStringLiteral("Travaux devant la boutique\naccès par la rue voisine"),
    QStringLiteral("Marché de Noël sur la place\nbeaucoup de passage"),
};

struct Day {
  int month;  // 1 to 12
  int day;
};

Day dayOfYear(int index) {
  int month = 0;
  while (index >= kMonthDays[size_t(month)]) index -= kMonthDays[size_t(month++)];
  return {month + 1, index + 1};
}

double seasonalMean(int index) {
  // Each month's mean stands on its 15th; in between, a straight line, over the new year too.
  std::array<double, 12> centre{};
  double start = 0;
  for (size_t m = 0; m < 12; ++m) {
    centre[m] = start + 14;
    start += kMonthDays[m];
  }
  size_t from = 11;
  double fromDay = centre[11] - 365;
  for (size_t m = 0; m < 12 && index >= centre[m]; ++m) {
    from = m;
    fromDay = centre[m];
  }
  const size_t to = (from + 1) % 12;
  const double toDay = to == 0 ? centre[0] + (from == 11 && fromDay > 0 ? 365 : 0) : centre[to];
  const double t = (index - fromDay) / (toDay - fromDay);
  return kMonthMean[from] * (1 - t) + kMonthMean[to] * t;
}

}  // namespace

GeneratedFile cafeFile() {
  Rng rng(4207);
  constexpr int kCount = 420;
  constexpr int kDaysInYear = 365;

  // Every day once, and some days twice (two shops reported), kept in date order.
  std::vector<int> days;
  for (int d = 0; d < kDaysInYear; ++d) days.push_back(d);
  for (int d : distinctIndices(rng, kDaysInYear - 2, kCount - kDaysInYear)) days.push_back(d + 1);
  std::sort(days.begin(), days.end());

  // Rows with a remark or a broken line: disjoint, in this order.
  enum Fault { kNone, kMachine, kNote, kExtraField, kCut };
  std::vector<Fault> faults(kCount, kNone);
  {
    const std::vector<int> picked = distinctIndices(rng, kCount, 34);
    std::vector<int> order = picked;
    rng.shuffle(order);
    for (size_t i = 0; i < order.size(); ++i)
      faults[size_t(order[i])] = i < 20 ? kMachine : i < 26 ? kNote : i < 29 ? kExtraField : kCut;
  }
  // Temperatures that are not numbers: 18 "NA", 11 "?", 5 "inf", 3 empty.
  std::vector<QString> badTemperature(kCount);
  {
    std::vector<int> order = distinctIndices(rng, kCount, 37);
    rng.shuffle(order);
    for (size_t i = 0; i < order.size(); ++i)
      badTemperature[size_t(order[i])] = i < 18   ? QStringLiteral("NA")
                                         : i < 29 ? QStringLiteral("?")
                                         : i < 34 ? QStringLiteral("inf")
                                                  : QStringLiteral("");
  }

  QStringList lines = {
      QStringLiteral("id_ticket,date,boutique,temperature_c,prix_moyen,devise,commentaire,ventes_cafes")};
  int notes = 0;
  for (int i = 0; i < kCount; ++i) {
    const int dayIndex = days[size_t(i)];
    const Day date = dayOfYear(dayIndex);
    const bool weekend = (dayIndex + 3) % 7 >= 5;  // 1 January 2025 was a Wednesday
    const size_t shopIndex = size_t(rng.integer(3));
    const Shop& shop = shops()[shopIndex];
    const QString& spelling = pick(rng, shop.spellings);
    const double temperature = roundTo(gaussian(rng, seasonalMean(dayIndex), 2.5), 0.1);
    const double price = shop.basePrice + 0.1 * double(rng.integer(3) - 1);
    double sales =
        shop.baseSales - 2 * temperature + (weekend ? shop.weekendEffect : 0) + gaussian(rng, 0, 7);
    if (faults[size_t(i)] == kMachine) sales *= 0.6;

    QStringList fields = {
        QStringLiteral("T%1").arg(i + 1, 4, 10, QChar(u'0')),
        QStringLiteral("2025-%1-%2").arg(date.month, 2, 10, QChar(u'0')).arg(date.day, 2, 10, QChar(u'0')),
        spelling,
        badTemperature[size_t(i)].isNull() ? csvField(commaDecimal(temperature, 1))
                                           : badTemperature[size_t(i)],
        csvField(commaDecimal(price, 2) + QStringLiteral(" €")),
        QStringLiteral("EUR"),
    };
    if (faults[size_t(i)] != kCut) {
      const QString comment = faults[size_t(i)] == kMachine
                                  ? QStringLiteral("Machine en panne, ventes, en partie, perdues")
                              : faults[size_t(i)] == kNote ? kTwoLineNotes[notes++]
                                                           : QString();
      fields << csvField(comment) << QString::number(qint64(std::max(5.0, std::round(sales))));
      if (faults[size_t(i)] == kExtraField) fields << QStringLiteral("champ en trop");
    }
    lines << fields.join(u',');
  }
  return {QStringLiteral("pieges/ventes-cafe-piegees.csv"), joinLines(lines, "\r\n")};
}

}  // namespace kelvora::examples
