/*
 * Encodes values into the column blocks of a cell store and joins two stores built over the same
 * source text. beginRow must come before the setters, because it points currentBlocks_ at the
 * blocks that they write to. Each setter builds a 64-bit cell, and put stores its 32-bit form when
 * there is one or else widens the block first. Arena texts, long texts and vectors leave their
 * content in arena_, spans_ or numbers_, so their cells hold offsets or indexes that appendRows
 * has to rebase when it takes over another store's blocks.
 */
#include "interface/data/table_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/large_pages.h"

namespace kelvora {

// The cached pointers are read from source_, which is declared before them and so is already
// initialized, and not from the moved-from parameter. Columns start without blocks and with null
// current pointers until beginRow supplies them.
TableCells::TableCells(DataText source, qsizetype columnCount)
    : source_(std::move(source)),
      sourceCompact_(source_.isCompact()),
      sourceLatin1Data_(reinterpret_cast<const char*>(source_.compactData())),
      sourceCompactData_(source_.compactData()),
      sourceData_(source_.utf16Data()),
      columns_(size_t(columnCount)),
      currentBlocks_(size_t(columnCount), nullptr) {}

// The free rooms point into the other arena, so both must change hands together. Resetting `other`
// keeps it from handing out the same rooms again.
void TableCells::Slabs::adopt(Slabs&& other) {
  arena_.adopt(std::move(other.arena_));
  freeCompact_.insert(freeCompact_.end(), other.freeCompact_.begin(), other.freeCompact_.end());
  other = Slabs();
}

// A recycled room still holds its former cells, which is why missingBlock fills it before use.
uint32_t* TableCells::Slabs::compactRoom() {
  if (!freeCompact_.empty()) {
    uint32_t* room = freeCompact_.back();
    freeCompact_.pop_back();
    return room;
  }
  return static_cast<uint32_t*>(arena_.take(size_t(kBlockSize) * sizeof(uint32_t)));
}

uint64_t* TableCells::Slabs::wideRoom() {
  return static_cast<uint64_t*>(arena_.take(size_t(kBlockSize) * sizeof(uint64_t)));
}

TableCells::Block TableCells::missingBlock() {
  Block block;
  block.compact = slabs_.compactRoom();
  std::fill_n(block.compact, kBlockSize, kCompactMissing);
  return block;
}

bool TableCells::compactForm(uint64_t bits, uint32_t& out) {
  if (isTagged(bits)) {
    const uint64_t payload = bits & kPayloadMask;
    switch ((bits >> 48) & 7) {
      case kTagMissing:
        out = kCompactMissing;
        return true;
      case kTagBoolean:
        out = kCompactBoolean | uint32_t(payload);
        return true;
      case kTagSourceText: {
        const uint64_t offset = payload >> kLengthBits, length = payload & (kInlineLimit - 1);
        // 31 bits are left below the tag bit: 26 for the offset and 5 for the length, so a slice
        // of 32 units or more does not fit.
        if (offset >= (uint64_t(1) << (31 - kCompactLengthBits)) ||
            length >= (uint64_t(1) << kCompactLengthBits))
          return false;
        out = uint32_t(offset << kCompactLengthBits | length);
        return true;
      }
      default:
        return false;
    }
  }
  double x;
  std::memcpy(&x, &bits, sizeof x);
  // The smallest k for which m / 10^k, computed as the reader will, is the very same double
  // (so -0, whose m would be 0, stays wide).
  constexpr double kLimit = double(1 << (kCompactMantissaBits - 1));
  if (!(std::fabs(x) < kLimit)) return false;  // also NaN and the infinities
  for (uint32_t k = 0; k < 8; ++k) {
    const double scaled = std::nearbyint(x * kPowersOfTen[k]);
    // Scaling further only makes the value larger, so no later k could fit; the test also keeps
    // the conversion to int32_t in range.
    if (!(std::fabs(scaled) < kLimit)) return false;
    const int32_t m = int32_t(scaled);
    const double back = double(m) / kPowersOfTen[k];
    if (std::memcmp(&back, &x, sizeof x) == 0) {
      out = kCompactNumber | (uint32_t(m) & ((1u << kCompactMantissaBits) - 1)) << 3 | k;
      return true;
    }
  }
  return false;
}

uint64_t TableCells::wideForm(uint32_t bits) {
  if (bits < kCompactTagged)
    return tagged(kTagSourceText, uint64_t(bits >> kCompactLengthBits) << kLengthBits |
                                      uint64_t(bits & ((1u << kCompactLengthBits) - 1)));
  if (bits >= kCompactNumber) {
    // The left shift drops the two tag bits and puts the sign of m on top; the right shift then
    // drops k and extends the sign. 0xC00003E9 gives 125 again, with k = 1.
    const int32_t m = int32_t(bits << 2) >> 5;
    const double x = double(m) / kPowersOfTen[bits & 7];
    uint64_t wide;
    std::memcpy(&wide, &x, sizeof wide);
    return wide;
  }
  if (bits == kCompactMissing) return kMissing;
  return tagged(kTagBoolean, bits & 1);
}

// Needs a block that is still compact. All its cells are converted, including those not yet set,
// which stay missing.
void TableCells::widen(Block& block) {
  uint64_t* wide = slabs_.wideRoom();
  for (size_t i = 0; i < size_t(kBlockSize); ++i) wide[i] = wideForm(block.compact[i]);
  block.wide = wide;
  slabs_.release(block.compact);
  block.compact = nullptr;
}

qsizetype TableCells::addColumn() {
  auto& blocks = columns_.emplace_back();
  // One block for each started group of 4096 rows: 5000 rows give blocks at 0 and 4096. The last
  // one holds the current row, so the new column can be set in it at once.
  for (qsizetype row = 0; row < rows_; row += kBlockSize) blocks.push_back(missingBlock());
  currentBlocks_.push_back(blocks.empty() ? nullptr : &blocks.back());
  return qsizetype(columns_.size()) - 1;
}

void TableCells::beginRow() {
  if ((rows_ & (kBlockSize - 1)) == 0) {
    // A fresh block for every column, every cell missing until set.
    for (size_t c = 0; c < columns_.size(); ++c) {
      // Growing the vector may move its Block entries, so the current pointer is taken again after
      // each push.
      columns_[c].push_back(missingBlock());
      currentBlocks_[c] = &columns_[c].back();
    }
  }
  rowInBlock_ = size_t(rows_ & (kBlockSize - 1));
  ++rows_;
}

void TableCells::setNumber(qsizetype column, double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // A NaN with its sign bit set could pass for a tagged cell, so every NaN is stored with one
  // untagged pattern.
  if (std::isnan(x)) bits = kCanonicalNaN;
  setPacked(column, bits);
}

uint64_t TableCells::textBits(uint64_t offset, uint64_t length, bool inArena) {
  // Inline cells need an offset below 2^26 and a length below 2^22; others store the index of a
  // new span.
  if (offset < kOffsetLimit && length < kInlineLimit)
    return tagged(inArena ? kTagArenaText : kTagSourceText, offset << kLengthBits | length);
  spans_.push_back({offset, uint32_t(length), inArena});
  return tagged(kTagLongText, spans_.size() - 1);
}

// Source slices pass unchanged since both stores share the source. With an arenaBase of 1000, an
// arena text at 20 moves to 1020, and may need a span if that passes the inline limit.
uint64_t TableCells::carriedOver(const TableCells& other, uint64_t bits, uint64_t arenaBase) {
  if (!isTagged(bits)) return bits;
  const uint64_t payload = bits & kPayloadMask;
  switch ((bits >> 48) & 7) {
    case kTagArenaText:
      return textBits((payload >> kLengthBits) + arenaBase, payload & (kInlineLimit - 1), true);
    case kTagLongText: {
      const Span& s = other.spans_[size_t(payload)];
      return textBits(s.offset + (s.inArena ? arenaBase : 0), s.length, s.inArena);
    }
    case kTagVector: {
      const Span& s = other.spans_[size_t(payload)];
      spans_.push_back({numbers_.size(), s.length, false});
      numbers_.insert(numbers_.end(), other.numbers_.begin() + std::ptrdiff_t(s.offset),
                      other.numbers_.begin() + std::ptrdiff_t(s.offset + s.length));
      return tagged(kTagVector, spans_.size() - 1);
    }
    default:
      return bits;
  }
}

void TableCells::appendRows(TableCells&& other) {
  // Taken before the insertion, as this is where the other arena's first unit lands.
  const uint64_t arenaBase = arena_.size();
  arena_.insert(arena_.end(), other.arena_.begin(), other.arena_.end());
  keptArena_ = arenaSize();
  other.arena_ = std::vector<char16_t>();
  const qsizetype rows = other.rows_;
  if (rows == 0) return;
  // Done before any widening or new block below, so that rooms come from the joined slabs and the
  // adopted blocks outlive `other`.
  slabs_.adopt(std::move(other.slabs_));
  // Other's rows start `shift` cells into this store's last block.
  const size_t shift = size_t(rows_ & (kBlockSize - 1));
  const size_t stay = size_t(kBlockSize) - shift;  // cells of a block that stay in it
  // With shift 4000, 200 rows need 2 blocks although `other` filled only one, while 50 rows still
  // fit in 1.
  const size_t blocksNeeded = (shift + size_t(rows) + size_t(kBlockSize) - 1) >> kBlockBits;
  for (size_t c = 0; c < columns_.size(); ++c) {
    std::vector<Block>& to = columns_[c];
    std::vector<Block>& from = other.columns_[c];
    // Other's texts of its arena, long texts and vectors are now this store's.
    for (Block& block : from)
      if (block.wide)
        for (size_t i = 0; i < size_t(kBlockSize); ++i)
          block.wide[i] = carriedOver(other, block.wide[i], arenaBase);
    if (shift == 0) {
      to.insert(to.end(), from.begin(), from.end());
    } else {
      // Every cell moves `shift` places on: from the last block to the first, a block's
      // first cells move to its end and it takes the last cells of the block before.
      if (from.size() < blocksNeeded) from.push_back(missingBlock());
      // Going backwards, each block reads the tail of the one before while that is still
      // unshifted.
      for (size_t k = from.size(); k-- > 0;) {
        Block& block = from[k];
        const Block* before = k > 0 ? &from[k - 1] : nullptr;
        // A compact block cannot receive 64-bit cells, so it is widened before the tail is copied
        // in.
        if (!block.wide && before && before->wide) widen(block);
        if (block.wide) {
          std::memmove(block.wide + shift, block.wide, stay * sizeof(uint64_t));
          if (before)
            for (size_t i = 0; i < shift; ++i)
              block.wide[i] = before->wide ? before->wide[stay + i] : wideForm(before->compact[stay + i]);
        } else {
          std::memmove(block.compact + shift, block.compact, stay * sizeof(uint32_t));
          if (before) std::memcpy(block.compact, before->compact + stay, shift * sizeof(uint32_t));
        }
      }
      // The first block's cells from `shift` on complete this store's last block.
      Block& last = to.back();
      const Block& head = from.front();
      // With shift 4000 and 200 rows, cells 4000 to 4095 are filled here and the other 104 rows
      // are already at the start of the next block.
      const size_t end = std::min(size_t(kBlockSize), shift + size_t(rows));
      for (size_t i = shift; i < end; ++i) {
        if (head.wide)
          put(last, i, head.wide[i]);
        else if (last.wide)
          last.wide[i] = wideForm(head.compact[i]);
        else
          last.compact[i] = head.compact[i];
      }
      if (!head.wide) slabs_.release(head.compact);
      to.insert(to.end(), from.begin() + 1, from.end());
    }
    // The insertion may have moved the Block entries, so the old pointer cannot be kept.
    currentBlocks_[c] = &to.back();
  }
  rows_ += rows;
  // The current row is now the last appended one; rows is at least 1 here, so the subtraction is
  // valid.
  rowInBlock_ = size_t((rows_ - 1) & (kBlockSize - 1));
  other.columns_.clear();
  other.rows_ = 0;
}

void TableCells::setWidenedSourceText(qsizetype column, qsizetype offset, qsizetype length) {
  const qsizetype start = arenaSize();
  appendCompactToArena(sourceCompactData_ + offset, length);
  setArenaText(column, start);
  // Raises the floor of truncateArena, so that dropping a field begun earlier cannot cut off this
  // text.
  keptArena_ = arenaSize();
}

void TableCells::setText(qsizetype column, QAnyStringView text) {
  const qsizetype start = arenaSize();
  if (!isUtf16Text(text))
    appendToArena(QLatin1StringView(static_cast<const char*>(text.data()), text.size()));
  else
    appendToArena(QStringView(static_cast<const char16_t*>(text.data()), text.size()));
  setArenaText(column, start);
}

// Takes everything from arenaStart to the end of the arena, so nothing else may be appended in
// between.
void TableCells::setArenaText(qsizetype column, qsizetype arenaStart) {
  setTextSpan(column, uint64_t(arenaStart), uint64_t(arenaSize() - arenaStart), true);
}

void TableCells::setArenaText(qsizetype column, qsizetype arenaStart, qsizetype length) {
  setTextSpan(column, uint64_t(arenaStart), uint64_t(length), true);
}

void TableCells::setVector(qsizetype column, std::span<const double> values) {
  // The span is recorded before the numbers are added, while numbers_.size() is still their start.
  spans_.push_back({numbers_.size(), uint32_t(values.size()), false});
  numbers_.insert(numbers_.end(), values.begin(), values.end());
  setPacked(column, tagged(kTagVector, spans_.size() - 1));
}

// Text and vector views must not point into this store's own arena_ or numbers_, because the
// insertion may move them. A text is copied to the arena even if it was a source slice.
void TableCells::setCell(qsizetype column, const CellView& cell) {
  switch (cell.kind) {
    case CellKind::missing:
      setMissing(column);
      break;
    case CellKind::number:
      setNumber(column, cell.number);
      break;
    case CellKind::text:
      setText(column, cell.text);
      break;
    case CellKind::boolean:
      setBoolean(column, cell.boolean);
      break;
    case CellKind::vector:
      setVector(column, cell.vector);
      break;
  }
}

void TableCells::reserveArena(qsizetype units) {
  arena_.reserve(size_t(units));
  preferLargePages(arena_.data(), arena_.capacity() * sizeof(char16_t));
  arenaReserved_ = true;
}

// Cells hold offsets and not addresses, so they survive a move of these vectors, but views taken
// earlier may not.
void TableCells::finish() {
  if (!arenaReserved_) arena_.shrink_to_fit();
  numbers_.shrink_to_fit();
  spans_.shrink_to_fit();
}

}  // namespace kelvora
