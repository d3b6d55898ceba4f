// Where the network drawing puts its circles and connections, and how it styles them, as
// plain numbers: computed without painting so that grouping, weights, selection and hit
// testing can be checked on their own. NetworkView paints exactly what this describes.
//
// Columns are numbered from 0 (the inputs); column c > 0 is layer c - 1 of the model. A
// column of more than 16 neurons is drawn in groups of consecutive neurons, at most 14
// circles, so the work stays bounded however wide the layers are.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/shell/workspace/network_selection.h"

namespace kelvora {

// Everything the drawing shows. Vectors that do not match the sizes (a parameter vector of
// another length, a column vector of another size) are drawn as if absent.
struct NetworkInputs {
  std::vector<double> sizes;                               // the input size, then each layer's units
  std::vector<std::string> activations;                    // one name per layer
  std::optional<std::vector<double>> params;               // flat parameter vector
  std::optional<std::vector<std::vector<double>>> values;  // per column
  std::optional<std::vector<std::vector<double>>> errors;  // per layer (dz)
  std::optional<NetworkSelection> selection;
  int height = 380;
  QStringList inputNames;
  QStringList outputNames;
  std::optional<int> highlightLayer;  // a column
};

enum class ConnectionColor { Positive, Negative, Line };
enum class CircleOutline { Line, Selected, GradUp, GradDown };

struct NetworkCircle {
  int64_t start = 0;  // first neuron of the group
  int64_t end = 0;    // one past its last neuron
  double y = 0;
  double activity = 0;  // opacity of the activation fill; 0 without values
  CircleOutline outline = CircleOutline::Line;

  int64_t count() const { return end - start; }
};

struct NetworkColumn {
  double size = 0;  // as given, for the caption (a document may hold 2.5 or 2000)
  int64_t neurons = 0;
  int64_t groupSize = 1;  // 1: drawn neuron by neuron
  double x = 0;
  double pitch = 0;
  double radius = 0;
  std::vector<NetworkCircle> circles;
  bool showsNames = false;  // input names (column 0) or output names (last column) are drawn
};

struct NetworkConnection {
  int column = 0;       // target column; the source is column - 1
  int source = 0;       // circle index in the source column
  int target = 0;       // circle index in the target column
  double weight = 0;    // mean of the weights the connection stands for
  double strength = 0;  // 0 to 1
  ConnectionColor color = ConnectionColor::Line;
  double opacity = 0;
  double width = 0;
  bool selected = false;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // from the source's right edge to the target's left edge
};

struct NetworkLayout {
  double width = 0;
  double height = 0;
  bool hasWeights = false;  // the parameter vector matched the sizes
  std::vector<NetworkColumn> columns;
  std::vector<NetworkConnection> connections;  // column by column, target by target
};

// Neurons of a column as drawn: the size rounded, never negative.
int64_t neuronCount(double size);
// 1 up to 16 neurons, else ceil(n / 14).
int64_t groupSizeFor(int64_t neurons);

NetworkLayout layoutNetwork(const NetworkInputs& in, double width);

// What a click at (x, y) selects: a circle within its radius + 4, else the nearest connection
// between two single neurons within 5 pixels; nothing otherwise.
std::optional<NetworkSelection> selectionAt(const NetworkLayout& layout, double x, double y);

// A name of more than 11 characters becomes its first 10 and "…".
QString shortNetworkName(const QString& name);

}  // namespace kelvora
