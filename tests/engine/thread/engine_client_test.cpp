// The client and the real engine thread: replies routed to their requests by id, failures to
// their request or to onError, the engine's stop, and a real training seen through snapshots.
#include "engine/thread/engine_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "await_future.h"
#include "engine_fixtures.h"
#include "interface/shell/core/errors.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using testing::classificationData;
using testing::makeSpec;

// Runs the event loop until `done` holds (at most 30 s).
template <class Done>
bool waitUntil(Done done) {
  // Counts real time, since the engine works on its own thread. Its replies reach the client
  // through the event loop, so the wait has to keep running that loop instead of sleeping.
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Tested once more after the loop: a timeout gives false, which the callers' ASSERT_TRUE turns
  // into a failed test instead of a hang.
  return done();
}

template <class T>
QString failureOf(QFuture<T> future) {
  return awaitFailure<KelvoraError>(std::move(future)).message();
}

// Batch size and epochs are doubles, so a test can also pass a value the engine must refuse, such
// as a batch size of 0. The empty last field means that no starting parameters are given.
SetupCommand setupOf(EncodedData data, double batchSize = 4, double epochs = 5) {
  TrainingSettings config;
  config.batchSize = batchSize;
  config.epochs = epochs;
  return SetupCommand{std::make_shared<const EncodedData>(std::move(data)),
                      makeSpec(2, {{6, "tanh"}, {3, "softmax"}}, "crossEntropy"),
                      config,
                      {}};
}

TEST(EngineClient, ConcurrentRequestsAreMatchedById) {
  EngineClient client;
  int64_t parameters = 0;
  client.onReady = [&](int64_t count) { parameters = count; };
  client.send(setupOf(classificationData(40, 2, 3, 24, 8)));
  // Nothing runs the event loop between these calls and the count below, so all five requests are
  // still pending there. The setup is not counted, as it has no future to complete.
  auto third = client.inspect(3);
  auto params = client.params();
  auto fifth = client.inspect(5, 1, 2);
  auto test = client.evaluate(DataPart::test);
  auto outputs = client.predict({9, 1});
  EXPECT_EQ(client.pendingCount(), 5u);

  EXPECT_EQ(awaitFuture(fifth).index, 5);
  EXPECT_EQ(awaitFuture(fifth).neuron, 2);
  EXPECT_EQ(awaitFuture(third).index, 3);
  EXPECT_EQ(int64_t(awaitFuture(params).size()), parameters);
  // The 40 rows are split into 24, 8 and 8, so the test part holds 8 examples.
  EXPECT_EQ(std::get<ClassificationMetrics>(awaitFuture(test).metrics).count, 8);
  EXPECT_EQ(awaitFuture(outputs).size(), 2u);
  EXPECT_EQ(client.pendingCount(), 0u);
  // Weights then biases of each layer: 2 * 6 + 6 = 18 for the tanh layer and 6 * 3 + 3 = 21 for
  // the softmax layer, 39 in all.
  EXPECT_EQ(parameters, 2 * 6 + 6 + 6 * 3 + 3);
}

TEST(EngineClient, FailuresGoToTheirRequestOrToOnError) {
  EngineClient client;
  QStringList errors;
  client.onError = [&](const QString& message) { errors << message; };
  EXPECT_EQ(failureOf(client.params()), "Aucun modèle chargé");
  EXPECT_EQ(failureOf(client.grid(0, 1, 0, 1, 10)), "Carte de décision : deux entrées requises");
  // A batch size of 0 makes the engine refuse the setup. With no future to fail, the refusal can
  // only come through onError.
  client.send(setupOf(classificationData(40, 2, 3, 24, 8), 0));
  ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
  // Exactly one entry: the two refusals above went to their own futures and did not reach onError
  // as well.
  EXPECT_EQ(errors, QStringList{"La taille de lot doit être un entier positif"});
}

TEST(EngineClient, ReplyWithAnIdNotPendingIsIgnored) {
  EngineClient client;
  auto params = client.params();
  // Neither 99 nor 98 is the id of the waiting request, so these replies must neither complete it
  // nor fail it. It still gets the engine's own refusal at the end.
  client.receive(ParamsReply{99, {1, 2, 3}});
  client.receive(ErrorReply{98, "autre"});
  EXPECT_EQ(client.pendingCount(), 1u);
  EXPECT_EQ(failureOf(params), "Aucun modèle chargé");
}

TEST(EngineClient, EngineStopFailsEveryPendingRequestWithTheSameText) {
  EngineClient client;
  QStringList errors;
  client.onError = [&](const QString& message) { errors << message; };
  auto params = client.params();
  auto inspection = client.inspect(0);
  // Delivered before the event loop runs, so both requests are still waiting.
  client.receive(EngineStoppedReply{"panne"});
  const QString text = "Le moteur s’est arrêté : panne";
  EXPECT_EQ(client.pendingCount(), 0u);
  EXPECT_EQ(failureOf(params), text);
  EXPECT_EQ(failureOf(inspection), text);
  // A request made after the stop fails too, with the same text, instead of waiting for a reply
  // that cannot come.
  EXPECT_EQ(failureOf(client.evaluate(DataPart::test)), text);
  // Three requests failed, yet the stop itself is reported once.
  EXPECT_EQ(errors, QStringList{text});
}

TEST(EngineClient, TrainingRunsOnTheEngineThreadUntilDone) {
  EngineClient client;
  std::vector<std::shared_ptr<const EngineSnapshot>> snapshots;
  client.onSnapshot = [&](std::shared_ptr<const EngineSnapshot> s) { snapshots.push_back(std::move(s)); };
  client.send(setupOf(classificationData(60, 2, 3, 40, 10), 4, 20));
  // A refresh of 16 ms and a rate of 0 batches per second, which means no throttling.
  client.send(RunCommand{16, 0});
  ASSERT_TRUE(
      waitUntil([&] { return !snapshots.empty() && snapshots.back()->status == EngineStatus::done; }));
  // The setup sends a snapshot of its own before the run starts.
  EXPECT_EQ(snapshots.front()->status, EngineStatus::idle);
  size_t lossPoints = 0;
  for (const auto& s : snapshots) lossPoints += s->newLoss.size();
  EXPECT_EQ(lossPoints, 200u);  // 10 batches per epoch, 20 epochs, each sent once
  // 40 training examples seen in each of 20 epochs.
  EXPECT_EQ(snapshots.back()->samplesSeen, 800);
}

TEST(EngineClient, ClosesCleanlyWhileTraining) {
  auto client = std::make_unique<EngineClient>();
  bool running = false;
  client->onSnapshot = [&](std::shared_ptr<const EngineSnapshot> s) {
    running = s->status == EngineStatus::running;
  };
  // 150 examples, one per batch, for a million epochs: the training cannot end by itself before
  // the client is destroyed.
  client->send(setupOf(classificationData(200, 2, 3, 150, 20), 1, 1e6));
  client->send(RunCommand{16, 0});
  ASSERT_TRUE(waitUntil([&] { return running; }));
  client.reset();  // quits the engine thread between two slices and waits for it
}

}  // namespace
}  // namespace kelvora
