/*
 * Turns a model's dropout layers into stages and runs them in both directions of training. After
 * build, draw is called once per example; apply and applyToGradient then share its masks and
 * factors, so the gradient matches the forward pass. While drawn_ is false, both leave their
 * values untouched.
 */
#include "engine/dropout.h"

#include <cmath>

#include "engine/engine_text.h"

namespace kelvora {

// NaN fails both comparisons, so a missing rate is refused too.
bool validDropoutRate(double rate) { return rate >= 0 && rate <= kMaxDropoutRate; }

std::string dropoutRateProblem(double rate) {
  // A rate that is not a number (absent, or written as text) reads as NaN.
  const std::string value = std::isnan(rate) ? std::string("manquant") : plainNumber(rate);
  return "taux de dropout " + value + " : il faut un taux entre 0 et 0,9";
}

void Dropout::build(const ModelSpec& spec, const std::vector<int>& widths) {
  stages_.clear();
  size_t dense = 0;
  for (const LayerSpec& layer : spec.layers) {
    if (layer.kind == "dense") {
      ++dense;
      continue;
    }
    // Dropout after the last dense layer gets no stage; the test also keeps widths[dense] in
    // bounds.
    if (layer.kind != "dropout" || dense >= widths.size()) continue;
    DropoutStage& stage = stages_.emplace_back();
    stage.layer = dense;
    stage.rate = layer.rate;
    // Finite only for a rate below 1; 0.75 gives 4.
    stage.scale = 1.0 / (1.0 - layer.rate);
    stage.kept.assign(size_t(widths[dense]), 1);
    stage.out.assign(size_t(widths[dense]), 0.0);
  }
  drawn_ = false;
}

void Dropout::reseed(double seed) {
  // Its own stream: the weights and the example order come from generators seeded otherwise.
  rng_ = Rng(double(seedToState(seed) ^ 0xD0D0u));
  drawn_ = false;
}

void Dropout::draw() {
  for (DropoutStage& stage : stages_) {
    if (stage.rate == 0) continue;  // kept as they are: nothing drawn
    for (uint8_t& keep : stage.kept) keep = rng_.next() >= stage.rate ? 1 : 0;
  }
  drawn_ = !stages_.empty();
}

std::span<const double> Dropout::apply(size_t layer, std::span<const double> input) {
  if (!drawn_) return input;
  std::span<const double> x = input;
  for (DropoutStage& stage : stages_) {
    if (stage.layer != layer || stage.rate == 0) continue;
    for (size_t i = 0; i < stage.out.size(); ++i) stage.out[i] = stage.kept[i] ? x[i] * stage.scale : 0.0;
    // A later stage masks this result: a unit kept by two stages at 0.5 is multiplied by 4. The
    // returned view points into out, which the next apply for this layer overwrites.
    x = stage.out;
  }
  return x;
}

void Dropout::applyToGradient(size_t layer, std::span<double> gradient) const {
  if (!drawn_) return;
  for (size_t s = stages_.size(); s-- > 0;) {
    const DropoutStage& stage = stages_[s];
    if (stage.layer != layer || stage.rate == 0) continue;
    for (size_t i = 0; i < gradient.size(); ++i)
      gradient[i] = stage.kept[i] ? gradient[i] * stage.scale : 0.0;
  }
}

std::vector<uint8_t> Dropout::switchedOff(size_t layer, size_t width) const {
  std::vector<uint8_t> off;
  if (!drawn_) return off;
  for (const DropoutStage& stage : stages_) {
    if (stage.layer != layer || stage.rate == 0) continue;
    // For a second stage the size is already right, so earlier marks stay and the masks add up.
    off.resize(width, 0);
    for (size_t i = 0; i < width && i < stage.kept.size(); ++i)
      if (!stage.kept[i]) off[i] = 1;
  }
  return off;
}

}  // namespace kelvora
