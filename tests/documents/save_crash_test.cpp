// A save killed at any moment leaves the document it replaces or the new one, whole: a child
// process saves a project embedding 6 MiB of data in a loop and is killed with SIGKILL at random
// moments; after each kill the document in the data folder must read as one of its saves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <random>
#include <thread>

#include "crash_project.h"
#include "interface/documents/project_document.h"

extern char** environ;

namespace kelvora {
namespace {

pid_t startChild(const QString& folder, int firstSeed) {
  const std::string program = KELVORA_BIN_DIR "/save_crash_child";
  const std::string folderArg = folder.toStdString();
  const std::string seedArg = std::to_string(firstSeed);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folderArg.c_str()),
                  const_cast<char*>(seedArg.c_str()), nullptr};
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST(SaveCrash, KilledSavesLeaveTheOldOrTheNewDocumentWhole) {
  QTemporaryDir tmp;
  const QString folder = tmp.filePath(QStringLiteral("donnees"));
  const QString document = folder + QStringLiteral("/projets/interrompu.kelvora");
  const DatasetRecord data =
      makeDatasetRecord(testing::crashData(), QStringLiteral("donnees.csv"), QStringLiteral("csv"));
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(0, 400);
  int nextSeed = 0;
  int checked = 0;
  for (int kill = 0; kill < 20; ++kill) {
    const pid_t child = startChild(folder, nextSeed);
    ASSERT_GT(child, 0);
    // The first child runs until its first document exists, so that every kill has one to check.
    for (int waited = 0; kill == 0 && !QFile::exists(document) && waited < 60'000; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own";

    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "kill " << kill << ", random seed " << seed;
    const QByteArray text = file.readAll();
    ProjectDocument read;
    ASSERT_NO_THROW(read = readProjectDocument(std::string_view(text.constData(), size_t(text.size()))))
        << "kill " << kill << ", random seed " << seed;
    const int saved = int(read.training.seed);
    EXPECT_EQ(text.toStdString(), testing::crashDocument(data, saved)) << "kill " << kill;
    ++checked;
    // The next child continues the numbering, so every document is told apart.
    nextSeed = saved + 1000;
  }
  EXPECT_EQ(checked, 20);
}

}  // namespace
}  // namespace kelvora
