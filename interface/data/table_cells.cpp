#include "interface/data/table_cells.h"

#include <algorithm>
#include <cmath>

namespace kelvora {

TableCells::TableCells(QString source, qsizetype columnCount)
    : source_(std::move(source)),
      sourceData_(reinterpret_cast<const char16_t*>(source_.utf16())),
      columns_(size_t(columnCount)),
      currentBlocks_(size_t(columnCount), nullptr) {}

qsizetype TableCells::addColumn() {
  auto& blocks = columns_.emplace_back();
  for (qsizetype row = 0; row < rows_; row += kBlockSize) {
    auto block = std::make_unique_for_overwrite<uint64_t[]>(size_t(kBlockSize));
    std::fill_n(block.get(), kBlockSize, kMissing);
    blocks.push_back(std::move(block));
  }
  currentBlocks_.push_back(blocks.empty() ? nullptr : blocks.back().get());
  return qsizetype(columns_.size()) - 1;
}

void TableCells::beginRow() {
  if ((rows_ & (kBlockSize - 1)) == 0) {
    // A fresh block for every column, every cell missing until set.
    for (size_t c = 0; c < columns_.size(); ++c) {
      auto block = std::make_unique_for_overwrite<uint64_t[]>(size_t(kBlockSize));
      std::fill_n(block.get(), kBlockSize, kMissing);
      currentBlocks_[c] = block.get();
      columns_[c].push_back(std::move(block));
    }
  }
  rowInBlock_ = size_t(rows_ & (kBlockSize - 1));
  ++rows_;
}

void TableCells::setNumber(qsizetype column, double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  if (std::isnan(x)) bits = kCanonicalNaN;
  setPacked(column, bits);
}

void TableCells::setTextSpan(qsizetype column, uint64_t offset, uint64_t length, bool inArena) {
  if (offset < kOffsetLimit && length < kInlineLimit) {
    setPacked(column, tagged(inArena ? kTagArenaText : kTagSourceText, offset << kLengthBits | length));
    return;
  }
  spans_.push_back({offset, uint32_t(length), inArena});
  setPacked(column, tagged(kTagLongText, spans_.size() - 1));
}

void TableCells::setText(qsizetype column, QStringView text) {
  const qsizetype start = arenaSize();
  appendToArena(text);
  setArenaText(column, start);
}

void TableCells::setArenaText(qsizetype column, qsizetype arenaStart) {
  setTextSpan(column, uint64_t(arenaStart), uint64_t(arenaSize() - arenaStart), true);
}

void TableCells::setArenaText(qsizetype column, qsizetype arenaStart, qsizetype length) {
  setTextSpan(column, uint64_t(arenaStart), uint64_t(length), true);
}

void TableCells::setVector(qsizetype column, std::span<const double> values) {
  spans_.push_back({numbers_.size(), uint32_t(values.size()), false});
  numbers_.insert(numbers_.end(), values.begin(), values.end());
  setPacked(column, tagged(kTagVector, spans_.size() - 1));
}

void TableCells::setCell(qsizetype column, const CellView& cell) {
  switch (cell.kind) {
    case CellKind::missing: setMissing(column); break;
    case CellKind::number: setNumber(column, cell.number); break;
    case CellKind::text: setText(column, cell.text); break;
    case CellKind::boolean: setBoolean(column, cell.boolean); break;
    case CellKind::vector: setVector(column, cell.vector); break;
  }
}

void TableCells::finish() {
  arena_.shrink_to_fit();
  numbers_.shrink_to_fit();
  spans_.shrink_to_fit();
}

}  // namespace kelvora
