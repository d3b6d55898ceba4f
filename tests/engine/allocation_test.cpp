// The passes that run for every example allocate nothing. This binary replaces the global
// operator new to count allocations while a flag is up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/network.h"
#include "engine/trainer.h"
#include "engine_fixtures.h"

namespace {
// Both counters are constant-initialised, so an allocation made while other globals are being
// constructed already finds the flag down.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  // malloc(0) may return null, which the next line would report as exhaustion, so an empty request
  // asks for one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Going through the scalar form counts an array allocation once, by the same rule.
void* operator new[](std::size_t size) { return operator new(size); }
// Memory comes from malloc above, so each replaced delete form has to hand it back to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kelvora {
namespace {

using testing::makeSpec;

template <typename F>
long allocationsDuring(F&& f) {
  // The count restarts for each call and the flag covers only f, which keeps the allocations of
  // the assertion macros around it out of the result.
  allocations = 0;
  counting = true;
  f();
  counting = false;
  return allocations;
}

TEST(Allocation, ForwardLossBackwardAndZeroGradAllocateNothing) {
  for (const char* loss : {"crossEntropy", "mse", "mae"}) {
    Rng rng(4);
    Network network = Network::create(makeSpec(5, {{7, "relu"}, {6, "tanh"}, {3, "softmax"}}, loss), rng);
    const std::vector<double> input{0.1, -0.2, 0.3, 0.9, -1}, target{0, 0, 1};
    network.forward(input);  // any lazy first-time work happens before counting
    EXPECT_EQ(allocationsDuring([&] {
                for (int k = 0; k < 10; ++k) {
                  network.forward(input);
                  // Writing to a volatile keeps the loss value in use, so the computation cannot
                  // be dropped as dead code.
                  volatile double l = network.loss(target);
                  (void)l;
                  network.outputGradient(target);
                  // The index is unsigned, so it is tested before being decremented: three layers
                  // give 2, 1, 0 and the loop ends there.
                  for (size_t layer = network.layers.size(); layer-- > 0;) network.backwardLayer(layer, true);
                  network.backward(target);
                  network.zeroGrad();
                }
              }),
              0)
        << loss;
  }
}

TEST(Allocation, TrainingPhasesOtherThanTheUpdateAllocateNothing) {
  const EncodedData data = testing::classificationData(40, 4, 3, 30, 5);
  Rng rng(42);
  Network network = Network::create(makeSpec(4, {{8, "relu"}, {3, "softmax"}}, "crossEntropy"), rng);
  TrainingSettings config;
  config.batchSize = 10;
  Trainer trainer(network, data, config);
  trainer.trainBatch();  // the first update has allocated its records
  long phases = 0;
  // Steps through the second batch one phase at a time and stops when the update comes next, so
  // the update itself is not measured.
  while (trainer.phase.kind != PhaseKind::update) {
    EXPECT_EQ(allocationsDuring([&] { trainer.step(); }), 0) << phaseKindName(trainer.phase.kind);
    ++phases;
  }
  EXPECT_EQ(phases, 10 * 6);  // select, forward 0 and 1, loss, backward 1 and 0
}

}  // namespace
}  // namespace kelvora
