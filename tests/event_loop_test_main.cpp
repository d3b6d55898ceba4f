// Entry of the tests of asynchronous logic (futures resumed on the main thread, the sandbox's
// helper process): a QCoreApplication gives them an event loop, and no widget exists.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
