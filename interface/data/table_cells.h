// The cells of a table, packed column by column in blocks of 4096 rows, so that a 50 MiB file
// of 200 000 rows costs a few bytes per cell on top of its text instead of a QString per cell.
//
// A block starts compact, 32 bits a cell, which holds what most cells of a data file are:
// a short slice of the text, a missing cell, a yes/no value, or a number that is a small
// decimal (an integer m of 27 bits over 10^k, k < 8, kept only when that division gives back
// the very same double). The first cell of a block that does not fit turns the whole block
// into 64 bits a cell.
//
// In 64 bits a cell is a double unless it is a negative quiet NaN, which no number ever
// stored is (NaN numbers are stored as the positive quiet NaN): those carry a 3-bit tag and a
// 48-bit payload. Texts that appear verbatim in the parsed text are slices of it (offset and
// length, in the text's own units: compact bytes or UTF-16); other texts (unescaped quotes,
// decoded JSON escapes, compact stretches that Latin-1 would misread) live in a UTF-16 arena;
// long texts and vectors go through a small table of spans.
#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "base/arena.h"
#include "interface/data/cell_value.h"
#include "interface/data/data_text.h"

namespace kelvora {

class TableCells {
 public:
  static constexpr int kBlockBits = 12;  // 4096 cells (16 or 32 KiB) per block of a column
  static constexpr qsizetype kBlockSize = qsizetype(1) << kBlockBits;

  // `source` is the text that source slices refer to (shared, never copied).
  explicit TableCells(DataText source = DataText(), qsizetype columnCount = 0);
  TableCells(const TableCells&) = delete;  // blocks point into the store's own slabs
  TableCells& operator=(const TableCells&) = delete;

  qsizetype rowCount() const { return rows_; }
  qsizetype columnCount() const { return qsizetype(columns_.size()); }

  CellView cell(qsizetype row, qsizetype column) const {
    const Block& block = columns_[size_t(column)][size_t(row >> kBlockBits)];
    const size_t i = size_t(row & (kBlockSize - 1));
    return block.wide ? decode(block.wide[i]) : decodeCompact(block.compact[i]);
  }

  // Calls fn(row, CellView) for every cell of a column, in row order.
  template <typename Fn>
  void forEachInColumn(qsizetype column, Fn&& fn) const {
    forEachInColumnRange(column, 0, rows_, fn);
  }

  // The same for rows [first, last) only.
  template <typename Fn>
  void forEachInColumnRange(qsizetype column, qsizetype first, qsizetype last, Fn&& fn) const {
    const auto& blocks = columns_[size_t(column)];
    for (qsizetype row = first; row < last;) {
      const Block& block = blocks[size_t(row >> kBlockBits)];
      const qsizetype end = std::min(last, ((row >> kBlockBits) + 1) << kBlockBits);
      if (block.wide)
        for (; row < end; ++row) fn(row, decode(block.wide[size_t(row & (kBlockSize - 1))]));
      else
        for (; row < end; ++row) fn(row, decodeCompact(block.compact[size_t(row & (kBlockSize - 1))]));
    }
  }

  // Calls fn(row, k, CellView) for the cells of columns first + k, k in [0, count), row after
  // row and in column order within a row.
  template <typename Fn>
  void forEachInColumns(qsizetype first, qsizetype count, Fn&& fn) const {
    std::vector<const Block*> blocks(static_cast<size_t>(count));
    for (qsizetype row = 0; row < rows_;) {
      const size_t b = size_t(row >> kBlockBits);
      for (qsizetype k = 0; k < count; ++k) blocks[size_t(k)] = &columns_[size_t(first + k)][b];
      const qsizetype end = std::min(rows_, row + kBlockSize);
      for (size_t i = 0; row < end; ++row, ++i)
        for (qsizetype k = 0; k < count; ++k) {
          const Block& block = *blocks[size_t(k)];
          fn(row, k, block.wide ? decode(block.wide[i]) : decodeCompact(block.compact[i]));
        }
    }
  }

  // Asks the processor to fetch a text cell's characters ahead of use: a column's texts lie
  // a row apart in the parsed text, and a walk down a column otherwise waits on memory at
  // every cell.
  void prefetch(qsizetype row, qsizetype column) const {
    const Block& block = columns_[size_t(column)][size_t(row >> kBlockBits)];
    const size_t i = size_t(row & (kBlockSize - 1));
    if (!block.wide) {
      if (block.compact[i] < kCompactTagged) prefetchSource(block.compact[i] >> kCompactLengthBits);
      return;
    }
    const uint64_t bits = block.wide[i];
    if (!isTagged(bits)) return;
    const uint64_t payload = bits & kPayloadMask;
    switch ((bits >> 48) & 7) {
      case kTagSourceText:
        prefetchSource(payload >> kLengthBits);
        break;
      case kTagArenaText:
        prefetchAt(arena_.data() + (payload >> kLengthBits));
        break;
      default:
        break;
    }
  }

  // Building, one row at a time: begin a row, set any cells (the others stay missing).
  qsizetype addColumn();  // a new column, missing in every row so far; returns its index
  void beginRow();
  void setMissing(qsizetype column) { setPacked(column, kMissing); }
  void setNumber(qsizetype column, double x);
  void setBoolean(qsizetype column, bool b) { setPacked(column, tagged(kTagBoolean, b ? 1 : 0)); }
  void setSourceText(qsizetype column, qsizetype offset, qsizetype length) {
    // A compact text's stretch that Latin-1 would misread is stored widened instead.
    if (sourceCompact_ && DataText::holdsHighBytes(sourceCompactData_ + offset, length))
      return setWidenedSourceText(column, offset, length);
    if (uint64_t(offset) < kOffsetLimit && uint64_t(length) < kInlineLimit)
      setPacked(column, tagged(kTagSourceText, uint64_t(offset) << kLengthBits | uint64_t(length)));
    else
      setTextSpan(column, uint64_t(offset), uint64_t(length), false);
  }
  void setText(qsizetype column, QAnyStringView text);  // copied into the arena (Latin-1 or UTF-16)
  void setVector(qsizetype column, std::span<const double> values);
  void setCell(qsizetype column, const CellView& cell);

  // Arena texts built piece by piece: appendToArena(...) then setArenaText(column, start).
  qsizetype arenaSize() const { return qsizetype(arena_.size()); }
  void appendToArena(QStringView piece) {
    arena_.insert(arena_.end(), reinterpret_cast<const char16_t*>(piece.utf16()),
                  reinterpret_cast<const char16_t*>(piece.utf16()) + piece.size());
  }
  void appendToArena(QLatin1StringView piece) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    arena_.insert(arena_.end(), p, p + piece.size());
  }
  void appendToArena(char16_t c) { arena_.push_back(c); }
  // A stretch of a compact text, widened.
  void appendCompactToArena(const unsigned char* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) arena_.push_back(DataText::unitOf(p[i]));
  }
  void setArenaText(qsizetype column, qsizetype arenaStart);
  void setArenaText(qsizetype column, qsizetype arenaStart, qsizetype length);
  // What was appended from `arenaStart` on, valid until the arena grows again.
  QStringView arenaView(qsizetype arenaStart, qsizetype length) const {
    return QStringView(arena_.data() + arenaStart, length);
  }
  // Forgets what was appended from `arenaStart` on (a field that is not kept), short of the
  // texts stored since.
  void truncateArena(qsizetype arenaStart) {
    arenaStart = std::max(arenaStart, keptArena_);
    if (size_t(arenaStart) < arena_.size()) arena_.resize(size_t(arenaStart));
  }

  // Adds the rows of `other`, a store of the same source text and as many columns, after
  // this one's (a file read in parts at once). Its blocks are taken over, their cells shifted
  // in place to the rows they now start at, so no second copy of the cells is ever held;
  // `other` is left empty.
  void appendRows(TableCells&& other);

  // Room for an arena of up to `units`, set aside at once (the room not written to costs no
  // memory): the arena then never moves while it grows, nor when another store's is appended.
  void reserveArena(qsizetype units);

  // Gives memory back once building is over (arena and pools are sized to their content,
  // short of an arena whose room was set aside).
  void finish();

  const DataText& source() const { return source_; }

 private:
  static constexpr uint64_t kTagMask = 0xFFF8'0000'0000'0000ull;
  static constexpr uint64_t kPayloadMask = 0x0000'FFFF'FFFF'FFFFull;
  static constexpr uint64_t kCanonicalNaN = 0x7FF8'0000'0000'0000ull;
  enum Tag : uint64_t {
    kTagMissing = 0,
    kTagBoolean = 1,
    kTagSourceText = 2,  // payload: offset << 22 | length
    kTagArenaText = 3,   // payload: offset << 22 | length
    kTagLongText = 4,    // payload: index into spans_ (source or arena)
    kTagVector = 5,      // payload: index into spans_ (numbers_)
  };
  static constexpr uint64_t kMissing = kTagMask;
  static constexpr int kLengthBits = 22;
  static constexpr uint64_t kInlineLimit = uint64_t(1) << kLengthBits;
  static constexpr uint64_t kOffsetLimit = uint64_t(1) << (48 - kLengthBits);

  struct Span {
    uint64_t offset;
    uint32_t length;
    bool inArena;
  };

  // 32-bit cells: below kCompactTagged, a slice of the text (offset << 5 | length); else
  // missing, yes/no (kCompactBoolean | b) or, with the second bit set, a number
  // (m in 27 bits << 3 | k).
  static constexpr int kCompactLengthBits = 5;
  static constexpr uint32_t kCompactTagged = 0x8000'0000u;
  static constexpr uint32_t kCompactMissing = kCompactTagged;
  static constexpr uint32_t kCompactBoolean = kCompactTagged | 2;
  static constexpr uint32_t kCompactNumber = 0xC000'0000u;
  static constexpr int kCompactMantissaBits = 27;
  static constexpr double kPowersOfTen[8] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7};

  // A block of one column: exactly one of the two is set. Both point into slabs_.
  struct Block {
    uint32_t* compact = nullptr;
    uint64_t* wide = nullptr;
  };
  Block missingBlock();

  // Cell room for blocks, taken from a few large slabs rather than one allocation per block:
  // a wide table holds thousands of blocks, and each fresh small allocation costs its own
  // page faults when first filled. Slabs grow geometrically, so a small table stays small;
  // the large ones ask for large pages. The room of a block that turned wide is kept for the
  // next compact block.
  class Slabs {
   public:
    uint32_t* compactRoom();
    uint64_t* wideRoom();
    void release(uint32_t* compact) { freeCompact_.push_back(compact); }
    // Takes over the slabs of another store, whose blocks now belong to this one.
    void adopt(Slabs&& other);

   private:
    // 64 KiB, 256 KiB, 1 MiB, then blocks on large pages from 4 MiB to 32 MiB.
    Arena arena_{size_t(64) << 10, size_t(32) << 20};
    std::vector<uint32_t*> freeCompact_;
  };

  static uint64_t tagged(uint64_t tag, uint64_t payload) { return kTagMask | (tag << 48) | payload; }
  static bool isTagged(uint64_t bits) { return (bits & kTagMask) == kTagMask; }

  // The 32-bit form of a 64-bit cell, when it has one.
  static bool compactForm(uint64_t bits, uint32_t& out);
  static uint64_t wideForm(uint32_t bits);
  void widen(Block& block);

  // Writes a cell of the current row: the block pointers of the row are kept at hand, since
  // a large file sets millions of cells.
  void setPacked(qsizetype column, uint64_t bits) { put(*currentBlocks_[size_t(column)], rowInBlock_, bits); }
  void put(Block& block, size_t i, uint64_t bits) {
    uint32_t compact;
    if (!block.wide && compactForm(bits, compact)) {
      block.compact[i] = compact;
      return;
    }
    if (!block.wide) widen(block);
    block.wide[i] = bits;
  }

  CellView decodeCompact(uint32_t bits) const {
    if (bits < kCompactTagged)
      return CellView::ofText(
          sourceView(bits >> kCompactLengthBits, qsizetype(bits & ((1u << kCompactLengthBits) - 1))));
    if (bits >= kCompactNumber) {
      const int32_t m = int32_t(bits << 2) >> 5;  // the 27 bits above k, sign extended
      return CellView::ofNumber(double(m) / kPowersOfTen[bits & 7]);
    }
    if (bits == kCompactMissing) return {};
    return CellView::ofBoolean((bits & 1) != 0);
  }
  void setTextSpan(qsizetype column, uint64_t offset, uint64_t length, bool inArena) {
    setPacked(column, textBits(offset, length, inArena));
  }
  // The cell of a text, inline or through a new span.
  uint64_t textBits(uint64_t offset, uint64_t length, bool inArena);
  // A cell of `other` as a cell of this store, once other's arena follows this one's from
  // `arenaBase` on.
  uint64_t carriedOver(const TableCells& other, uint64_t bits, uint64_t arenaBase);
  void setWidenedSourceText(qsizetype column, qsizetype offset, qsizetype length);

  CellView decode(uint64_t bits) const {
    if (!isTagged(bits)) {
      double x;
      std::memcpy(&x, &bits, sizeof x);
      return CellView::ofNumber(x);
    }
    const uint64_t payload = bits & kPayloadMask;
    switch ((bits >> 48) & 7) {
      case kTagMissing:
        return {};
      case kTagBoolean:
        return CellView::ofBoolean(payload != 0);
      case kTagSourceText:
        return CellView::ofText(sourceView(payload >> kLengthBits, qsizetype(payload & (kInlineLimit - 1))));
      case kTagArenaText:
        return CellView::ofText(
            QStringView(arena_.data() + (payload >> kLengthBits), qsizetype(payload & (kInlineLimit - 1))));
      case kTagLongText: {
        const Span& s = spans_[size_t(payload)];
        if (s.inArena) return CellView::ofText(QStringView(arena_.data() + s.offset, qsizetype(s.length)));
        return CellView::ofText(sourceView(s.offset, qsizetype(s.length)));
      }
      case kTagVector: {
        const Span& s = spans_[size_t(payload)];
        return CellView::ofVector(std::span<const double>(numbers_.data() + s.offset, s.length));
      }
    }
    return {};
  }

  // A slice of the source, in its own form.
  QAnyStringView sourceView(uint64_t offset, qsizetype length) const {
    if (sourceCompact_) return QLatin1StringView(sourceLatin1Data_ + offset, length);
    return QStringView(sourceData_ + offset, length);
  }
  void prefetchSource(uint64_t offset) const {
    if (sourceCompact_)
      prefetchAt(sourceLatin1Data_ + offset);
    else
      prefetchAt(sourceData_ + offset);
  }
  // An instruction the compiler must keep: GCC drops a __builtin_prefetch here, whose address
  // is loaded from the table, and the walk then waits on memory at every cell again.
  static void prefetchAt(const void* address) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
  }

  DataText source_;
  bool sourceCompact_ = false;
  const char* sourceLatin1Data_ = nullptr;
  const unsigned char* sourceCompactData_ = nullptr;
  qsizetype keptArena_ = 0;  // the arena up to here holds stored cells
  bool arenaReserved_ = false;
  const char16_t* sourceData_ = nullptr;
  Slabs slabs_;
  std::vector<std::vector<Block>> columns_;
  std::vector<char16_t> arena_;
  std::vector<double> numbers_;
  std::vector<Span> spans_;
  qsizetype rows_ = 0;
  std::vector<Block*> currentBlocks_;  // per column, the block of the current row
  size_t rowInBlock_ = 0;
};

}  // namespace kelvora
