// What each column of a table seems to hold: a guessed kind, counts and statistics. The kind
// only proposes the first encoding plan; a profile never changes what the table stores.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "interface/data/table.h"

namespace kelvora {

enum class ColumnKind { number, category, text, boolean, vector, empty };

// "Nombre", "Catégorie", "Texte", "Booléen", "Vecteur", "Vide".
QString columnKindLabel(ColumnKind kind);
// "number", "category", "text", "boolean", "vector", "empty".
QString columnKindName(ColumnKind kind);

struct TopValue {
  QString value;  // a cellText
  qsizetype count = 0;
  friend bool operator==(const TopValue&, const TopValue&) = default;
};

struct NumericSummary {
  double min = 0;
  double max = 0;
  double mean = 0;
  double std = 0;  // population standard deviation (divisor n)
  double median = 0;
};

struct ColumnProfile {
  QString name;
  qsizetype index = 0;  // 0-based position in the table
  ColumnKind kind = ColumnKind::empty;
  qsizetype count = 0;                    // cells in the column
  qsizetype missing = 0;                  // cells for which isMissing holds
  qsizetype invalid = 0;                  // kind number only: present cells that do not read as a number
  qsizetype nonFinite = 0;                // present cells that read as an infinity (any kind)
  qsizetype distinct = 0;                 // distinct value texts, plus distinct vector lengths
  std::vector<TopValue> top;              // up to 8 most frequent, ties in order of first appearance
  std::optional<NumericSummary> numeric;  // finite numbers, kinds number and boolean only
  std::vector<qsizetype> vectorLengths;   // distinct, ascending
  QStringList invalidSamples;             // up to 5 of the cells counted in invalid, in row order
  double meanLength = 0;                  // UTF-16 units of the non-vector texts, over all present cells
};

// What decides a column's kind, counted over its present cells.
struct KindEvidence {
  qsizetype present = 0;
  qsizetype vectors = 0;
  qsizetype yesNo = 0;     // yes/no cells and texts that are a yes/no word
  qsizetype numbers = 0;   // cells that read as a number, infinities included
  qsizetype distinct = 0;  // distinct cellTexts of the non-vector cells
  double totalLength = 0;  // UTF-16 units of those cellTexts
};
// Empty, vector, boolean, number (80 % numbers), category (few distinct short values), text.
ColumnKind guessColumnKind(const KindEvidence& evidence);

// The profile of a column by the plain rules (column_profile.cpp): the definition, read
// top-down, and the reference the fast profiler is tested against.
ColumnProfile profileColumnReference(const Table& table, qsizetype columnIndex);

// The same profiles, fast (column_profile_fast.cpp). One profile per column, in column order.
std::vector<ColumnProfile> profileTable(const Table& table);
ColumnProfile profileColumn(const Table& table, qsizetype columnIndex);

}  // namespace kelvora
