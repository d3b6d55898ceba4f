// The CSV rules both CSV readers follow, whatever they read with: the delimiter's detection,
// the header's column names and the reading's warnings. The record rules themselves are
// written plainly in csv_reader.cpp (readCsvReference) and fast in csv_reader_fast.cpp.
#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

#include "interface/shell/core/text.h"

namespace kelvora::readers {

// True when every character is white space that trimming removes.
template <typename Unit>
bool isBlankUnits(const Unit* p, qsizetype n) {
  for (qsizetype i = 0; i < n; ++i)
    if (!isTrimSpace(char16_t(p[i]))) return false;
  return true;
}

template <typename Unit>
char16_t detectDelimiterIn(const Unit* text, qsizetype size) {
  // The first 20 non-blank lines, split at LF (a CR before it belongs to the line break).
  std::vector<std::span<const Unit>> lines;
  qsizetype pos = 0;
  while (pos < size && lines.size() < 20) {
    qsizetype end = pos;
    while (end < size && text[end] != u'\n') ++end;
    qsizetype length = end - pos;
    if (length > 0 && text[end - 1] == u'\r') --length;
    if (!isBlankUnits(text + pos, length)) lines.push_back({text + pos, size_t(length)});
    pos = end + 1;
  }
  const char16_t candidates[] = {u',', u';', u'\t', u'|'};
  char16_t best = u',';
  long long bestScore = -1;
  for (char16_t candidate : candidates) {
    long long first = -1;
    long long matching = 0;
    for (const auto& line : lines) {
      long long count = 0;
      bool inQuotes = false;
      for (const Unit c : line) {
        if (c == u'"')
          inQuotes = !inQuotes;
        else if (!inQuotes && c == candidate)
          ++count;
      }
      if (first < 0) first = count;
      if (count == first) ++matching;
    }
    if (first <= 0) continue;
    const long long score = matching * 1000 + first;
    if (score > bestScore) {
      bestScore = score;
      best = candidate;
    }
  }
  return best;
}

// Header fields (untrimmed) to unique column names; `renamed` tells whether the warning is due.
QStringList columnNames(const QStringList& fields, bool* renamed);

// "Ligne {n} : {k} champ(s) au lieu de {m} ; …" for a record of `fields` fields at 1-based
// record `line` (the header is record 1, blank records are not counted).
QString raggedWarning(qsizetype line, qsizetype fields, qsizetype columnCount);
// The warnings that follow the ragged ones: how many ragged records went unnamed, renamed
// columns, a delimiter other than the comma.
void appendCsvWarnings(QStringList& warnings, qsizetype raggedCount, bool renamed, char16_t delimiter);

}  // namespace kelvora::readers
