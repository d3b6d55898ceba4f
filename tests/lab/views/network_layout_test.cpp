/*
 * Checks the geometry and styling of the network drawing as plain data, before any painting. A
 * description of the network goes into layoutNetwork, which returns columns of circles and the
 * connections between them; selectionAt then turns a position in that layout back into a neuron, a
 * group or a connection. Most tests build a tiny network, change one input such as weights, values
 * or selection, and compare the result with numbers worked out by hand. Connections refer to
 * circles, while selections refer to neurons, and the two differ once a column is grouped.
 */
#include "interface/lab/views/network_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "qt_printers.h"

using namespace kelvora;

namespace {

// Gives one activation to each column after the first. The test for an empty list is needed
// because size() - 1 would wrap round to a huge unsigned number, and the activations are counted
// before sizes is moved away.
NetworkInputs network(std::vector<double> sizes, int height = 380) {
  NetworkInputs in;
  in.activations.assign(sizes.size() > 0 ? sizes.size() - 1 : 0, "relu");
  in.sizes = std::move(sizes);
  in.height = height;
  return in;
}

// column is the one the connection enters, so 1 means from the inputs to the first layer; source
// and target are circle indexes. The reference points into l, which must outlive it. A miss
// throws, which fails the test at once.
const NetworkConnection& connection(const NetworkLayout& l, int column, int source, int target) {
  for (const NetworkConnection& k : l.connections)
    if (k.column == column && k.source == source && k.target == target) return k;
  throw std::runtime_error("no such connection");
}

// 2 inputs, 2 outputs. Layer weights, row j = target: [0.5, -1], [0.25, 0]; large biases that
// must not weigh in the scale.
NetworkInputs twoByTwo() {
  // If the biases of 9 counted, the strength of the weight -1 would drop from 1 to 1/9.
  NetworkInputs in = network({2, 2});
  in.params = std::vector<double>{0.5, -1, 0.25, 0, 9, 9};
  return in;
}

}  // namespace

TEST(NetworkLayout, WideColumnsAreDrawnInGroupsOfAtMostFourteenCircles) {
  struct Case {
    double size;
    size_t circles;
    int64_t groupSize;
    int64_t lastCount;
  };
  // Up to 16 neurons are drawn singly. Beyond that the group size is the count divided by 14,
  // rounded up: 100 gives groups of 8, so 12 full ones and a last one of 4, and 2000 gives 13
  // groups of 143 and one of 141.
  for (const Case& c : {Case{16, 16, 1, 1}, Case{17, 9, 2, 1}, Case{100, 13, 8, 4}, Case{14, 14, 1, 1},
                        Case{2000, 14, 143, 141}, Case{1, 1, 1, 1}}) {
    SCOPED_TRACE(c.size);
    const NetworkLayout l = layoutNetwork(network({c.size, 1}), 640);
    const NetworkColumn& col = l.columns[0];
    ASSERT_EQ(col.circles.size(), c.circles);
    EXPECT_EQ(col.groupSize, c.groupSize);
    EXPECT_EQ(col.circles.back().count(), c.lastCount);
    EXPECT_EQ(col.circles.back().end, int64_t(c.size));
    // Groups are half-open ranges that follow on without gap or overlap, so each neuron belongs to
    // one circle.
    for (size_t i = 1; i < col.circles.size(); ++i) EXPECT_EQ(col.circles[i].start, col.circles[i - 1].end);
  }
  EXPECT_TRUE(layoutNetwork(network({0, 1}), 640).columns[0].circles.empty());
}

TEST(NetworkLayout, ColumnsSpreadAcrossTheWidthAndCirclesDownTheHeight) {
  const NetworkLayout l = layoutNetwork(network({2, 3, 1}, 380), 640);
  ASSERT_EQ(l.columns.size(), 3u);
  // 70 px are kept free at both sides, and the remaining 500 are split into two gaps of 250.
  EXPECT_DOUBLE_EQ(l.columns[0].x, 70);
  EXPECT_DOUBLE_EQ(l.columns[1].x, 320);
  EXPECT_DOUBLE_EQ(l.columns[2].x, 570);
  const NetworkColumn& middle = l.columns[1];
  // 64 px of the height are margin, 34 of them above. Each circle sits in the middle of its share:
  // a pitch of about 105.3 puts the third one at about 297.3.
  const double pitch = (380.0 - 64) / 3;
  EXPECT_DOUBLE_EQ(middle.pitch, pitch);
  EXPECT_DOUBLE_EQ(middle.circles[2].y, 34 + pitch * 2.5);
  EXPECT_DOUBLE_EQ(middle.radius, 15);  // 0.36 x pitch is more than the largest radius
  const NetworkLayout tall = layoutNetwork(network({16, 1}, 200), 640);
  EXPECT_DOUBLE_EQ(tall.columns[0].radius, 4);  // 0.36 x 8.5 is less than the smallest
  // A lone column has no gap to spread over and stays at the left margin.
  EXPECT_DOUBLE_EQ(layoutNetwork(network({3}), 640).columns[0].x, 70);
  // Connections join the facing edges of their circles.
  const NetworkConnection& k = connection(l, 1, 0, 2);
  EXPECT_DOUBLE_EQ(k.x1, 70 + l.columns[0].radius);
  EXPECT_DOUBLE_EQ(k.x2, 320 - middle.radius);
  EXPECT_DOUBLE_EQ(k.y1, l.columns[0].circles[0].y);
  EXPECT_DOUBLE_EQ(k.y2, middle.circles[2].y);
}

TEST(NetworkLayout, WeightsGiveColourStrengthOpacityAndWidth) {
  const NetworkLayout l = layoutNetwork(twoByTwo(), 640);
  ASSERT_TRUE(l.hasWeights);
  struct Case {
    int source, target;
    double weight;
    ConnectionColor color;
    double strength;
  };
  // Strength is the absolute weight divided by the largest one, here 1. The weight -1 therefore
  // reaches opacity 0.88 and width 3.4, while a weight of 0 counts as positive and keeps a faint,
  // thin line.
  for (const Case& c :
       {Case{0, 0, 0.5, ConnectionColor::Positive, 0.5}, Case{1, 0, -1, ConnectionColor::Negative, 1},
        Case{0, 1, 0.25, ConnectionColor::Positive, 0.25}, Case{1, 1, 0, ConnectionColor::Positive, 0}}) {
    SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target);
    const NetworkConnection& k = connection(l, 1, c.source, c.target);
    EXPECT_DOUBLE_EQ(k.weight, c.weight);
    EXPECT_EQ(k.color, c.color);
    EXPECT_DOUBLE_EQ(k.strength, c.strength);
    EXPECT_DOUBLE_EQ(k.opacity, 0.08 + 0.8 * c.strength);
    EXPECT_DOUBLE_EQ(k.width, 0.4 + 3 * c.strength);
    EXPECT_FALSE(k.selected);
  }
}

TEST(NetworkLayout, GroupConnectionsAverageTheWeightsTheyStandFor) {
  // 17 inputs in groups of two (the last alone) feeding 2 outputs; weight (j, i) = j x 100 + i.
  NetworkInputs in = network({17, 2});
  std::vector<double> params;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 17; ++i) params.push_back(j * 100 + i);
  params.push_back(0);
  params.push_back(0);
  in.params = params;
  const NetworkLayout l = layoutNetwork(in, 640);
  ASSERT_TRUE(l.hasWeights);
  // The mean of 0 and 1. Circle 3 below stands for inputs 6 and 7, so its weight to output 1 is
  // (106 + 107) / 2.
  EXPECT_DOUBLE_EQ(connection(l, 1, 0, 0).weight, 0.5);    // inputs 0 and 1
  EXPECT_DOUBLE_EQ(connection(l, 1, 3, 1).weight, 106.5);  // inputs 6 and 7 to output 1
  EXPECT_DOUBLE_EQ(connection(l, 1, 8, 1).weight, 116);    // input 16 alone
  EXPECT_DOUBLE_EQ(connection(l, 1, 8, 1).strength, 1);
  // The scale is 116, the strongest connection in the layout, so this one is barely visible.
  EXPECT_DOUBLE_EQ(connection(l, 1, 0, 0).strength, 0.5 / 116);
}

TEST(NetworkLayout, WithoutMatchingWeightsEveryConnectionIsNeutral) {
  // Two inputs and two outputs need 4 weights and 2 biases. No parameters, one too few and one too
  // many are treated alike: the weights are ignored as a whole and not partly used.
  for (const auto& params : {std::optional<std::vector<double>>{}, std::optional(std::vector<double>(5, 1.0)),
                             std::optional(std::vector<double>(7, 1.0))}) {
    NetworkInputs in = twoByTwo();
    in.params = params;
    const NetworkLayout l = layoutNetwork(in, 640);
    EXPECT_FALSE(l.hasWeights);
    ASSERT_EQ(l.connections.size(), 4u);
    for (const NetworkConnection& k : l.connections) {
      EXPECT_EQ(k.color, ConnectionColor::Line);
      EXPECT_DOUBLE_EQ(k.strength, 0.25);
      EXPECT_DOUBLE_EQ(k.opacity, 0.08 + 0.8 * 0.25);
      EXPECT_DOUBLE_EQ(k.width, 0.4 + 3 * 0.25);
    }
  }
}

TEST(NetworkLayout, SelectionDimsUnrelatedConnectionsAndMarksTheSelectedOne) {
  struct Case {
    const char* name;
    NetworkSelection selection;
    std::vector<bool> related;  // per connection (source, target): (0,0) (1,0) (0,1) (1,1)
    int selected;               // index of the selected connection, -1 for none
  };
  const std::pair<int, int> order[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  // A selection holds the column, the first neuron, the one past the last, and a source neuron or
  // -1. An output neuron relates to what enters it and an input neuron to what leaves it.
  // Selecting the connection 1 -> 0 keeps the other connection into output 0 related too.
  for (const Case& c : {Case{"output neuron", {1, 0, 1, -1}, {true, true, false, false}, -1},
                        Case{"input neuron", {0, 1, 2, -1}, {false, true, false, true}, -1},
                        Case{"connection", {1, 0, 1, 1}, {true, true, false, false}, 1}}) {
    SCOPED_TRACE(c.name);
    NetworkInputs in = twoByTwo();
    in.selection = c.selection;
    const NetworkLayout l = layoutNetwork(in, 640);
    for (int i = 0; i < 4; ++i) {
      const NetworkConnection& k = connection(l, 1, order[i].first, order[i].second);
      const double t = k.strength;
      EXPECT_EQ(k.selected, i == c.selected) << i;
      if (i == c.selected) {
        EXPECT_DOUBLE_EQ(k.opacity, 1);
        EXPECT_DOUBLE_EQ(k.width, 3.5);
      } else {
        // With output 0 selected, the related weight 0.5 gets 0.15 + 0.425 = 0.575, up from 0.48
        // without a selection, and the unrelated 0.25 sinks to 0.09. The width still shows the
        // weight in both cases.
        EXPECT_DOUBLE_EQ(k.opacity, c.related[size_t(i)] ? 0.15 + 0.85 * t : 0.04 + 0.2 * t) << i;
        EXPECT_DOUBLE_EQ(k.width, 0.4 + 3 * t);
      }
    }
  }
}

TEST(NetworkLayout, CirclesShowActivationsErrorsAndTheSelectedGroup) {
  NetworkInputs in = network({3, 3});
  in.values = std::vector<std::vector<double>>{{0, -0.25, 1}, {2, -4, 0}};
  // There is one error vector because the inputs have no errors; the first vector belongs to
  // column 1.
  in.errors = std::vector<std::vector<double>>{{0.5, -0.1, 0}};
  in.selection = NetworkSelection{1, 2, 3, -1};
  const NetworkLayout l = layoutNetwork(in, 640);
  const auto& inputs = l.columns[0].circles;
  EXPECT_DOUBLE_EQ(inputs[0].activity, 0);
  // Activity is the square root of the absolute value over the largest in the same column, which
  // lifts small values: -0.25 against 1 gives 0.5. In the outputs 2 is measured against 4.
  EXPECT_DOUBLE_EQ(inputs[1].activity, std::sqrt(0.25));
  EXPECT_DOUBLE_EQ(inputs[2].activity, 1);
  const auto& outputs = l.columns[1].circles;
  EXPECT_DOUBLE_EQ(outputs[0].activity, std::sqrt(0.5));
  EXPECT_EQ(outputs[0].outline, CircleOutline::GradUp);  // positive error: the value must go down
  EXPECT_EQ(outputs[1].outline, CircleOutline::GradDown);
  EXPECT_EQ(outputs[2].outline, CircleOutline::Selected);
  for (const NetworkCircle& c : inputs) EXPECT_EQ(c.outline, CircleOutline::Line);

  // A vector of the wrong size is left out rather than read past its end.
  in.values = std::vector<std::vector<double>>{{1}, {1, 1, 1}};
  // Two errors for three neurons, so the vector is dropped and output 0 goes back to a plain
  // outline. The values are judged column by column: the input vector is too short, but the output
  // vector still counts.
  in.errors = std::vector<std::vector<double>>{{1, 1}};
  const NetworkLayout partial = layoutNetwork(in, 640);
  EXPECT_DOUBLE_EQ(partial.columns[0].circles[0].activity, 0);
  EXPECT_DOUBLE_EQ(partial.columns[1].circles[0].activity, 1);
  EXPECT_EQ(partial.columns[1].circles[0].outline, CircleOutline::Line);
}

TEST(NetworkLayout, NamesAreDrawnOnlyForSingleNeuronsWithRoom) {
  const auto names = [](int n) {
    QStringList l;
    for (int i = 0; i < n; ++i) l << QStringLiteral("n%1").arg(i);
    return l;
  };
  struct Case {
    const char* name;
    std::vector<double> sizes;
    int height;
    int inputNames, outputNames;
    bool inputs, outputs;
  };
  // Ten outputs have a pitch of 31.6 px at height 380 but 9.6 at 160, too little for text, while
  // four inputs still have 24 there. A single circle has no neighbour to collide with, even at a
  // pitch of 6. A list of the wrong length is not drawn at all, and 20 inputs become pairs that no
  // single name fits.
  for (const Case& c : {Case{"roomy", {4, 10}, 380, 4, 10, true, true},
                        Case{"ten classes too close", {4, 10}, 160, 4, 10, true, false},
                        Case{"one circle is enough", {1, 1}, 70, 1, 1, true, true},
                        Case{"wrong count", {4, 10}, 380, 3, 11, false, false},
                        Case{"grouped", {20, 2}, 380, 20, 2, false, true}}) {
    SCOPED_TRACE(c.name);
    NetworkInputs in = network(c.sizes, c.height);
    in.inputNames = names(c.inputNames);
    in.outputNames = names(c.outputNames);
    const NetworkLayout l = layoutNetwork(in, 640);
    EXPECT_EQ(l.columns.front().showsNames, c.inputs);
    EXPECT_EQ(l.columns.back().showsNames, c.outputs);
  }
  // Eleven characters fit unchanged. A longer name keeps its first ten and ends in an ellipsis, so
  // it takes eleven as well.
  EXPECT_EQ(shortNetworkName(QStringLiteral("longueur_du")), QStringLiteral("longueur_du"));
  EXPECT_EQ(shortNetworkName(QStringLiteral("longueur_du_bec")), QStringLiteral("longueur_d…"));
}

TEST(NetworkLayout, ClicksSelectCirclesGroupsAndSingleConnections) {
  // The 17 hidden neurons become eight pairs and one last single, so circle 3 stands for neurons 6
  // and 7 and circle 8 for neuron 16.
  const NetworkLayout l = layoutNetwork(network({2, 17, 1}), 640);
  const NetworkColumn& inputs = l.columns[0];
  const NetworkColumn& hidden = l.columns[1];
  // Within radius + 4 of a circle.
  EXPECT_EQ(selectionAt(l, inputs.x + inputs.radius + 3.5, inputs.circles[1].y),
            (NetworkSelection{0, 1, 2, -1}));
  // A group selects all its neurons.
  EXPECT_EQ(selectionAt(l, hidden.x, hidden.circles[3].y), (NetworkSelection{1, 6, 8, -1}));
  // Between two groups (or a group and a neuron) a connection selects nothing...
  const NetworkConnection& grouped = connection(l, 2, 3, 0);
  // This line stands for the average of two weights, so there is no single source neuron to
  // report.
  EXPECT_FALSE(selectionAt(l, (grouped.x1 + grouped.x2) / 2, (grouped.y1 + grouped.y2) / 2));
  // ...but the last group of the hidden column is a single neuron, neuron 16.
  const NetworkConnection& single = connection(l, 2, 8, 0);
  // The click is 4 px below the line, so it also checks the tolerance. Circle 8 is the lowest of
  // its column, which keeps the other connections to this output above the click.
  EXPECT_EQ(selectionAt(l, (single.x1 + single.x2) / 2, (single.y1 + single.y2) / 2 + 4),
            (NetworkSelection{2, 0, 1, 16}));
  // Empty space.
  EXPECT_FALSE(selectionAt(l, 5, 5));

  const NetworkLayout small = layoutNetwork(network({2, 2}), 640);
  // The connections 1 -> 0 and 0 -> 1 cross exactly at this midpoint, so the expected value also
  // settles which of the two wins there.
  const NetworkConnection& k = connection(small, 1, 1, 0);
  EXPECT_EQ(selectionAt(small, (k.x1 + k.x2) / 2, (k.y1 + k.y2) / 2), (NetworkSelection{1, 0, 1, 1}));
}
