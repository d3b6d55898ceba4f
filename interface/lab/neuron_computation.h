// One neuron's computation written out from an inspection alone: the inputs it saw, its terms
// wᵢ·xᵢ, their sum and z, and the orderings the inspection page shows (terms by importance,
// the weights that moved most in an update, the inputs with the largest gradient). Plain
// numbers, no widget: the page only lays these out.
//
// The view recomputes z and a from the engine's weights only to show that it finds the same
// values as the engine; every number it displays otherwise is the engine's.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/thread/engine_messages.h"

namespace kelvora {

// Two numbers agree when |x − y| ≤ 1e-9 × max(1, |y|): absolute near zero, relative beyond.
bool valuesAgree(double x, double y);

// The inputs of layer `layer`: the example's input for layer 0, else the activations of the
// previous layer. Empty when the inspection has no such layer.
std::span<const double> layerInput(const Inspection& inspection, int layer);

// One term of the inspected neuron's weighted sum.
struct NeuronTerm {
  int input = 0;        // position of the input, from 0
  double x = 0;         // xᵢ
  double w = 0;         // wᵢ
  double product = 0;   // wᵢ·xᵢ
  double gradient = 0;  // dL/dwᵢ on this example: dz × xᵢ
};

struct NeuronSum {
  std::vector<NeuronTerm> terms;  // in input order
  double sum = 0;                 // S = Σ wᵢ·xᵢ, added in input order
  double bias = 0;                // b
  double z = 0;                   // S + b, the view's own z
  double engineZ = 0;             // the engine's z of that neuron
  double engineA = 0;             // the engine's a
  double dz = 0;                  // the engine's dL/dz
};

// The neuron the inspection answers for (its `layer` and `neuron`), recomputed from its
// weights and inputs. None when the inspection's vectors do not fit together (a weight count
// other than the layer's input count, a neuron beyond the layer).
std::optional<NeuronSum> neuronSum(const Inspection& inspection);

// Terms by |wᵢ·xᵢ|, largest first; equal magnitudes keep input order.
std::vector<NeuronTerm> termsByImportance(std::vector<NeuronTerm> terms);

// Positions of the `count` weights of an update that moved most (|after − before|), largest
// first; equal moves keep input order.
std::vector<int> largestMoves(const UpdateRecord& update, std::size_t count = 10);

// Positions of the `count` inputs with the largest |dL/dx|, largest first; ties keep order.
std::vector<int> mostInfluential(const std::vector<double>& inputGradient, std::size_t count = 10);

// The names of the `count` inputs of layer `layer`: the data's input names for layer 0,
// otherwise "neurone {i} de la couche {layer}" (the previous layer numbered from 1). A missing
// or empty name falls back to "entrée {i}".
QStringList layerInputNames(const std::vector<std::string>& dataInputNames, int layer, int count);

// The example at `position` of a part's rows, clamped to the last one; -1 for an empty part.
int32_t exampleRowAt(const std::vector<int32_t>& rows, int position);

}  // namespace kelvora
