// The three training cases of the benchmarks, shaped like the guided examples: a) two
// measures, three fruits (2-8-3, SGD); b) 8 x 8 digits with three extra features (67-55-28-10,
// Adam, batch 32); c) an autoencoder of the digits (64-32-2-32-64, Adam).
#pragma once

#include <string>
#include <vector>

#include "engine/encoded_data.h"
#include "engine/network.h"
#include "engine/trainer.h"

namespace kelvora::bench {

struct TrainCase {
  std::string name;
  ModelSpec spec;
  TrainingSettings config;
  EncodedData data;
};

// The three cases, generated from one seed, each split 70/15/15.
std::vector<TrainCase> makeCases();
// Two large networks on generated 20 x 20 images of ten classes, Adam, batch 32:
// d) 400-256-128-10 and e) 400-1024-1024-10 (1.46 million parameters).
std::vector<TrainCase> makeLargeCases();
// The multiply-adds of a case's training counted as two operations each: forward and
// backward passes of every training row, the forward passes of the epoch-end evaluations.
double trainingFlops(const TrainCase& c);

struct OurRun {
  double examplesPerSecond = 0;
  double lastValMetric = 0;
};

// One training of the case from fresh weights to the end, on this thread, timed from the first
// batch to the last epoch-end evaluation.
OurRun trainOurs(const TrainCase& c);

}  // namespace kelvora::bench
