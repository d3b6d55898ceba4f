// The catalogue of guided examples against the files it reads: every preset names columns
// that its file has and builtin transforms that exist, the fixed networks fit the encoded
// data, and the library lists every file the home view offers.
#include "interface/guide/example_catalogue.h"

#include <gtest/gtest.h>

#include <QFile>
#include <set>

#include "interface/data/imported_dataset.h"
#include "interface/encoding/encoding_builder.h"
#include "interface/guide/builtin_transforms.h"
#include "interface/guide/example_files.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

Table tableOf(const ExampleEntry& entry) {
  return importDataset(readExampleFile(entry.file).text, entry.file).table;
}

// The transform ids of the plan's custom steps, in order of first use.
std::vector<QString> customIds(const EncodingSpec& plan) {
  std::vector<QString> ids;
  for (const FieldSpec& field : plan.fields)
    for (const StepSpec& step : field.steps)
      if (step.type == StepType::custom && step.transformId &&
          std::find(ids.begin(), ids.end(), *step.transformId) == ids.end())
        ids.push_back(*step.transformId);
  return ids;
}

TEST(ExampleCatalogue, TwelveEntriesFoundByTheirIds) {
  const auto& catalogue = exampleCatalogue();
  ASSERT_EQ(catalogue.size(), 12u);
  std::set<QString> ids;
  for (const ExampleEntry& entry : catalogue) {
    ids.insert(entry.id);
    EXPECT_EQ(findExample(entry.id), &entry);
  }
  EXPECT_EQ(ids.size(), 12u);
  EXPECT_EQ(findExample(std::nullopt), nullptr);
  EXPECT_EQ(findExample(QStringLiteral("inconnu")), nullptr);
  EXPECT_EQ(catalogue.front().id, QStringLiteral("fruits"));
  EXPECT_EQ(catalogue.back().id, QStringLiteral("atelier-pieges"));
}

TEST(ExampleCatalogue, EveryShippedPresetFitsItsFile) {
  for (const ExampleEntry& entry : exampleCatalogue()) {
    SCOPED_TRACE(entry.id.toStdString());
    if (!exampleFileShipped(entry.file)) {
      // Only a public dataset that could not be obtained may be missing.
      EXPECT_EQ(entry.kind, ExampleKind::reel);
      continue;
    }
    const Table table = tableOf(entry);
    EXPECT_EQ(entry.encoding.task, entry.task);
    EXPECT_EQ(entry.encoding.onRowError, RowErrorPolicy::drop);
    for (const FieldSpec& field : entry.encoding.fields)
      EXPECT_TRUE(table.columns.contains(field.column)) << field.column.toStdString();
    EXPECT_EQ(validateEncoding(table, entry.encoding, entry.transforms), QStringList{});
  }
}

TEST(ExampleCatalogue, TransformsAreTheBuiltinOnesThePlanUses) {
  for (const ExampleEntry& entry : exampleCatalogue()) {
    SCOPED_TRACE(entry.id.toStdString());
    std::vector<QString> carried;
    for (const CustomTransform& t : entry.transforms) {
      carried.push_back(t.id);
      const CustomTransform* builtin = findBuiltinTransform(t.id);
      ASSERT_NE(builtin, nullptr) << t.id.toStdString();
      EXPECT_EQ(t, *builtin);
    }
    EXPECT_EQ(carried, customIds(entry.encoding));
  }
}

TEST(ExampleCatalogue, SettingsFollowTheTask) {
  const std::set<QString> views = {QStringLiteral("donnees"),      QStringLiteral("encodage"),
                                   QStringLiteral("architecture"), QStringLiteral("entrainement"),
                                   QStringLiteral("inspection"),   QStringLiteral("evaluation")};
  for (const ExampleEntry& entry : exampleCatalogue()) {
    SCOPED_TRACE(entry.id.toStdString());
    // Stratifying needs classes.
    EXPECT_EQ(entry.split.stratify, entry.task == Task::classification);
    EXPECT_EQ(entry.training.momentum, 0.9);
    EXPECT_EQ(entry.training.weightDecay, 0);
    EXPECT_FALSE(entry.steps.empty());
    for (const GuideStep& step : entry.steps) EXPECT_TRUE(views.count(step.view)) << step.view.toStdString();
    EXPECT_EQ(entry.source.has_value(), entry.kind == ExampleKind::reel);
  }
}

// The networks that the entries fix match the encoded data's sizes, so loading the example
// keeps them instead of proposing another.
TEST(ExampleCatalogue, FixedNetworksFitTheEncodedData) {
  int fixed = 0;
  for (const ExampleEntry& entry : exampleCatalogue()) {
    if (!entry.model) continue;
    ++fixed;
    SCOPED_TRACE(entry.id.toStdString());
    ASSERT_TRUE(entry.transforms.empty());  // encoded here without a sandbox
    const EncodeResult result =
        buildEncodingNow(tableOf(entry), entry.encoding, entry.split, entry.transforms);
    ASSERT_TRUE(result.data) << result.report.errors.join(u' ').toStdString();
    EXPECT_EQ(result.data->inputSize, entry.model->inputSize);
    EXPECT_EQ(result.data->outputSize, entry.model->layers.back().units);
  }
  EXPECT_EQ(fixed, 3);
}

TEST(ExampleCatalogue, LibraryListsEachExampleFileOnce) {
  const auto& library = libraryFiles();
  ASSERT_EQ(library.size(), 17u);
  std::set<QString> files;
  for (const LibraryFile& f : library) {
    files.insert(f.file);
    const QString folder = f.file.contains(u'/') ? f.file.section(u'/', 0, 0) : QString();
    const QString expectedGroup = folder == QStringLiteral("reels")    ? QStringLiteral("reel")
                                  : folder == QStringLiteral("pieges") ? QStringLiteral("piege")
                                                                       : QStringLiteral("synthetique");
    EXPECT_EQ(f.group, expectedGroup) << f.file.toStdString();
    if (!exampleFileShipped(f.file)) EXPECT_EQ(f.group, QStringLiteral("reel")) << f.file.toStdString();
  }
  EXPECT_EQ(files.size(), 17u);
  for (const ExampleEntry& entry : exampleCatalogue())
    EXPECT_TRUE(files.count(entry.file)) << entry.file.toStdString();
}

// Every example file that comes from a public dataset is credited in THIRD-PARTY.md, which
// ships with the program, with its source's name.
TEST(ExampleCatalogue, EveryPublicDatasetIsCreditedInTheThirdPartyList) {
  QFile list(QStringLiteral(KELVORA_TEST_DATA "/../../THIRD-PARTY.md"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(list.readAll());
  int credited = 0;
  for (const ExampleEntry& entry : exampleCatalogue()) {
    if (!entry.source) continue;
    const QString file = entry.file.section(u'/', -1);
    EXPECT_TRUE(text.contains(u'`' + file + u'`')) << file.toStdString();
    EXPECT_TRUE(text.contains(entry.source->name.section(u' ', 0, 1))) << entry.source->name.toStdString();
    ++credited;
  }
  EXPECT_GE(credited, 5);
}

}  // namespace
}  // namespace kelvora
