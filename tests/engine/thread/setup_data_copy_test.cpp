// The copies of the encoded data that setups send: made ahead on a worker thread, each handed
// out once, and always of the data asked for.
#include "engine/thread/setup_data_copy.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "engine_fixtures.h"

namespace kelvora {
namespace {

using testing::classificationData;

bool waitUntil(const std::function<bool()>& done) {
  // Copies are made on a worker thread, so the wait counts real time; after 30 s it gives up and
  // returns false.
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// Half of the rows are for training and a quarter for each other part: 40 rows give 20, 10 and 10.
std::shared_ptr<const EncodedData> dataOf(int rows) {
  return std::make_shared<const EncodedData>(classificationData(rows, 3, 2, rows / 2, rows / 4));
}

TEST(SetupDataCopy, HandsOutEachCopyMadeAheadOnce) {
  const auto data = dataOf(40);
  SetupDataCopy copies;
  copies.prepare(data);
  ASSERT_TRUE(waitUntil([&] { return copies.readyFor(data); }));
  const auto first = copies.take(data);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, *data);
  EXPECT_NE(first.get(), data.get());
  // Taking the copy uses it up, so no later caller can receive the same object.
  EXPECT_FALSE(copies.readyFor(data));
  // Taken without a copy ready, and made ahead again: each time another copy.
  const auto second = copies.take(data);
  copies.prepare(data);
  ASSERT_TRUE(waitUntil([&] { return copies.readyFor(data); }));
  const auto third = copies.take(data);
  for (const auto& copy : {second, third}) {
    EXPECT_EQ(*copy, *data);
    EXPECT_NE(copy.get(), data.get());
    EXPECT_NE(copy.get(), first.get());
  }
  // All three copies are still held here, so no address can have been reused and different
  // pointers prove different objects.
  EXPECT_NE(second.get(), third.get());
}

TEST(SetupDataCopy, AlwaysCopiesTheDataAskedFor) {
  const auto prepared = dataOf(40), asked = dataOf(60);
  // If both held equal data, a copy of the wrong one would pass the checks below.
  ASSERT_NE(*prepared, *asked);
  struct Case {
    const char* name;
    std::function<void(SetupDataCopy&)> before;
    std::shared_ptr<const EncodedData> taken;
  };
  const auto prepareAndWait = [&](SetupDataCopy& c) {
    c.prepare(prepared);
    ASSERT_TRUE(waitUntil([&] { return c.readyFor(prepared); }));
  };
  const Case cases[] = {
      {"nothing made ahead", [](SetupDataCopy&) {}, asked},
      {"a copy of other data ready", prepareAndWait, asked},
      {"a copy of other data under way", [&](SetupDataCopy& c) { c.prepare(prepared); }, asked},
      {"the copy dropped",
       [&](SetupDataCopy& c) {
         prepareAndWait(c);
         // Preparing null drops the copy that was ready; take() must still supply one.
         c.prepare(nullptr);
       },
       prepared},
      {"the copy taken at once, finished or not", [&](SetupDataCopy& c) { c.prepare(prepared); }, prepared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupDataCopy copies;
    c.before(copies);
    // Not preceded by a wait, so a copy may still be under way. The result must be the same
    // whether or not the worker has finished.
    const auto copy = copies.take(c.taken);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, *c.taken);
    EXPECT_NE(copy.get(), c.taken.get());
  }
  // With no data to copy, take() returns null.
  EXPECT_FALSE(SetupDataCopy().take(nullptr));
}

}  // namespace
}  // namespace kelvora
