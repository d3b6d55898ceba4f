// kelvora-cli read, end to end: the built program on small files.
#include "qt_printers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The ordered variant keeps keys as the program wrote them, and comparing two such objects takes
// key order into account.
struct CliRun {
  int status;
  nlohmann::ordered_json output;
};

// Output that is not JSON becomes a discarded value instead of throwing, so the caller's
// expectations report it.
CliRun readFile(const QString& path) {
  QProcess process;
  process.start(QStringLiteral(KELVORA_BIN_DIR "/kelvora-cli"), {QStringLiteral("read"), path});
  EXPECT_TRUE(process.waitForFinished(30000));
  const QByteArray out = process.readAllStandardOutput();
  return {process.exitCode(), nlohmann::ordered_json::parse(out.toStdString(), nullptr, false)};
}

// The file closes as f goes out of scope, so the bytes are on disk before the program is started
// on the path.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QFile f(dir.filePath(name));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return f.fileName();
}

}  // namespace

TEST(CliRead, PrintsTheTableAndItsProfiles) {
  QTemporaryDir dir;
  QByteArray csv = "taille;espece\n";
  // Seven rows from 0,5 to 6,5: the comma is the decimal sign and the semicolon separates cells.
  // Even rows are Gentoo (0, 2, 4, 6), odd ones Adelie, giving 4 against 3.
  for (int i = 0; i < 7; ++i) csv += QByteArray::number(i) + ",5;" + (i % 2 ? "Adelie" : "Gentoo") + "\n";
  csv += "8\n";  // a short row
  const CliRun run = readFile(write(dir, "manchots.csv", csv));
  ASSERT_EQ(run.status, 0);
  const auto& o = run.output;
  ASSERT_TRUE(o.is_object());
  EXPECT_EQ(o["format"], "csv");
  EXPECT_EQ(o["columns"], nlohmann::ordered_json({"taille", "espece"}));
  EXPECT_EQ(o["rowCount"], 8);
  EXPECT_EQ(o["warnings"].size(), 2u);
  // The output shows just the first five rows, while the row count and the profiles cover all
  // eight.
  ASSERT_EQ(o["rows"].size(), 5u);
  EXPECT_EQ(o["rows"][0], nlohmann::ordered_json({"0,5", "Gentoo"}));
  ASSERT_EQ(o["profiles"].size(), 2u);
  const auto& taille = o["profiles"][0];
  EXPECT_EQ(taille["kind"], "number");
  EXPECT_EQ(taille["count"], 8);
  // The maximum comes from the short row, past the five rows shown, which proves that the profile
  // reads the whole table.
  EXPECT_EQ(taille["numeric"]["max"], 8);
  const auto& espece = o["profiles"][1];
  EXPECT_EQ(espece["kind"], "category");
  // The short row has no second cell, and that counts as a missing value.
  EXPECT_EQ(espece["missing"], 1);
  EXPECT_EQ(espece["top"][0], nlohmann::ordered_json({{"value", "Gentoo"}, {"count", 4}}));
  EXPECT_TRUE(espece["numeric"].is_null());
}

TEST(CliRead, ShortRowsShowNullForCellsWithoutValue) {
  QTemporaryDir dir;
  const CliRun run = readFile(write(dir, "r.csv", "a,b\n1\n"));
  ASSERT_EQ(run.status, 0);
  // Null keeps a cell that was absent from the file distinct from one holding a text.
  EXPECT_EQ(run.output["rows"][0], nlohmann::ordered_json::parse(R"(["1", null])"));
}

TEST(CliRead, FailuresGiveMessageHintAndStatusTwo) {
  QTemporaryDir dir;
  CliRun run = readFile(write(dir, "liste.json", "[1, 2, 3]"));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output["error"], "L’enregistrement 1 n’est pas un objet JSON.");
  EXPECT_EQ(run.output["hint"], "Chaque enregistrement doit être un objet { \"champ\": valeur, … }.");
  run = readFile(write(dir, "vide.csv", "a,b\n"));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output["error"], "Aucune ligne de données après l’en-tête.");
  // The hint key is present even when there is no advice to give; its value is then null.
  EXPECT_TRUE(run.output["hint"].is_null());
}
