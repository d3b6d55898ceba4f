/*
 * Turns layer sizes, values, errors and weights into circles and lines ready to draw, and finds
 * what lies under a click. layoutNetwork passes one NetworkLayout through its steps in a fixed
 * order: connections need the circles' positions, and their style needs the largest weight over
 * the whole network. Layers too large to draw neuron by neuron become groups, each a half-open
 * range of neurons, and every step works on these ranges. selectionAt reads the finished layout,
 * so clicks follow the geometry as laid out.
 */
#include "interface/lab/views/network_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvora {

namespace {

constexpr int64_t kMaxSingles = 16;  // a column up to this size is drawn neuron by neuron
constexpr int64_t kMaxCircles = 14;  // a larger one in at most this many groups
constexpr double kSideMargin = 70;
constexpr double kTop = 34;
constexpr double kVerticalMargins = 64;
constexpr double kCircleSlack = 4;      // a click this far outside a circle still hits it
constexpr double kConnectionSlack = 5;  // how far a click may be from a connection
constexpr double kFloor = 1e-9;         // smallest scale, so that all-zero vectors divide safely

bool contains(const NetworkCircle& circle, int64_t neuron) {
  return neuron >= circle.start && neuron < circle.end;
}

// The mean of v over [start, end); NaN when a value is NaN.
double meanOver(const std::vector<double>& v, int64_t start, int64_t end) {
  double sum = 0;
  for (int64_t i = start; i < end; ++i) sum += v[size_t(i)];
  return end > start ? sum / double(end - start) : 0.0;
}

// Infinite and NaN entries are passed over; a single infinity as the scale would shrink all finite
// values to nothing.
double largestMagnitude(const std::vector<double>& v) {
  double m = kFloor;
  for (double x : v)
    if (std::isfinite(x)) m = std::max(m, std::fabs(x));
  return m;
}

// |x| / scale capped at 1; an infinite x is full, a NaN is nothing.
double ratio(double x, double scale) {
  if (std::isnan(x)) return 0.0;
  return std::min(std::fabs(x) / scale, 1.0);
}

// The vector of index i when the list has one of exactly the expected length.
const std::vector<double>* vectorFor(const std::optional<std::vector<std::vector<double>>>& list, size_t i,
                                     int64_t expected) {
  if (!list || i >= list->size()) return nullptr;
  const std::vector<double>& v = (*list)[i];
  return int64_t(v.size()) == expected && expected > 0 ? &v : nullptr;
}

// Offsets of each layer's block in the flat parameter vector, or nothing when the vector
// does not have exactly the length the sizes imply.
std::optional<std::vector<size_t>> blockOffsets(const std::vector<NetworkColumn>& columns,
                                                const std::vector<double>& params) {
  std::vector<size_t> offsets;
  // Counted as a double because the product of two large layer sizes could overflow an integer.
  double total = 0;
  for (size_t c = 1; c < columns.size(); ++c) {
    offsets.push_back(size_t(total));
    const double in = double(columns[c - 1].neurons), units = double(columns[c].neurons);
    // A block holds units × inputs weights, then one bias per unit. Sizes 2, 3, 1 give blocks of 9
    // and 4, so offsets 0 and 9 and a length of 13.
    total += units * in + units;
    // Stopping here also keeps the next offset within the vector, so its conversion to size_t is
    // in range.
    if (total > double(params.size())) return std::nullopt;
  }
  if (total != double(params.size())) return std::nullopt;
  return offsets;
}

void placeColumns(NetworkLayout& layout, const NetworkInputs& in) {
  const size_t n = in.sizes.size();
  // The columns share the width between the side margins: a width of 540 and three columns give a
  // step of 200 and x at 70, 270 and 470. A lone column stays at the left margin.
  const double step = n > 1 ? (layout.width - 2 * kSideMargin) / double(n - 1) : 0.0;
  for (size_t c = 0; c < n; ++c) {
    NetworkColumn col;
    col.size = in.sizes[c];
    col.neurons = neuronCount(col.size);
    col.groupSize = groupSizeFor(col.neurons);
    col.x = kSideMargin + double(c) * step;
    // Rounds up so that the neurons left over get a circle: 17 neurons in groups of 2 make 9
    // circles, the last with one neuron.
    const int64_t k = (col.neurons + col.groupSize - 1) / col.groupSize;
    // An empty column has no circles, and the 1 keeps the division valid.
    col.pitch = std::max(0.0, layout.height - kVerticalMargins) / double(std::max<int64_t>(k, 1));
    // A radius of 0.36 of the pitch leaves a gap between neighbours: a pitch of 30 gives 10.8. The
    // floor of 4 keeps crowded circles visible, and the cap of 15 stops a small layer's from
    // swelling.
    col.radius = std::max(4.0, std::min(15.0, 0.36 * col.pitch));
    for (int64_t i = 0; i < k; ++i) {
      NetworkCircle circle;
      circle.start = i * col.groupSize;
      circle.end = std::min(col.neurons, circle.start + col.groupSize);
      circle.y = kTop + col.pitch * (double(i) + 0.5);
      col.circles.push_back(circle);
    }
    layout.columns.push_back(std::move(col));
  }
}

void styleCircles(NetworkLayout& layout, const NetworkInputs& in) {
  const auto& sel = in.selection;
  for (size_t c = 0; c < layout.columns.size(); ++c) {
    NetworkColumn& col = layout.columns[c];
    const std::vector<double>* values = vectorFor(in.values, c, col.neurons);
    // The input column has no errors, so the list starts at the second column and is read one
    // place back.
    const std::vector<double>* errors = c > 0 ? vectorFor(in.errors, c - 1, col.neurons) : nullptr;
    const double scale = values ? largestMagnitude(*values) : 1.0;
    for (NetworkCircle& circle : col.circles) {
      // The square root lifts weak values so that they can still be told apart: a ratio of 0.04
      // becomes 0.2. The scale is the column's largest single value, so a group's mean may stay
      // below full.
      if (values) circle.activity = std::sqrt(ratio(meanOver(*values, circle.start, circle.end), scale));
      // The selection's outline takes precedence over the gradient's on the same circle.
      if (sel && sel->column == int(c) && contains(circle, sel->start)) {
        circle.outline = CircleOutline::Selected;
      } else if (errors) {
        const double e = meanOver(*errors, circle.start, circle.end);
        // A positive error means the value must go down.
        if (e > 0) circle.outline = CircleOutline::GradUp;
        if (e < 0) circle.outline = CircleOutline::GradDown;
      }
    }
  }
}

void decideNames(NetworkLayout& layout, const NetworkInputs& in) {
  // Names need one circle per neuron and exactly as many names as neurons; a partial list is not
  // shown. Rows closer than 12 pixels would make the names overlap, which does not matter for a
  // single circle.
  const auto fits = [](const NetworkColumn& col, const QStringList& names) {
    return col.groupSize == 1 && col.neurons > 0 && names.size() == col.neurons &&
           (col.circles.size() == 1 || col.pitch >= 12);
  };
  auto& cols = layout.columns;
  if (!cols.empty()) cols.front().showsNames = fits(cols.front(), in.inputNames);
  if (cols.size() > 1) cols.back().showsNames = fits(cols.back(), in.outputNames);
}

// Mean weight of every connection of the layer feeding column c.
void averageWeights(std::vector<NetworkConnection>& out, const NetworkColumn& from, const NetworkColumn& to,
                    const std::vector<double>& params, size_t offset) {
  // Weights are stored by target: the row of target j starts at j × inSize within the block and
  // has one weight per source. The biases after the rows are not read. Sums are gathered row by
  // row, so each row is walked once for all source groups.
  const size_t inSize = size_t(from.neurons);
  const size_t sources = from.circles.size();
  std::vector<double> sums(sources);
  for (size_t t = 0; t < to.circles.size(); ++t) {
    std::fill(sums.begin(), sums.end(), 0.0);
    const NetworkCircle& target = to.circles[t];
    for (int64_t j = target.start; j < target.end; ++j) {
      const double* row = params.data() + offset + size_t(j) * inSize;
      for (size_t s = 0; s < sources; ++s)
        for (int64_t i = from.circles[s].start; i < from.circles[s].end; ++i) sums[s] += row[i];
    }
    for (size_t s = 0; s < sources; ++s)
      out[t * sources + s].weight = sums[s] / double(target.count() * from.circles[s].count());
  }
}

void connect(NetworkLayout& layout, const NetworkInputs& in) {
  const auto& cols = layout.columns;
  const auto offsets = in.params ? blockOffsets(cols, *in.params) : std::nullopt;
  // When the parameters are absent or do not match the sizes, the lines are still laid out, and
  // this flag makes styleConnections draw them in a neutral style.
  layout.hasWeights = offsets.has_value();
  for (size_t c = 1; c < cols.size(); ++c) {
    const NetworkColumn& from = cols[c - 1];
    const NetworkColumn& to = cols[c];
    std::vector<NetworkConnection> block(to.circles.size() * from.circles.size());
    for (size_t t = 0; t < to.circles.size(); ++t)
      for (size_t s = 0; s < from.circles.size(); ++s) {
        NetworkConnection& k = block[t * from.circles.size() + s];
        k.column = int(c);
        k.source = int(s);
        k.target = int(t);
        // The line runs between the facing edges of the two circles, not between their centres.
        k.x1 = from.x + from.radius;
        k.y1 = from.circles[s].y;
        k.x2 = to.x - to.radius;
        k.y2 = to.circles[t].y;
      }
    if (offsets) averageWeights(block, from, to, *in.params, (*offsets)[c - 1]);
    layout.connections.insert(layout.connections.end(), block.begin(), block.end());
  }
}

void styleConnections(NetworkLayout& layout, const NetworkInputs& in) {
  // One scale serves all layers, so line widths can be compared across the whole network.
  double scale = kFloor;
  for (const NetworkConnection& k : layout.connections)
    if (std::isfinite(k.weight)) scale = std::max(scale, std::fabs(k.weight));
  const auto& sel = in.selection;
  for (NetworkConnection& k : layout.connections) {
    const NetworkCircle& source = layout.columns[size_t(k.column - 1)].circles[size_t(k.source)];
    const NetworkCircle& target = layout.columns[size_t(k.column)].circles[size_t(k.target)];
    const double t = layout.hasWeights ? ratio(k.weight, scale) : 0.25;
    k.strength = t;
    k.color = !layout.hasWeights ? ConnectionColor::Line
              : k.weight >= 0    ? ConnectionColor::Positive
                                 : ConnectionColor::Negative;
    bool related = false;
    if (sel) {
      // Lines into the selected circle and lines out of it both count as related.
      related = (sel->column == k.column && contains(target, sel->start)) ||
                (sel->column == k.column - 1 && contains(source, sel->start));
      // A negative input means that a neuron is selected rather than one of its connections.
      k.selected = sel->input >= 0 && sel->column == k.column && contains(target, sel->start) &&
                   contains(source, sel->input);
    }
    if (k.selected)
      k.opacity = 1;
    else if (sel)
      k.opacity = related ? 0.15 + 0.85 * t : 0.04 + 0.2 * t;
    else
      k.opacity = 0.08 + 0.8 * t;
    k.width = k.selected ? 3.5 : 0.4 + 3 * t;
  }
}

double distanceToSegment(double px, double py, const NetworkConnection& k) {
  const double dx = k.x2 - k.x1, dy = k.y2 - k.y1;
  const double length2 = dx * dx + dy * dy;
  double u = length2 > 0 ? ((px - k.x1) * dx + (py - k.y1) * dy) / length2 : 0.0;
  // Clamping keeps the nearest point on the segment, so a click beyond an end is measured to that
  // end. A segment of no length is measured as its start point.
  u = std::clamp(u, 0.0, 1.0);
  return std::hypot(px - (k.x1 + u * dx), py - (k.y1 + u * dy));
}

}  // namespace

int64_t neuronCount(double size) {
  // Bounded so that group arithmetic cannot overflow; such a layer is refused long before.
  if (!(size > 0)) return 0;
  return int64_t(std::llround(std::min(size, 1e12)));
}

int64_t groupSizeFor(int64_t neurons) {
  // 16 neurons stay single; 17 give groups of 2 and 30 give groups of 3, rounded up so that there
  // are at most 14 circles.
  return neurons <= kMaxSingles ? 1 : (neurons + kMaxCircles - 1) / kMaxCircles;
}

NetworkLayout layoutNetwork(const NetworkInputs& in, double width) {
  NetworkLayout layout;
  layout.width = width;
  layout.height = in.height;
  placeColumns(layout, in);
  styleCircles(layout, in);
  decideNames(layout, in);
  connect(layout, in);
  styleConnections(layout, in);
  return layout;
}

// Looks for the nearest circle in reach, and tries the connections only when there is none.
// Without that order a line ending at a circle could take the click meant for the neuron.
std::optional<NetworkSelection> selectionAt(const NetworkLayout& layout, double x, double y) {
  std::optional<NetworkSelection> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (size_t c = 0; c < layout.columns.size(); ++c) {
    const NetworkColumn& col = layout.columns[c];
    for (const NetworkCircle& circle : col.circles) {
      const double d = std::hypot(x - col.x, y - circle.y);
      if (d <= col.radius + kCircleSlack && d < bestDistance) {
        bestDistance = d;
        best = NetworkSelection{int(c), circle.start, circle.end, -1};
      }
    }
  }
  if (best) return best;
  for (const NetworkConnection& k : layout.connections) {
    const NetworkCircle& source = layout.columns[size_t(k.column - 1)].circles[size_t(k.source)];
    const NetworkCircle& target = layout.columns[size_t(k.column)].circles[size_t(k.target)];
    // A line that touches a group stands for a mean of several weights, so there is no single
    // input to select.
    if (source.count() != 1 || target.count() != 1) continue;
    const double d = distanceToSegment(x, y, k);
    if (d <= kConnectionSlack && d < bestDistance) {
      bestDistance = d;
      // A connection is selected as its target neuron plus the index of the input, the form
      // styleConnections checks.
      best = NetworkSelection{k.column, target.start, target.end, source.start};
    }
  }
  return best;
}

QString shortNetworkName(const QString& name) {
  // 11 characters pass unchanged; 12 become the first 10 and the ellipsis, so the result never
  // exceeds 11.
  return name.size() > 11 ? name.left(10) + QStringLiteral("…") : name;
}

}  // namespace kelvora
