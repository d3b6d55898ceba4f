// The fast profiler: columns walked a few at a time down the rows, each cell's value counted
// in a small dictionary or noted as a 16-byte occurrence for a radix grouping, the median by
// a radix selection, wide tables over two threads. It gives exactly the profile of the plain
// rules in column_profile.cpp (profileColumnReference), which tests/data holds it to.
#include <QHash>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <set>

#include "base/parallel.h"
#include "interface/data/column_profile.h"
#include "interface/data/profile_list_room.h"
#include "interface/data/profile_summary.h"
#include "interface/data/profile_values.h"
#include "interface/shell/core/number_text.h"

namespace kelvora {

namespace {

using namespace profile_fast;

// The profile of one column, fed its cells in row order. One accumulator serves column after
// column (reset between them), so that its lists are allocated and faulted in once per thread.
class ColumnAccumulator {
 public:
  explicit ColumnAccumulator(ListRoom* room)
      : others_(RoomAllocator<Occurrence>(room)), finite_(RoomAllocator<uint64_t>(room)) {}

  // Room for every row at once: untouched room costs no memory, and growing by copies would
  // briefly hold twice the list.
  void reset(qsizetype rows) {
    smallTexts_.clear();
    smallNumbers_.clear();
    smallDecimals_.clear();
    textProbe_ = numberProbe_ = decimalProbe_ = Probing();
    others_.clear();
    finite_.clear();
    lengths_.clear();
    lastLength_ = -1;
    notANumberRows_.clear();
    present_ = vectors_ = yesNoLike_ = numeric_ = nonFinite_ = notANumber_ = decimals_ = 0;
    totalLength_ = 0;
    finite_.reserve(size_t(rows));
    others_.reserve(size_t(rows));
  }

  void add(qsizetype row, const CellView& cell) {
    switch (cell.kind) {
      case CellKind::missing:
        return;
      case CellKind::vector:
        ++present_;
        ++vectors_;
        if (qsizetype(cell.vector.size()) != lastLength_) {
          lastLength_ = qsizetype(cell.vector.size());
          lengths_.insert(lastLength_);
        }
        countNotANumber(row);
        return;
      case CellKind::number:
        addNumber(row, cell.number);
        return;
      case CellKind::boolean:
        ++present_;
        ++yesNoLike_;
        ++numeric_;
        finite_.push_back(std::bit_cast<uint64_t>(cell.boolean ? 1.0 : 0.0));
        countText(cell.boolean ? QStringView(u"true") : QStringView(u"false"), row);
        return;
      case CellKind::text:
        addText(row, cell.text);
        return;
    }
  }

  // `sortBuffer`: scratch room, shared by the accumulators of a thread.
  ColumnProfile finish(const Table& table, qsizetype columnIndex, RoomList<Occurrence>& sortBuffer);

 private:
  TopValues countValues(const Table& table, qsizetype columnIndex, RoomList<Occurrence>& sortBuffer,
                        double& totalLength);

 private:
  void addNumber(qsizetype row, double number) {
    if (std::isnan(number)) return;
    ++present_;
    // Keyed by value: two numbers share a text exactly when they are equal (0 and -0 too).
    const double x = number == 0 ? 0.0 : number;
    const uint32_t hash = hashNumber(x);
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (numberProbe_.on) {
      if (smallNumbers_.count(x, hash, bits, row, [](double a, double b) { return a == b; })) {
        if (smallNumbers_.full()) numberProbe_.hit();
        return countFinite(number);
      }
      numberProbe_.miss();
    }
    others_.push_back({uint64_t(hash) << 32 | kNumberFlag | uint64_t(row), bits});
    countFinite(number);
  }
  void countFinite(double number) {
    if (std::isfinite(number)) {
      ++numeric_;
      finite_.push_back(std::bit_cast<uint64_t>(number));
    } else {
      ++nonFinite_;
    }
  }
  void addText(qsizetype row, QAnyStringView text) {
    PlainDecimal d;
    if (readPlainDecimal(text, d)) return addDecimal(row, text.size(), d);
    const QAnyStringView t = trimmedFast(text);
    // " 3,5" is the value "3,5": it must be known by the same code.
    if (t.size() != text.size() && readPlainDecimal(t, d)) return addDecimal(row, t.size(), d);
    if (isMissingCellText(t)) return;
    ++present_;
    countText(t, row);
    if (isYesNoWord(t)) ++yesNoLike_;
    const ReadNumber r = readNumberCellText(t);
    if (r.reading != NumberReading::number)
      countNotANumber(row);
    else
      countFinite(r.value);
  }
  void countText(QAnyStringView t, qsizetype row) {
    totalLength_ += t.size();
    const TextHash hash = hashText(t);
    const uint32_t h = uint32_t(hash.first);
    if (textProbe_.on) {
      if (smallTexts_.count(t, h, hash.second, row, sameText)) {
        if (smallTexts_.full()) textProbe_.hit();
        return;
      }
      textProbe_.miss();
    }
    others_.push_back({uint64_t(h) << 32 | uint64_t(row), hash.second});
  }
  // A plain decimal is present, a number and finite: one count stands for the three.
  void addDecimal(qsizetype row, qsizetype length, const PlainDecimal& d) {
    ++decimals_;
    totalLength_ += length;
    countDecimal(d.code, row);
    finite_.push_back(std::bit_cast<uint64_t>(d.value));
  }
  void countDecimal(uint64_t code, qsizetype row) {
    const uint32_t h = uint32_t(mix(code));
    if (decimalProbe_.on) {
      if (smallDecimals_.count(code, h, code, row, [](uint64_t a, uint64_t b) { return a == b; })) {
        if (smallDecimals_.full()) decimalProbe_.hit();
        return;
      }
      decimalProbe_.miss();
    }
    others_.push_back({uint64_t(h) << 32 | kDecimalFlag | uint64_t(row), code});
  }
  void countNotANumber(qsizetype row) {
    if (++notANumber_ <= 5) notANumberRows_.push_back(row);
  }

  // Whether cells still look their value up in a full small dictionary. In a column of many
  // distinct values nearly every look-up misses after the first few rows: later cells then
  // go straight to the occurrences, and the end adds those of the dictionary's own values
  // back to their entries.
  struct Probing {
    bool on = true;
    uint32_t hits = 0, misses = 0;
    void hit() { ++hits; }
    void miss() {
      if (++misses >= 1024 && misses > 2 * hits) on = false;
    }
  };

  SmallDictionary<QAnyStringView> smallTexts_;
  SmallDictionary<double> smallNumbers_;
  SmallDictionary<uint64_t> smallDecimals_;  // plain decimal texts, by their code
  Probing textProbe_, numberProbe_, decimalProbe_;
  RoomList<Occurrence> others_;  // the cells of values beyond the small dictionaries
  qsizetype present_ = 0, vectors_ = 0, yesNoLike_ = 0, numeric_ = 0, nonFinite_ = 0, notANumber_ = 0;
  qsizetype decimals_ = 0;     // plain decimal cells, counted in neither present_ nor numeric_
  qsizetype totalLength_ = 0;  // UTF-16 units of the texts counted (a whole number of them)
  RoomList<uint64_t> finite_;  // the finite numbers' bits, in row order
  std::set<qsizetype> lengths_;
  qsizetype lastLength_ = -1;              // vectors of a column mostly share one length
  std::vector<qsizetype> notANumberRows_;  // the first five, for the invalid samples
};

// The cellText of a present text or yes/no cell, as a view.
QAnyStringView valueText(const CellView& cell) {
  if (cell.kind == CellKind::boolean) return cell.boolean ? QStringView(u"true") : QStringView(u"false");
  return trimmedFast(cell.text);
}

// Distinct values: texts by their cellText, numbers by value; numbers then join the texts
// that write the same ("3" and 3 are one value), which only a column holding both needs.
// Adds the length of the numbers' texts to `totalLength`.
TopValues ColumnAccumulator::countValues(const Table& table, qsizetype columnIndex,
                                         RoomList<Occurrence>& sortBuffer, double& totalLength) {
  auto textOf = [&](qsizetype row) { return valueText(table.cell(row, columnIndex)); };
  const bool mixed = !(smallTexts_.entries().empty() && smallDecimals_.entries().empty()) &&
                     !smallNumbers_.entries().empty();
  TopValues top;
  std::vector<Value> texts, numbers;  // only for a column of both kinds
  auto onText = [&](const Value& v) { mixed ? texts.push_back(v) : top.offer(v); };
  auto onNumber = [&](const Value& v) {
    totalLength += double(v.count) * double(canonicalNumberUtf8(v.number).size());
    mixed ? numbers.push_back(v) : top.offer(v);
  };
  groupValues(others_, sortBuffer, [&](const Occurrence& o, qsizetype count) {
    const qsizetype row = qsizetype(o.key & kRowMask);
    const uint32_t hash = uint32_t(o.key >> 32);
    if (o.key & kNumberFlag) {
      if (!numberProbe_.on)
        if (auto* e = smallNumbers_.find(hash, o.check)) return void(e->count += count);
      double x;
      std::memcpy(&x, &o.check, sizeof x);
      onNumber({count, row, true, x});
    } else if (o.key & kDecimalFlag) {
      if (!decimalProbe_.on)
        if (auto* e = smallDecimals_.find(hash, o.check)) return void(e->count += count);
      onText({count, row, false});
    } else {
      if (!textProbe_.on)
        if (auto* e = smallTexts_.find(hash, o.check)) return void(e->count += count);
      onText({count, row, false});
    }
  });
  for (const auto& e : smallTexts_.entries()) onText({e.count, e.first, false});
  for (const auto& e : smallDecimals_.entries()) onText({e.count, e.first, false});
  for (const auto& e : smallNumbers_.entries()) onNumber({e.count, e.first, true, e.key});
  if (mixed) {
    QHash<QString, size_t> textIndex;
    for (size_t i = 0; i < texts.size(); ++i) textIndex.insert(textOf(texts[i].first).toString(), i);
    for (const Value& n : numbers) {
      const auto it = textIndex.constFind(canonicalNumber(n.number));
      if (it == textIndex.constEnd()) {
        texts.push_back(n);
        continue;
      }
      Value& v = texts[*it];
      v.count += n.count;
      if (n.first < v.first) v = {v.count, n.first, true, n.number};  // the number came first
    }
    for (const Value& v : texts) top.offer(v);
  }
  return top;
}

ColumnProfile ColumnAccumulator::finish(const Table& table, qsizetype columnIndex,
                                        RoomList<Occurrence>& sortBuffer) {
  ColumnProfile profile;
  profile.name = table.columns.value(columnIndex);
  profile.index = columnIndex;
  profile.count = table.rowCount();
  present_ += decimals_;
  numeric_ += decimals_;
  decimals_ = 0;
  profile.missing = profile.count - present_;
  profile.nonFinite = nonFinite_;

  double totalLength = double(totalLength_);
  const TopValues top = countValues(table, columnIndex, sortBuffer, totalLength);
  const qsizetype distinctValues = top.distinct();
  const double p = double(present_);

  profile.kind =
      guessColumnKind({present_, vectors_, yesNoLike_, numeric_ + nonFinite_, distinctValues, totalLength});

  if (profile.kind == ColumnKind::number) {
    profile.invalid = notANumber_;
    for (qsizetype row : notANumberRows_) {
      const CellView cell = table.cell(row, columnIndex);
      profile.invalidSamples.append(cell.kind == CellKind::vector ? vectorPlainText(cell.vector)
                                                                  : cell.text.toString());
    }
  }

  if ((profile.kind == ColumnKind::number || profile.kind == ColumnKind::boolean) && !finite_.empty()) {
    profile.numeric = summarize(finite_);
  }

  for (const Value& v : top.best())
    profile.top.push_back(
        {v.isNumber ? canonicalNumber(v.number) : valueText(table.cell(v.first, columnIndex)).toString(),
         v.count});

  profile.distinct = distinctValues + (vectors_ > 0 ? qsizetype(lengths_.size()) : 0);
  profile.vectorLengths.assign(lengths_.begin(), lengths_.end());
  profile.meanLength = present_ > 0 ? totalLength / p : 0;
  return profile;
}

// Columns walked together: a walk down one column of a text kept row after row reads a
// line of memory per row for a few bytes of it, the neighbouring cells of the same line
// going unused, and in a wide table each row of the walk is a new page to look up.
// Neighbouring columns are therefore profiled in one walk, as many as keep their lists (24
// bytes a cell, and 16 more for the thread's sorting room) within a few MiB: profiling is
// the moment of an import that holds the most memory.
constexpr qsizetype kCellsPerWalk = qsizetype(1) << 17;
constexpr qsizetype kMostColumnsPerWalk = 16;

// What a thread keeps from walk to walk.
struct Walker {
  ListRoom room;  // first, so that it outlives the lists
  std::vector<ColumnAccumulator> accumulators;
  RoomList<Occurrence> sortBuffer{RoomAllocator<Occurrence>(&room)};
};

// Profiles columns [first, first + count) in one walk down the rows, into `profiles`.
void profileColumns(Walker& walker, const Table& table, qsizetype first, qsizetype count,
                    std::vector<ColumnProfile>& profiles) {
  std::vector<ColumnAccumulator>& accumulators = walker.accumulators;
  const TableCells& cells = table.cells();
  const qsizetype rows = cells.rowCount();
  while (qsizetype(accumulators.size()) < count) accumulators.emplace_back(&walker.room);
  walker.sortBuffer.reserve(size_t(rows));  // once, rather than grown by copies in the room
  for (qsizetype k = 0; k < count; ++k) accumulators[size_t(k)].reset(rows);
  // The texts of a row further down are asked for ahead of use: the work on one cell is long
  // enough that the processor would not reach the next row's loads before a miss is over, so
  // a walk a row of text apart would wait on memory at each row. The first and last columns'
  // texts bound the row's stretch of text. The store's own prefetch takes the address from
  // the cell's bits: decoding the whole cell for it cost more.
  constexpr qsizetype kAhead = 16;
  const qsizetype last = first + count - 1;
  cells.forEachInColumns(first, count, [&](qsizetype row, qsizetype k, const CellView& cell) {
    if (k == 0 && row + kAhead < rows) {
      cells.prefetch(row + kAhead, first);
      if (last != first) cells.prefetch(row + kAhead, last);
    }
    accumulators[size_t(k)].add(row, cell);
  });
  // The lists stay for the next walk rather than being faulted in again.
  for (qsizetype k = 0; k < count; ++k)
    profiles[size_t(first + k)] = accumulators[size_t(k)].finish(table, first + k, walker.sortBuffer);
}

}  // namespace

ColumnProfile profileColumn(const Table& table, qsizetype columnIndex) {
  Walker walker;
  std::vector<ColumnProfile> profiles(size_t(table.columnCount()));
  profileColumns(walker, table, columnIndex, 1, profiles);
  return std::move(profiles[size_t(columnIndex)]);
}

std::vector<ColumnProfile> profileTable(const Table& table) {
  const qsizetype columns = table.columnCount();
  const qsizetype rows = table.rowCount();
  std::vector<ColumnProfile> profiles(static_cast<size_t>(columns));
  if (columns == 0) return profiles;
  const qsizetype perWalk = std::clamp<qsizetype>(kCellsPerWalk / std::max<qsizetype>(rows, 1), 1,
                                                  std::min(kMostColumnsPerWalk, columns));
  const qsizetype walks = (columns + perWalk - 1) / perWalk;
  // Columns are independent and the table is immutable: on a large table a second thread
  // takes walks too, each thread the next one not yet taken, with a walker of its own, and
  // writes only its own profiles.
  const bool twoThreads = parallel::hardwareThreads() >= 2 && walks >= 2 && rows * columns >= 40000;
  std::atomic<qsizetype> nextWalk{0};
  parallel::forEach(twoThreads ? 2 : 1, 2, [&](int) {
    Walker walker;
    try {
      for (qsizetype w = nextWalk++; w < walks; w = nextWalk++) {
        const qsizetype first = w * perWalk;
        profileColumns(walker, table, first, std::min(perWalk, columns - first), profiles);
      }
    } catch (...) {
      nextWalk = walks;  // the other thread takes no further walk
      throw;
    }
  });
  return profiles;
}

}  // namespace kelvora
