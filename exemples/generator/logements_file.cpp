// logements.json: flats of an imaginary town whose price follows the surface and, per square
// metre, the quarter. A JSON object holding one list of nested records, indented by one space.
#include "exemples/generator/generator_support.h"

namespace kelvora::examples {

namespace {

struct Quarter {
  QString name;
  double pricePerM2;  // euros, before the small effects of age, floor and lift
  double weight;      // share of the flats
};

// drawQuarter adjusts the weights at positions 0 and 3, and Flat stores a position in this list,
// so the order must not change on its own.
const std::vector<Quarter>& quarters() {
  static const std::vector<Quarter> list = {
      {QStringLiteral("centre"), 4400, 0.25},
      {QStringLiteral("gare"), 3400, 0.25},
      {QStringLiteral("parc"), 4000, 0.2},
      {QStringLiteral("peripherie"), 2600, 0.3},
  };
  return list;
}

// Draws a point on the total weight and walks the quarters until it falls inside one. With five
// rooms the weights become 0.1, 0.25, 0.2 and 0.48, total 1.03; a draw of 0.5 gives 0.515, which
// passes centre and gare and stops in parc with 0.165 left.
int drawQuarter(Rng& rng, int rooms) {
  // Large homes are rarer in the centre and commoner on the outskirts.
  std::vector<double> weights;
  for (const Quarter& q : quarters()) weights.push_back(q.weight);
  if (rooms >= 5) {
    weights[0] *= 0.4;
    weights[3] *= 1.6;
  }
  double total = 0;
  for (double w : weights) total += w;
  double u = rng.next() * total;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (u < weights[i]) return int(i);
    u -= weights[i];
  }
  // Reached only if rounding in the subtractions leaves u at or above the last weight.
  return int(weights.size()) - 1;
}

// The first cumulative share above the draw gives the number of rooms: 0.5 is below 0.6, the third
// entry, hence three rooms.
int drawRooms(Rng& rng) {
  static const std::vector<double> cumulative = {0.12, 0.34, 0.6, 0.8, 0.91, 0.96, 0.99, 1.0};
  const double u = rng.next();
  for (size_t i = 0; i < cumulative.size(); ++i)
    if (u < cumulative[i]) return int(i) + 1;
  return 8;
}

struct Flat {
  int rooms;
  int quarter;
  double surface;
  double year;
  int floor;  // -1: not given
  bool lift;
  double price;
};

// The cast drops decimals, which loses nothing here: surfaces, years and prices have already been
// rounded to whole multiples.
QString jsonNumber(double x) { return QString::number(qint64(x)); }

}  // namespace

GeneratedFile logementsFile() {
  Rng rng(6021);
  constexpr int kCount = 600;
  std::vector<Flat> flats(kCount);
  std::vector<double> surfaces;
  std::vector<double> years;
  for (Flat& f : flats) {
    f.rooms = drawRooms(rng);
    f.quarter = drawQuarter(rng, f.rooms);
    surfaces.push_back(8 + 20 * f.rooms + gaussian(rng, 0, 7));
    years.push_back(rng.next());
    f.floor = int(rng.integer(8));
    const double liftChance = 0.15 + 0.1 * f.floor;
    f.lift = rng.next() < liftChance;
  }
  // The stretch needs the extremes of the whole list, so surfaces and years are gathered apart
  // from the flats, and prices wait until both are final.
  stretchToRange(surfaces, 20, 176, 1);
  stretchToRange(years, 1900, 2023, 1);

  std::vector<double> prices;
  for (int i = 0; i < kCount; ++i) {
    Flat& f = flats[size_t(i)];
    f.surface = surfaces[size_t(i)];
    f.year = years[size_t(i)];
    // Newer buildings and a lift on the upper floors are worth a little more.
    double factor = 1;
    // The effects add up instead of multiplying: a flat of 2005 on the fifth floor with a lift
    // gets 1.12, so 60 m² in the centre cost about 295,680 euros before noise.
    if (f.year >= 2000) factor += 0.08;
    if (f.year < 1950) factor -= 0.05;
    if (f.lift && f.floor >= 3) factor += 0.04;
    if (!f.lift && f.floor >= 4) factor -= 0.05;
    prices.push_back(quarters()[size_t(f.quarter)].pricePerM2 * f.surface * factor *
                     (1 + gaussian(rng, 0, 0.06)));
  }
  pinToRange(prices, 58100, 683200, 100);
  for (int i = 0; i < kCount; ++i) flats[size_t(i)].price = prices[size_t(i)];
  // Floors are blanked only once the prices are set, because the price depends on the floor; these
  // 17 flats keep a price that reflects the floor they had.
  for (int i : distinctIndices(rng, kCount, 17)) flats[size_t(i)].floor = -1;

  QStringList lines = {QStringLiteral("{"), QStringLiteral(" \"logements\": [")};
  for (int i = 0; i < kCount; ++i) {
    const Flat& f = flats[size_t(i)];
    // A missing floor is written as a bare null, and the last record goes without its comma, as
    // JSON requires.
    lines << QStringLiteral("  {") << QStringLiteral("   \"id\": \"L%1\",").arg(i + 1, 4, 10, QChar(u'0'))
          << QStringLiteral("   \"surface_m2\": %1,").arg(jsonNumber(f.surface))
          << QStringLiteral("   \"pieces\": %1,").arg(f.rooms)
          << QStringLiteral("   \"annee_construction\": %1,").arg(jsonNumber(f.year))
          << QStringLiteral("   \"etage\": %1,")
                 .arg(f.floor < 0 ? QStringLiteral("null") : QString::number(f.floor))
          << QStringLiteral("   \"ascenseur\": \"%1\",").arg(f.lift ? u"oui" : u"non")
          << QStringLiteral("   \"adresse\": {")
          << QStringLiteral("    \"quartier\": \"%1\",").arg(quarters()[size_t(f.quarter)].name)
          << QStringLiteral("    \"ville\": \"Lyonville\"") << QStringLiteral("   },")
          << QStringLiteral("   \"prix_euros\": %1").arg(jsonNumber(f.price))
          << (i + 1 < kCount ? QStringLiteral("  },") : QStringLiteral("  }"));
  }
  lines << QStringLiteral(" ]") << QStringLiteral("}");
  return {QStringLiteral("logements.json"), joinLines(lines, "\n")};
}

}  // namespace kelvora::examples
