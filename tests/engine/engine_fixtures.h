// Small encoded datasets and specs for the engine's tests.
#pragma once

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "engine/diagnostics.h"
#include "engine/encoded_data.h"
#include "engine/model_spec.h"
#include "engine/rng.h"

namespace kelvora::testing {

inline ModelSpec makeSpec(int inputSize, std::vector<std::pair<int, std::string>> layers, std::string loss) {
  ModelSpec spec;
  spec.inputSize = inputSize;
  int n = 0;
  for (auto& [units, activation] : layers) {
    std::string id = "l";
    // Ids count from 1 in layer order, l1, l2 and so on, and the diagnostics tests rely on these
    // exact names.
    id += std::to_string(++n);
    spec.layers.push_back(denseLayer(units, activation, id));
  }
  spec.loss = std::move(loss);
  return spec;
}

// Two Gaussian-ish clouds per class in `inputs` dimensions; the split gives the first
// `train` rows to training, the next `validation` to validation, the rest to test.
inline EncodedData classificationData(int rows, int inputs, int classes, int train, int validation,
                                      double seed = 5) {
  Rng rng(seed);
  EncodedData data;
  data.task = Task::classification;
  data.count = rows;
  data.inputSize = inputs;
  data.outputSize = classes;
  // The labels must exist before the loop appends through the arrow; regressionData leaves them
  // unset.
  data.labels.emplace();
  for (int r = 0; r < rows; ++r) {
    // Classes take turns row by row, so any run of consecutive rows is balanced to within one, and
    // so are the split parts.
    const int label = r % classes;
    // An input is centred on 1.5 when its index modulo the class count equals the label, otherwise
    // on 0. With 4 inputs and 3 classes, label 0 raises inputs 0 and 3.
    for (int i = 0; i < inputs; ++i)
      data.X.push_back(rng.normal() * 0.5 + (i % classes == label ? 1.5 : 0.0));
    for (int c = 0; c < classes; ++c) data.Y.push_back(c == label ? 1.0 : 0.0);
    data.labels->push_back(label);
  }
  for (int c = 0; c < classes; ++c) data.classes.push_back("classe " + std::to_string(c));
  for (int r = 0; r < rows; ++r) {
    // With 40 rows, train 30 and validation 5, rows 0 to 29 train, 30 to 34 validate and 35 to 39
    // test.
    auto& part = r < train                ? data.split.train
                 : r < train + validation ? data.split.validation
                                          : data.split.test;
    part.push_back(r);
  }
  return data;
}

inline EncodedData regressionData(int rows, int inputs, int train, int validation, double seed = 9) {
  Rng rng(seed);
  EncodedData data;
  data.task = Task::regression;
  data.count = rows;
  data.inputSize = inputs;
  data.outputSize = 1;
  for (int r = 0; r < rows; ++r) {
    double y = 0;
    for (int i = 0; i < inputs; ++i) {
      const double v = rng.normal();
      data.X.push_back(v);
      // The target is an exact linear function of the inputs, 0.3 v0 + 0.6 v1 + 0.9 v2 and so on,
      // with no noise added.
      y += v * (i + 1) * 0.3;
    }
    data.Y.push_back(y);
  }
  for (int r = 0; r < rows; ++r) {
    auto& part = r < train                ? data.split.train
                 : r < train + validation ? data.split.validation
                                          : data.split.test;
    part.push_back(r);
  }
  return data;
}

}  // namespace kelvora::testing
