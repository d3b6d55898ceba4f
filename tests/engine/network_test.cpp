/*
 * Checks the dense network against hand-worked numbers, exact bit comparisons and numerical
 * derivatives. A spec becomes a Network, its parameters come from create or loadFlat, and forward
 * then fills the layer buffers that loss, outputGradient and backward work from, so forward has to
 * come first. Where a known z is wanted, identity weights and zero biases let the input through
 * unchanged. Refused specs and wrong lengths must raise EngineError with an exact French message.
 */
#include "engine/network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

#include "engine/engine_error.h"
#include "engine/rng.h"
#include "engine_fixtures.h"

namespace kelvora {
namespace {

using testing::makeSpec;

// Compares representations, not values: unlike ==, it tells 0.0 from -0.0 and accepts two NaNs
// with the same bits.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Layer 1 holds 4 * 8 + 8 = 40 parameters and layer 2 holds 8 * 3 + 3 = 27. Loading 0, 1, 2 and so
// on makes each parameter equal to its own flat index, so a change of order shows as a wrong
// number.
TEST(Network, ParameterCountAndFlatOrderFollowLayersThenWeightsThenBiases) {
  Network network(makeSpec(4, {{8, "relu"}, {3, "softmax"}}, "crossEntropy"));
  EXPECT_EQ(network.parameterCount(), 67u);
  EXPECT_EQ(specParameterCount(network.spec), 67);
  std::vector<double> values(67);
  std::iota(values.begin(), values.end(), 0.0);
  network.loadFlat(values);
  EXPECT_EQ(network.layers[0].W[0], 0);
  // Weights are stored neuron by neuron with the input varying fastest: 7 * 4 + 3 = 31, and the
  // biases follow from 32.
  EXPECT_EQ(network.layers[0].W[31], 31);  // weight (7, 3)
  EXPECT_EQ(network.layers[0].b[0], 32);
  EXPECT_EQ(network.layers[1].W[0], 40);
  EXPECT_EQ(network.layers[1].b[2], 66);
  EXPECT_EQ(network.flatten(), values);
}

TEST(Network, CloneReproducesEveryOutputBitAndSharesNoBuffer) {
  Rng rng(3);
  Network source = Network::create(makeSpec(3, {{5, "tanh"}, {4, "relu"}, {2, "sigmoid"}}, "mse"), rng);
  Network copy = source.clone();
  const std::vector<double> input{0.3, -1.2, 2.5}, other{1, 1, 1}, target{0.2, 0.9};
  const std::vector<double> expected = source.forward(input);
  const std::vector<double> zBefore = source.layers[0].z;
  const auto& out = copy.forward(input);
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_TRUE(sameBits(out[k], expected[k]));
  EXPECT_EQ(copy.layers[1].gW, std::vector<double>(copy.layers[1].gW.size(), 0.0));

  // Training and running the copy leaves the source's parameters and buffers as they were.
  const std::vector<double> parameters = source.flatten();
  // The input has to differ here. If the clone shared z or x with the source, running the same
  // input again would not reveal it.
  copy.forward(other);
  copy.backward(target);
  std::vector<double> changed = copy.flatten();
  for (double& v : changed) v += 1;
  copy.loadFlat(changed);
  EXPECT_EQ(source.flatten(), parameters);
  EXPECT_EQ(source.layers[0].z, zBefore);
  // x is a view of the caller's vector, not a copy, so the input must stay alive for as long as x
  // is read.
  EXPECT_EQ(source.layers[0].x.data(), input.data());
}

// The network has 13 parameters and receives 12 values. The length must be checked before the
// first write, or a failed load would leave old and new parameters mixed.
TEST(Network, LoadFlatOfWrongLengthFailsAndChangesNothing) {
  Network network(makeSpec(2, {{3, "relu"}, {1, "linear"}}, "mse"));
  const std::vector<double> before = network.flatten();
  std::vector<double> shortVector(network.parameterCount() - 1, 1.0);
  try {
    network.loadFlat(shortVector);
    FAIL() << "loadFlat accepted a short vector";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "Nombre de paramètres incohérent");
  }
  EXPECT_EQ(network.flatten(), before);
}

TEST(Network, ConstructionRefusesWhatItCannotBuild) {
  struct Case {
    ModelSpec spec;
    const char* message;
  };
  ModelSpec convolution = makeSpec(2, {{3, "relu"}, {1, "linear"}}, "mse");
  convolution.layers[0].kind = "conv1d";
  ModelSpec tooHighRate = makeSpec(2, {{3, "relu"}, {1, "linear"}}, "mse");
  // The dropout sits at index 1, which the messages call layer 2 because they count from one.
  // negativeRate reuses this spec with another rate.
  tooHighRate.layers.insert(tooHighRate.layers.begin() + 1, dropoutLayer(1.5, "d"));
  ModelSpec negativeRate = tooHighRate;
  negativeRate.layers[1].rate = -0.25;
  ModelSpec dropoutLast = makeSpec(2, {{3, "relu"}}, "mse");
  dropoutLast.layers.push_back(dropoutLayer(0.5, "d"));
  ModelSpec fractional = makeSpec(2, {{3, "relu"}, {1, "linear"}}, "mse");
  fractional.layers[0].units = 2.5;
  // Messages are compared byte for byte, down to the decimal comma and the narrow no-break spaces.
  // The last spec has 3000 * 1000 + 1000 parameters in its first layer and 1001 in its second,
  // 3002001 in all.
  const std::vector<Case> cases = {
      {convolution, "Type de couche « conv1d » non pris en charge par le moteur."},
      {tooHighRate, "Couche 2 : taux de dropout 1,5 : il faut un taux entre 0 et 0,9."},
      {negativeRate, "Couche 2 : taux de dropout -0,25 : il faut un taux entre 0 et 0,9."},
      {dropoutLast, "Couche 2 : un dropout ne peut pas être la couche de sortie."},
      {fractional, "Couche 1 : 2,5 neurones, il en faut un nombre entier entre 1 et 1024."},
      {makeSpec(2, {{3, "swish"}}, "mse"), "Activation inconnue : swish."},
      {makeSpec(2, {{3, "relu"}}, "hinge"), "Perte inconnue : hinge."},
      {makeSpec(2, {}, "mse"), "Le réseau n’a aucune couche."},
      {makeSpec(3000, {{1000, "relu"}, {1, "linear"}}, "mse"),
       "3\u202F002\u202F001 paramètres : la limite du moteur CPU est 2\u202F000\u202F000."},
  };
  for (const auto& c : cases) {
    try {
      Network network(c.spec);
      ADD_FAILURE() << "built: " << c.message;
    } catch (const EngineError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Network, ActivationsStayFiniteAtExtremes) {
  Network softmax(makeSpec(2, {{2, "softmax"}}, "crossEntropy"));
  softmax.loadFlat(std::vector<double>{1, 0, 0, 1, 0, 0});  // z = x
  // e^1000 overflows a double, so the exponentials cannot be taken directly. Only the difference
  // of 1 counts: 1 / (1 + e) = 0.2689 and e / (1 + e) = 0.7311.
  const std::vector<double> big{1000, 1001};
  const auto& p = softmax.forward(big);
  EXPECT_NEAR(p[0], 0.2689414213699951, 1e-15);
  EXPECT_NEAR(p[1], 0.7310585786300049, 1e-15);
  const std::vector<double> equal{3, 3};
  EXPECT_EQ(softmax.forward(equal)[0], 0.5);

  Network sigmoid(makeSpec(1, {{1, "sigmoid"}}, "mse"));
  sigmoid.loadFlat(std::vector<double>{1, 0});
  const std::vector<double> low{-1000}, high{1000};
  EXPECT_EQ(sigmoid.forward(low)[0], 0.0);
  EXPECT_EQ(sigmoid.forward(high)[0], 1.0);
  EXPECT_EQ(scalarActivation("sigmoid", -1000), 0.0);
  // Softmax depends on all the outputs of a layer, so one number alone has no value and gives NaN.
  EXPECT_TRUE(std::isnan(scalarActivation("softmax", 1)));
  EXPECT_EQ(scalarActivation("leakyRelu", -2), -0.02);
}

TEST(Network, CrossEntropyIsFlooredAtOneInATrillion) {
  Network network(makeSpec(2, {{2, "softmax"}}, "crossEntropy"));
  network.loadFlat(std::vector<double>{1, 0, 0, 1, 0, 0});
  const std::vector<double> input{0, 1000}, target{1, 0};
  network.forward(input);  // p = [0, 1]: the true class gets probability 0
  // The probability 0 is raised to 1e-12 before the logarithm, which keeps the loss finite:
  // -ln(1e-12) = 27.631.
  EXPECT_EQ(network.loss(target), 27.631021115928547);
}

TEST(Network, RectifiersAtZeroAndMaeAtExactMatch) {
  // z = 0 exactly: relu passes no gradient, leakyRelu passes 0.01 of it.
  for (const auto& [activation, expected] :
       std::vector<std::pair<std::string, double>>{{"relu", 0.0}, {"leakyRelu", 0.01}}) {
    Network network(makeSpec(1, {{1, activation}}, "mse"));
    // Weight 1, bias 0 and input 0 put the neuron exactly on the kink, where the derivative is a
    // matter of convention. The expected dz is 0 for relu and 0.02 for leakyRelu.
    network.loadFlat(std::vector<double>{1, 0});
    const std::vector<double> input{0}, target{-1};
    network.forward(input);
    network.backward(target);
    // dL/da = 2 (0 - (-1)) / 1 = 2.
    EXPECT_EQ(network.layers[0].dz[0], 2 * expected) << activation;
  }
  Network mae(makeSpec(2, {{2, "linear"}}, "mae"));
  mae.loadFlat(std::vector<double>{1, 0, 0, 1, 0, 0});
  // The errors are 0 and 1. An exact match has slope 0; the other gives its sign divided by the
  // two outputs, 1 / 2 = 0.5.
  const std::vector<double> input{0.5, 2}, target{0.5, 1};
  mae.forward(input);
  mae.outputGradient(target);
  EXPECT_EQ(mae.dOut[0], 0.0);
  EXPECT_EQ(mae.dOut[1], 0.5);
}

// For softmax with cross-entropy the derivative at z reduces to p - target, so backward fills dz
// without going through dOut. With another loss, the softmax Jacobian has to be applied to the
// loss gradient.
TEST(Network, SoftmaxGradientIsFusedWithCrossEntropyAndAJacobianProductOtherwise) {
  Rng rng(1);
  const ModelSpec fusedSpec = makeSpec(3, {{3, "softmax"}}, "crossEntropy");
  Network fused = Network::create(fusedSpec, rng);
  const std::vector<double> input{0.2, -0.4, 1.0}, target{0, 1, 0};
  const auto& p = fused.forward(input);
  fused.backward(target);
  EXPECT_TRUE(fused.fusedSoftmaxCrossEntropy());
  for (int j = 0; j < 3; ++j) EXPECT_EQ(fused.layers[0].dz[size_t(j)], p[size_t(j)] - target[size_t(j)]);
  EXPECT_EQ(fused.dOut, std::vector<double>(3, 0.0));  // untouched

  ModelSpec mseSpec = fusedSpec;
  mseSpec.loss = "mse";
  Network mse(mseSpec);
  mse.loadFlat(fused.flatten());
  const auto& q = mse.forward(input);
  mse.backward(target);
  EXPECT_FALSE(mse.fusedSoftmaxCrossEntropy());
  // With g[k] = 2 (q[k] - target[k]) / 3, d is the sum of q[k] * g[k] and dz[j] is q[j] * (g[j] -
  // d). The comparison is exact, so regrouping these operations could break it.
  double d = 0;
  for (int k = 0; k < 3; ++k) d += q[size_t(k)] * (2 * (q[size_t(k)] - target[size_t(k)]) / 3);
  for (int j = 0; j < 3; ++j)
    EXPECT_EQ(mse.layers[0].dz[size_t(j)], q[size_t(j)] * (2 * (q[size_t(j)] - target[size_t(j)]) / 3 - d));
}

// Every activation and loss pairing, checked against central differences: the gradients of
// the weights, the biases and the input.
TEST(Network, GradientsMatchFiniteDifferencesForEveryPairing) {
  struct Pairing {
    std::string hidden, output, loss;
  };
  // These four bring in softmax and cross-entropy, which the loops below leave out. The loops add
  // 5 * 5 * 2 = 50, for 54 networks in all.
  std::vector<Pairing> pairings = {
      {"relu", "softmax", "crossEntropy"},
      {"tanh", "sigmoid", "crossEntropy"},
      {"sigmoid", "softmax", "mse"},
      {"leakyRelu", "softmax", "mae"},
  };
  const char* activations[] = {"linear", "relu", "leakyRelu", "sigmoid", "tanh"};
  for (const char* hidden : activations)
    for (const char* output : activations)
      for (const char* loss : {"mse", "mae"}) pairings.push_back({hidden, output, loss});

  for (const auto& pairing : pairings) {
    const ModelSpec spec =
        makeSpec(3, {{5, pairing.hidden}, {4, pairing.hidden}, {3, pairing.output}}, pairing.loss);
    Rng rng(17);
    Network network = Network::create(spec, rng);
    std::vector<double> biases = network.flatten();
    // create leaves the biases at zero. The vector holds the weights too, so they also shift, by
    // at most 0.05 each.
    for (size_t k = 0; k < biases.size(); ++k) biases[k] += 0.05 * std::sin(double(k));  // non-zero biases
    network.loadFlat(biases);
    std::vector<double> input{0.7, -0.3, 0.45};
    const std::vector<double> target =
        pairing.loss == "crossEntropy" ? std::vector<double>{0, 1, 0} : std::vector<double>{0.25, -0.5, 0.8};
    network.zeroGrad();
    network.forward(input);
    network.backward(target, true);

    const std::vector<double> base = network.flatten();
    // Gathered in the order flatten uses, weights then biases layer by layer, so that analytic[k]
    // belongs to base[k].
    std::vector<double> analytic;
    for (const auto& layer : network.layers) {
      analytic.insert(analytic.end(), layer.gW.begin(), layer.gW.end());
      analytic.insert(analytic.end(), layer.gb.begin(), layer.gb.end());
    }
    const std::vector<double> inputGradient = network.inputGradient();
    Network probe(spec);
    // Small enough for the h squared error of a central difference to be negligible, yet large
    // enough to keep rounding, roughly 1e-16 / 1e-6 = 1e-10, far below the tolerance.
    const double h = 1e-6;
    const auto lossAt = [&](const std::vector<double>& parameters, const std::vector<double>& x) {
      probe.loadFlat(parameters);
      probe.forward(x);
      return probe.loss(target);
    };
    for (size_t k = 0; k < base.size(); ++k) {
      std::vector<double> plus = base, minus = base;
      plus[k] += h;
      minus[k] -= h;
      const double numeric = (lossAt(plus, input) - lossAt(minus, input)) / (2 * h);
      // The fixed part serves slopes near zero, the relative part larger ones: a slope of 0.5 is
      // allowed 1e-6 + 5e-6 = 6e-6.
      EXPECT_NEAR(analytic[k], numeric, 1e-6 + 1e-5 * std::fabs(numeric))
          << pairing.hidden << "/" << pairing.output << "/" << pairing.loss << " parameter " << k;
    }
    for (size_t i = 0; i < input.size(); ++i) {
      std::vector<double> plus = input, minus = input;
      plus[i] += h;
      minus[i] -= h;
      const double numeric = (lossAt(base, plus) - lossAt(base, minus)) / (2 * h);
      EXPECT_NEAR(inputGradient[i], numeric, 1e-6 + 1e-5 * std::fabs(numeric))
          << pairing.hidden << "/" << pairing.output << "/" << pairing.loss << " input " << i;
    }
  }
}

TEST(Network, InputGradientOnlyOnRequestAndGradientsAccumulateUntilZeroed) {
  Rng rng(8);
  Network network = Network::create(makeSpec(2, {{3, "tanh"}, {1, "linear"}}, "mse"), rng);
  const std::vector<double> input{0.5, -0.5}, target{2};
  network.forward(input);
  network.backward(target);
  EXPECT_EQ(network.inputGradient(), std::vector<double>(2, 0.0));
  const std::vector<double> once = network.layers[0].gW;
  network.forward(input);
  network.backward(target, true);
  EXPECT_NE(network.inputGradient(), std::vector<double>(2, 0.0));
  // No update came between the two passes, so both add the same gradient and the sum is exactly
  // double. Asking for the input gradient does not alter it.
  for (size_t k = 0; k < once.size(); ++k) EXPECT_EQ(network.layers[0].gW[k], once[k] + once[k]);
  network.zeroGrad();
  EXPECT_EQ(network.layers[0].gW, std::vector<double>(once.size(), 0.0));
  EXPECT_EQ(network.layers[1].gb, std::vector<double>(1, 0.0));
}

TEST(Network, InitialisationDrawsWeightsInOrderFromOneGeneratorAcrossLayers) {
  // 1 -> 3 relu -> 2 tanh: three draws for layer 1 leave a spare normal that layer 2 uses first.
  const ModelSpec spec = makeSpec(1, {{3, "relu"}, {2, "tanh"}}, "mse");
  Rng rng(99), again(99), manual(99);
  const Network a = Network::create(spec, rng);
  const Network b = Network::create(spec, again);
  EXPECT_EQ(a.flatten(), b.flatten());
  std::vector<double> expected;
  // The relu layer scales by sqrt(2 / inputs), the tanh layer by sqrt(2 / (inputs + units)) =
  // sqrt(2 / 5). Biases are zero and consume no draw, otherwise this replay would fall out of
  // step.
  for (int k = 0; k < 3; ++k) expected.push_back(manual.normal() * std::sqrt(2.0 / 1));
  expected.insert(expected.end(), 3, 0.0);
  for (int k = 0; k < 6; ++k) expected.push_back(manual.normal() * std::sqrt(2.0 / (3 + 2)));
  expected.insert(expected.end(), 2, 0.0);
  EXPECT_EQ(a.flatten(), expected);
}

TEST(Network, SpecLevelSizes) {
  const ModelSpec spec = makeSpec(64, {{32, "tanh"}, {2, "linear"}, {32, "tanh"}, {64, "sigmoid"}}, "mse");
  EXPECT_EQ(layerSizes(spec), (std::vector<double>{64, 32, 2, 32, 64}));
  EXPECT_EQ(layerParameterCount(spec.layers[1], 32), 66);
  // The count made from the spec alone must agree with the built network: 2080 + 66 + 96 + 2112 =
  // 4354.
  EXPECT_EQ(specParameterCount(spec), double(Network(spec).parameterCount()));
}

}  // namespace
}  // namespace kelvora
