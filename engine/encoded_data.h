// The numeric dataset the engine trains on, as the encoding builder produces it: flat
// row-major matrices of doubles, the class of each example, and the division of the
// examples into training, validation and test parts. Standard types only, so that the engine
// below the encoding layer can hold it; texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/task.h"

namespace kelvora {

// The steps of a regression target the engine can undo, named as the encoding's steps.
enum class TargetStepType { standardize, minmax, log1p };

inline constexpr std::array<TargetStepType, 3> kTargetStepTypes{
    TargetStepType::standardize, TargetStepType::minmax, TargetStepType::log1p};

constexpr std::string_view targetStepTypeName(TargetStepType type) {
  switch (type) {
    case TargetStepType::standardize:
      return "standardize";
    case TargetStepType::minmax:
      return "minmax";
    case TargetStepType::log1p:
      return "log1p";
  }
  return {};
}

constexpr std::optional<TargetStepType> parseTargetStepType(std::string_view text) {
  for (const TargetStepType type : kTargetStepTypes)
    if (targetStepTypeName(type) == text) return type;
  return std::nullopt;
}

// One invertible step of a regression target: { standardize, mean, std },
// { minmax, min, max } or { log1p }.
struct TargetStep {
  TargetStepType type = TargetStepType::standardize;
  double mean = 0;
  double std = 1;
  double min = 0;
  double max = 1;

  bool operator==(const TargetStep&) const = default;
};

struct EncodedSplit {
  std::vector<int32_t> train;  // example indices, ascending
  std::vector<int32_t> validation;
  std::vector<int32_t> test;

  bool operator==(const EncodedSplit&) const = default;
};

struct EncodedData {
  Task task = Task::classification;
  int count = 0;                               // N examples
  int inputSize = 0;                           // D numbers per example
  int outputSize = 0;                          // K numbers per target
  std::vector<double> X;                       // N x D
  std::vector<double> Y;                       // N x K: one-hot class, encoded target values, or a copy of X
  std::optional<std::vector<int32_t>> labels;  // classification: class index per example
  std::vector<std::string> classes;            // classification: class names, sorted
  EncodedSplit split;
  std::optional<std::vector<std::vector<TargetStep>>> targetSteps;  // regression: K lists
  std::vector<std::string> inputNames;                              // D names
  std::vector<std::string> outputNames;                             // K names

  std::span<const double> inputRow(size_t i) const {
    return {X.data() + i * size_t(inputSize), size_t(inputSize)};
  }
  std::span<const double> targetRow(size_t i) const {
    return {Y.data() + i * size_t(outputSize), size_t(outputSize)};
  }

  bool operator==(const EncodedData&) const = default;
};

}  // namespace kelvora
