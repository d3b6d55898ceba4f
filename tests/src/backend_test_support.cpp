/*
 * Gives the backend tests direct access to files, builds minimal document texts and turns the
 * bridge's asynchronous calls into blocking ones.
 */
#include "backend_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace kelvora::test {

// A failed ASSERT leaves this function only; the calling test is marked as failed but goes on.
void writeFile(const QString& path, std::string_view bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

std::string readFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty, so use exists() to tell the two apart.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

bool exists(const QString& path) { return QFileInfo::exists(path); }

QStringList folderNames(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

namespace {
// With no members the text is {"format":"kelvora-model"}; otherwise a comma and the members follow
// the format.
std::string documentText(std::string_view format, std::string_view members) {
  std::string text = R"({"format":")";
  text.append(format).append("\"");
  if (!members.empty()) text.append(",").append(members);
  return text.append("}");
}
}  // namespace

std::string projectText(std::string_view members) { return documentText("kelvora-project", members); }
std::string modelText(std::string_view members) { return documentText("kelvora-model", members); }

CommandOutcome callAndWait(CommandBridge& bridge, const QString& name, const Json& args) {
  // This failure is what the caller gets if the 60 s timer ends the loop before an answer.
  CommandOutcome result{false, nullptr, QStringLiteral("pas de réponse")};
  QEventLoop loop;
  QObject context;
  bridge.call(name, args, &context, [&](CommandOutcome outcome) {
    result = std::move(outcome);
    loop.quit();
  });
  QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
  loop.exec();
  return result;
}

}  // namespace kelvora::test
