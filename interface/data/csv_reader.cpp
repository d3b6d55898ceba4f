// The CSV reader: the program's own, since no library follows these exact rules (quotes only
// at the start of a field, characters after a closing quote kept, CR LF / CR / LF, blank
// records dropped). One pass over the text; a field is stored as a slice of the text unless
// its quotes had to be undone, which only then costs a copy.
#include <QHash>
#include <QSet>
#include <cstring>
#include <span>

#include "interface/data/data_readers.h"
#include "interface/data/import_limits.h"
#include "interface/data/parse_data_file.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/text.h"

namespace kelvora {

namespace {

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

}  // namespace

char16_t detectDelimiter(QStringView text) {
  return detectDelimiterIn(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}

namespace readers {

namespace {

// Where a field's text is: a slice of the source, or a stretch of the cell arena.
struct FieldRef {
  bool inArena = false;
  qsizetype start = 0;
  qsizetype length = 0;
};

// A stretch of the text as a view in its own form.
QAnyStringView slice(const unsigned char* begin, const unsigned char* end) {
  return QLatin1StringView(reinterpret_cast<const char*>(begin), end - begin);
}
QAnyStringView slice(const char16_t* begin, const char16_t* end) { return QStringView(begin, end); }

// Whether any unit of a word is `c` (the classic test for a zero lane, exact as a yes/no
// answer): four UTF-16 units or eight Latin-1 bytes at a time.
inline uint64_t lanesEqual(uint64_t word, char16_t c, const char16_t*) {
  const uint64_t x = word ^ (uint64_t(c) * 0x0001000100010001ull);
  return (x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull;
}
inline uint64_t lanesEqual(uint64_t word, char16_t c, const unsigned char*) {
  const uint64_t x = word ^ (uint64_t(c) * 0x0101010101010101ull);
  return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

template <typename Unit>
class CsvParser {
 public:
  static constexpr qsizetype kLanes = 8 / qsizetype(sizeof(Unit));

  CsvParser(const Unit* data, qsizetype size, qsizetype start, char16_t delimiter, TableCells& cells)
      : data_(data), p_(data_ + start), end_(data_ + size), delimiter_(delimiter), cells_(cells) {}

  // Calls onField(field, index in its record) for each field and onRecordEnd(field count)
  // at the end of each record; fails on an unclosed quote.
  template <typename OnField, typename OnRecordEnd>
  void run(OnField&& onField, OnRecordEnd&& onRecordEnd) {
    qsizetype fields = 0;
    for (;;) {
      if (p_ == end_) {
        // A last record that holds anything is closed (a trailing delimiter leaves an empty field).
        if (fields > 0) {
          onField(FieldRef{false, p_ - data_, 0}, fields++);
          onRecordEnd(fields);
        }
        return;
      }
      onField(readField(), fields++);
      if (p_ == end_) {
        onRecordEnd(fields);
        return;
      }
      const char16_t c = *p_++;
      if (c == delimiter_) continue;
      if (c == u'\r' && p_ < end_ && *p_ == u'\n') ++p_;
      onRecordEnd(fields);
      fields = 0;
    }
  }

  QAnyStringView view(const FieldRef& f) const {
    return f.inArena ? QAnyStringView(cells_.arenaView(f.start, f.length))
                     : slice(data_ + f.start, data_ + f.start + f.length);
  }

 private:
  bool endsField(char16_t c) const { return c == delimiter_ || c == u'\n' || c == u'\r'; }

  // Moves p_ to the first delimiter or line break, or to the end.
  void skipUntilFieldEnd() {
    while (end_ - p_ >= kLanes) {
      uint64_t w;
      std::memcpy(&w, p_, 8);
      if (lanesEqual(w, delimiter_, p_) | lanesEqual(w, u'\n', p_) | lanesEqual(w, u'\r', p_)) break;
      p_ += kLanes;
    }
    while (p_ < end_ && !endsField(*p_)) ++p_;
  }
  void skipUntilQuote() {
    while (end_ - p_ >= kLanes) {
      uint64_t w;
      std::memcpy(&w, p_, 8);
      if (lanesEqual(w, u'"', p_)) break;
      p_ += kLanes;
    }
    while (p_ < end_ && *p_ != u'"') ++p_;
  }

  // Reads one field and leaves p_ on the delimiter or line break that ends it (or at the end).
  FieldRef readField() {
    const Unit* const fieldStart = p_;
    if (*p_ != u'"') {
      skipUntilFieldEnd();
      return FieldRef{false, fieldStart - data_, p_ - fieldStart};
    }
    // Quoted: "" inside gives one quote; the closing quote may be followed by more characters,
    // which belong to the same field (a double quote among them is an ordinary character).
    ++p_;
    const Unit* segment = p_;
    qsizetype arenaStart = -1;  // set once the field can no longer be a slice of the text
    for (;;) {
      skipUntilQuote();
      if (p_ == end_)
        throw ImportError(QStringLiteral("Guillemet ouvrant sans guillemet fermant dans le fichier."),
                          QStringLiteral("Vérifiez les champs entre guillemets."));
      if (p_ + 1 < end_ && p_[1] == u'"') {
        if (arenaStart < 0) arenaStart = cells_.arenaSize();
        appendToArena(segment, p_ + 1);  // up to and with one quote
        p_ += 2;
        segment = p_;
        continue;
      }
      break;
    }
    const Unit* const closing = p_++;
    const Unit* const after = p_;
    skipUntilFieldEnd();
    if (arenaStart < 0 && after == p_) return FieldRef{false, segment - data_, closing - segment};
    if (arenaStart < 0) arenaStart = cells_.arenaSize();
    appendToArena(segment, closing);
    appendToArena(after, p_);
    return FieldRef{true, arenaStart, cells_.arenaSize() - arenaStart};
  }

  void appendToArena(const unsigned char* begin, const unsigned char* end) {
    cells_.appendCompactToArena(begin, end - begin);
  }
  void appendToArena(const char16_t* begin, const char16_t* end) {
    cells_.appendToArena(QStringView(begin, end));
  }

  const Unit* const data_;
  const Unit* p_;
  const Unit* const end_;
  const char16_t delimiter_;
  TableCells& cells_;
};

// Header fields to unique column names. Empty fields are named colonne_{n}; a repeated name
// gets _2, _3... in order of appearance. When such a suffixed name is already a name of the
// header (a, a, a_2), the next free number is taken instead (a, a_3, a_2): names that appear
// in the header are kept by their first occurrence, and every name is unique.
QStringList columnNames(const QStringList& fields, bool* renamed) {
  QStringList bases;
  QSet<QString> trimmedFields;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    const QString t = trimmed(fields[i]);
    trimmedFields.insert(t);
    bases.append(t.isEmpty() ? QStringLiteral("colonne_%1").arg(i + 1) : t);
  }
  *renamed = trimmedFields.size() != fields.size();
  QSet<QString> used(bases.begin(), bases.end());
  QHash<QString, qsizetype> seen;  // base name -> last suffix number given
  QStringList names;
  names.reserve(bases.size());
  for (const QString& base : bases) {
    auto it = seen.find(base);
    if (it == seen.end()) {
      seen.insert(base, 1);
      names.append(base);
      continue;
    }
    qsizetype k = ++it.value();
    QString name = base + u'_' + QString::number(k);
    while (used.contains(name)) {
      *renamed = true;
      name = base + u'_' + QString::number(++k);
    }
    it.value() = k;
    used.insert(name);
    names.append(name);
  }
  return names;
}

}  // namespace

namespace {

template <typename Unit>
Table readCsvUnits(const DataText& text, const Unit* data, qsizetype start, const QString& fileName) {
  const char16_t delimiter =
      fileName.toLower().endsWith(u".tsv") ? u'\t' : detectDelimiterIn(data + start, text.size() - start);
  auto cells = std::make_shared<TableCells>(text, 0);
  CsvParser<Unit> parser(data, text.size(), start, delimiter, *cells);

  bool haveHeader = false;
  QStringList header;
  qsizetype columnCount = 0;
  qsizetype rows = 0;
  qsizetype recordNumber = 1;  // the header is record 1
  bool storing = false;
  FieldRef first;  // first field of the current record, kept until the record is known not blank
  qsizetype ragged = 0;
  QStringList warnings;

  auto store = [&](qsizetype column, const FieldRef& f) {
    if (f.inArena)
      cells->setArenaText(column, f.start, f.length);
    else
      cells->setSourceText(column, f.start, f.length);
  };
  auto startRow = [&] {
    ++rows;
    storing = withinLimits(rows, columnCount);
    if (storing) {
      cells->beginRow();
      store(0, first);
    } else if (first.inArena) {
      cells->truncateArena(first.start);
    }
  };

  parser.run(
      [&](const FieldRef& f, qsizetype index) {
        if (!haveHeader) {
          header.append(f.inArena ? parser.view(f).toString() : text.mid(f.start, f.length));
          if (f.inArena) cells->truncateArena(f.start);
          return;
        }
        if (index == 0) {
          first = f;
          return;
        }
        if (index == 1) startRow();
        if (storing && index < columnCount)
          store(index, f);
        else if (f.inArena)
          cells->truncateArena(f.start);
      },
      [&](qsizetype fieldCount) {
        if (!haveHeader) {
          if (fieldCount == 1 && isBlank(header[0])) {
            header.clear();
            return;
          }
          haveHeader = true;
          columnCount = header.size();
          if (columnCount <= kImportLimits.columns)
            for (qsizetype c = 0; c < columnCount; ++c) cells->addColumn();
          return;
        }
        if (fieldCount == 1) {
          if (trimmedCellText(parser.view(first)).size() == 0) {
            if (first.inArena) cells->truncateArena(first.start);
            return;
          }
          startRow();
        }
        ++recordNumber;
        if (fieldCount != columnCount && ++ragged <= kImportLimits.warnings)
          warnings.append(QStringLiteral("Ligne %1 : %2 champ(s) au lieu de %3 ; %4")
                              .arg(recordNumber)
                              .arg(fieldCount)
                              .arg(columnCount)
                              .arg(fieldCount < columnCount
                                       ? QStringLiteral("champs manquants laissés vides.")
                                       : QStringLiteral("champs en trop ignorés.")));
      });

  if (!haveHeader) throw ImportError(QStringLiteral("Le fichier CSV est vide."));
  if (ragged > kImportLimits.warnings)
    warnings.append(QStringLiteral("… et %1 autres lignes de longueur incohérente.")
                        .arg(ragged - kImportLimits.warnings));
  bool renamed = false;
  QStringList columns = columnNames(header, &renamed);
  if (renamed)
    warnings.append(QStringLiteral("Noms de colonnes en double ou vides : renommés automatiquement."));
  if (delimiter == u'\t')
    warnings.append(QStringLiteral("Séparateur détecté : tabulation."));
  else if (delimiter != u',')
    warnings.append(QStringLiteral("Séparateur détecté : « %1 ».").arg(QChar(delimiter)));
  checkTable(rows, columnCount);
  cells->finish();
  return Table(fileName, QStringLiteral("csv"), std::move(columns), std::move(cells), std::move(warnings));
}

}  // namespace

Table readCsv(const DataText& text, qsizetype start, const QString& fileName) {
  if (text.isCompact()) return readCsvUnits(text, text.compactData(), start, fileName);
  return readCsvUnits(text, text.utf16Data(), start, fileName);
}

}  // namespace readers

}  // namespace kelvora
