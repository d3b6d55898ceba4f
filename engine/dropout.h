// Inverted dropout: while training, each unit of a layer's input is switched off with the
// probability `rate`, and the units kept are multiplied by 1 / (1 - rate) so that the next
// layer receives, on average, what it receives without dropout. Evaluation, prediction,
// inspection and the recorded checks never switch anything off.
//
// A dropout layer of the ModelSpec has no parameters and keeps the size of what precedes it;
// the network keeps it as a stage in front of the dense layer that follows it (stage `layer`
// masks that dense layer's input: the data row for layer 0, the previous layer's a
// otherwise). Several dropout layers in a row are several stages in front of one layer.
//
// The masks come from the network's own generator, which the trainer seeds from the training
// seed, one example at a time: for each stage in order, for each unit in order, one draw of
// Rng::next (integer arithmetic only), the unit kept when the draw is at least the rate. A
// rate of 0 draws nothing and changes nothing, so such a layer gives the bits of no layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/model_spec.h"
#include "engine/rng.h"

namespace kelvora {

// The largest rate a dropout layer may have; at 1 nothing would reach the next layer.
inline constexpr double kMaxDropoutRate = 0.9;

// True for a rate a dropout layer may have: a number from 0 to 0.9.
bool validDropoutRate(double rate);
// "taux de dropout {rate} : il faut un taux entre 0 et 0,9" (the rate in French digits, or
// "manquant" for no number), for the messages that refuse a bad rate.
std::string dropoutRateProblem(double rate);

struct DropoutStage {
  size_t layer = 0;  // the dense layer whose input this stage masks
  double rate = 0;
  double scale = 1;           // 1 / (1 - rate), the factor of a unit kept
  std::vector<uint8_t> kept;  // this example's mask: 1 kept, 0 switched off
  std::vector<double> out;    // the masked input
};

class Dropout {
 public:
  Dropout() : rng_(0) {}

  // One stage per dropout layer of the model; `widths` holds, per dense layer, its input size.
  void build(const ModelSpec& spec, const std::vector<int>& widths);
  bool empty() const { return stages_.empty(); }
  const std::vector<DropoutStage>& stages() const { return stages_; }

  // Seeds the generator the masks come from and forgets the current masks.
  void reseed(double seed);
  // Draws the masks of one example; from then on apply and applyToGradient use them.
  void draw();
  // Forgets the masks: apply and applyToGradient change nothing until the next draw.
  void clear() { drawn_ = false; }
  bool drawn() const { return drawn_; }

  // The input of dense layer `layer` after its stages: `input` itself without stage or mask.
  std::span<const double> apply(size_t layer, std::span<const double> input);
  // dL/d(input before the stages) from dL/d(input after them), in place.
  void applyToGradient(size_t layer, std::span<double> gradient) const;
  // Per unit of the input of dense layer `layer`, 1 when this example's masks switched it
  // off; empty without stage or mask.
  std::vector<uint8_t> switchedOff(size_t layer, size_t width) const;

 private:
  std::vector<DropoutStage> stages_;
  Rng rng_;
  bool drawn_ = false;
};

}  // namespace kelvora
