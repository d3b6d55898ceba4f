// kelvora-cli read FILE: reads a data file exactly as an import does and prints what the
// program would make of it, as one JSON object: a teacher checks a file before a class.
//   success: {"format", "columns", "rowCount", "warnings", "rows" (the first 5, cellString
//            texts, null for no value), "profiles": [...]}
//   failure: {"error": message, "hint": hint or null}, exit status 2
#include <QFileInfo>
#include <cstdio>

#include "cli/cli_project.h"
#include "cli/cli_registry.h"
#include "interface/data/column_profile.h"
#include "interface/data/import_limits.h"
#include "interface/data/parse_data_file.h"
#include "interface/data/utf8_decoder.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/json_text.h"

namespace kelvora::cli {
namespace {

Json text(const QString& s) { return s.toStdString(); }

Json textList(const QStringList& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(text(s));
  return out;
}

Json profileJson(const ColumnProfile& p) {
  Json top = Json::array();
  for (const TopValue& t : p.top) top.push_back(Json{{"value", text(t.value)}, {"count", t.count}});
  Json numeric = nullptr;
  if (p.numeric)
    numeric = Json{{"min", p.numeric->min},
                   {"max", p.numeric->max},
                   {"mean", p.numeric->mean},
                   {"std", p.numeric->std},
                   {"median", p.numeric->median}};
  Json lengths = Json::array();
  for (qsizetype n : p.vectorLengths) lengths.push_back(n);
  return Json{{"name", text(p.name)},
              {"kind", text(columnKindName(p.kind))},
              {"count", p.count},
              {"missing", p.missing},
              {"invalid", p.invalid},
              {"nonFinite", p.nonFinite},
              {"distinct", p.distinct},
              {"top", top},
              {"numeric", numeric},
              {"vectorLengths", lengths},
              {"invalidSamples", textList(p.invalidSamples)},
              {"meanLength", p.meanLength}};
}

Json tableJson(const Table& table) {
  Json rows = Json::array();
  for (qsizetype r = 0; r < std::min<qsizetype>(5, table.rowCount()); ++r) {
    Json row = Json::array();
    for (qsizetype c = 0; c < table.columnCount(); ++c) {
      const CellView cell = table.cell(r, c);
      row.push_back(cell.kind == CellKind::missing ? Json(nullptr) : text(cellString(cell)));
    }
    rows.push_back(row);
  }
  Json profiles = Json::array();
  for (const ColumnProfile& p : profileTable(table)) profiles.push_back(profileJson(p));
  return Json{{"format", text(table.format)},
              {"columns", textList(table.columns)},
              {"rowCount", table.rowCount()},
              {"warnings", textList(table.warnings)},
              {"rows", rows},
              {"profiles", profiles}};
}

void print(const Json& value) {
  const std::string out = writeJson(value);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
}

int runRead(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvora-cli read FILE\n");
    return 1;
  }
  const QString path = QString::fromLocal8Bit(argv[1]);
  const QFileInfo info(path);
  try {
    // The import's own order: the size before anything is read, then decoding and parsing.
    if (info.size() > kImportLimits.bytes)
      throw KelvoraError(QStringLiteral("« %1 » fait %2 Mo : la limite est 50 Mo.")
                             .arg(info.fileName(), QString::number(double(info.size()) / 1048576.0, 'f', 1)));
    print(tableJson(parseDataFile(readTextFile(path), info.fileName())));
    return 0;
  } catch (const std::exception& e) {
    print(failureJson(e, QStringLiteral("lire « %1 »").arg(info.fileName())));
    return 2;
  }
}

const CliRegistrar registrar("read", "FILE", &runRead);

}  // namespace
}  // namespace kelvora::cli
