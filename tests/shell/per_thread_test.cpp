// Objects kept per thread (PerThread) on the short-lived threads of a local pool, as the
// encoding builder makes them. Built for Windows, this is the case where a thread-local object
// with a destructor corrupted the heap: MinGW-w64 frees a thread's emulated thread-local
// storage before that thread's C++ thread-local destructors run.
#include <gtest/gtest.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <atomic>
#include <memory>
#include <vector>

#include "interface/shell/core/per_thread.h"
#include "interface/shell/core/text.h"

namespace kelvora {
namespace {

TEST(PerThread, ShortLivedPoolThreadsComparingFrenchTextsLeaveASoundHeap) {
  for (int round = 0; round < 30; ++round) {
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    pool.setExpiryTimeout(0);
    std::vector<int> items(64);
    std::atomic<int> before{0};
    QtConcurrent::blockingMap(&pool, items, [&before](int&) {
      if (frenchCompare(QStringLiteral("élève"), QStringLiteral("eleve2"), true) != 0) before.fetch_add(1);
      if (frenchCompare(QStringLiteral("a"), QStringLiteral("B")) < 0) before.fetch_add(1);
    });
    pool.waitForDone();
    EXPECT_EQ(before.load(), 128);
    // A damaged heap shows at the next allocations.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 200; ++i) blocks.emplace_back(new char[std::size_t(16 + 37 * i)]());
  }
}

TEST(PerThread, EachThreadHasItsOwnObjectMadeOnce) {
  static PerThread<std::vector<int>> lists;
  QThreadPool pool;
  pool.setMaxThreadCount(3);
  std::vector<int> items(300);
  std::atomic<int> fresh{0};
  QtConcurrent::blockingMap(&pool, items, [&fresh](int&) {
    int made = 0;
    std::vector<int>& mine = lists.get([&made] {
      ++made;
      return std::vector<int>();
    });
    fresh.fetch_add(made);
    mine.push_back(1);  // only this thread touches it
  });
  pool.waitForDone();
  EXPECT_GE(fresh.load(), 1);
  EXPECT_LE(fresh.load(), 4);  // the pool's three threads, and the caller that may help
}

}  // namespace
}  // namespace kelvora
