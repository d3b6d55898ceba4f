// A neuron group of the network drawing, or one connection: what the learner clicked in the
// architecture, training or inspection view. The workspace keeps one, shared by those views.
#pragma once

#include <cstdint>

namespace kelvora {

// A group of neurons in a column of the drawing, [start, end) (column 0: the inputs, column
// c > 0: layer c - 1); for a connection, the target neuron and the neuron of the previous
// column it comes from (input -1 for a neuron or a group).
struct NetworkSelection {
  int column = 0;
  int64_t start = 0;
  int64_t end = 1;
  int64_t input = -1;

  bool operator==(const NetworkSelection&) const = default;
};

}  // namespace kelvora
