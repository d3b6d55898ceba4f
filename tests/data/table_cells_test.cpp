#include "interface/data/table_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace kelvora;

namespace {

uint64_t bitsOf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Same kind and same value, numbers to the bit (every NaN is one NaN).
::testing::AssertionResult sameCell(const CellView& got, const CellView& want) {
  if (got.kind != want.kind) return ::testing::AssertionFailure() << "another kind";
  switch (want.kind) {
    case CellKind::missing:
      break;
    case CellKind::number:
      if (std::isnan(want.number) ? !std::isnan(got.number) : bitsOf(got.number) != bitsOf(want.number))
        return ::testing::AssertionFailure() << got.number << " instead of " << want.number;
      break;
    case CellKind::boolean:
      if (got.boolean != want.boolean) return ::testing::AssertionFailure() << "another yes/no";
      break;
    case CellKind::text:
      if (got.text != want.text)
        return ::testing::AssertionFailure()
               << got.text.toString().toStdString() << " instead of " << want.text.toString().toStdString();
      break;
    case CellKind::vector:
      if (got.vector.size() != want.vector.size()) return ::testing::AssertionFailure() << "another length";
      for (size_t i = 0; i < want.vector.size(); ++i)
        if (bitsOf(got.vector[i]) != bitsOf(want.vector[i]))
          return ::testing::AssertionFailure() << "element " << i;
      break;
  }
  return ::testing::AssertionSuccess();
}

const double kInfinity = std::numeric_limits<double>::infinity();

// Values the 32-bit form holds (numbers around its limits, yes/no, missing), then values it
// cannot hold, so that every block of a column cycling through them starts compact and is
// widened on its way.
const std::vector<CellValue>& sampleCells() {
  static const std::vector<CellValue> cells = [] {
    std::vector<CellValue> out;
    for (double x : {0.0, 1.0, -1.0, 0.1, 0.3, 0.1 + 0.2, 123.45, -99.99, 1234567.8, 6710886.35, 0.001, 1e-7,
                     2.5e-5, 67108863.0, -67108863.0, 6.7108863e7 + 0.5})
      out.push_back(CellValue::ofNumber(x));
    out.push_back(CellValue::ofBoolean(true));
    out.push_back(CellValue::ofBoolean(false));
    out.push_back(CellValue());
    for (double x : {-0.0, 1.5e-8, 3.14159265358979, 67108864.0, -67108864.0, 1e300, 5e-324, kInfinity,
                     -kInfinity, std::numeric_limits<double>::quiet_NaN()})
      out.push_back(CellValue::ofNumber(x));
    out.push_back(CellValue::ofText(QString()));
    out.push_back(CellValue::ofText(QStringLiteral("Nord")));
    out.push_back(CellValue::ofText(QString(40, u'é')));
    out.push_back(CellValue::ofVector({}));
    out.push_back(CellValue::ofVector({1.5, -0.0, 7}));
    return out;
  }();
  return cells;
}

}  // namespace

TEST(TableCells, EveryCellReadsBackAsWritten) {
  // Column 0 cycles through every sample; column 1 holds slices of the text, short ones until
  // the middle of its second block, where a value without a 32-bit form arrives; column 2 is
  // added after the first rows and holds short decimals, but one huge number there too.
  const QString source = QStringLiteral("ab;1,25;texte un peu plus long que trente-deux unités");
  const auto& samples = sampleCells();
  constexpr qsizetype kRows = 2 * TableCells::kBlockSize + 100;
  constexpr qsizetype kWidenAt = TableCells::kBlockSize + 1000;
  auto expected = [&](qsizetype row, qsizetype column) -> CellValue {
    if (column == 0) return samples[size_t(row) % samples.size()];
    if (column == 1) {
      if (row == kWidenAt) return CellValue::ofNumber(-0.0);
      return CellValue::ofText(row % 3 == 2 ? source.mid(8) : row % 3 ? source.mid(3, 4) : source.mid(0, 2));
    }
    if (row < 10) return CellValue();
    return CellValue::ofNumber(row == kWidenAt ? 1e300 : double(row % 1000) / 100);
  };

  TableCells cells(source, 2);
  for (qsizetype row = 0; row < kRows; ++row) {
    if (row == 10) {
      ASSERT_EQ(cells.addColumn(), 2);
    }
    cells.beginRow();
    cells.setCell(0, expected(row, 0));
    if (row == kWidenAt)
      cells.setNumber(1, -0.0);
    else
      cells.setSourceText(1,
                          row % 3 == 2 ? 8
                          : row % 3    ? 3
                                       : 0,
                          row % 3 == 2 ? source.size() - 8
                          : row % 3    ? 4
                                       : 2);
    if (row >= 10) cells.setNumber(2, row == kWidenAt ? 1e300 : double(row % 1000) / 100);
  }
  cells.finish();

  ASSERT_EQ(cells.rowCount(), kRows);
  for (qsizetype column = 0; column < 3; ++column) {
    for (qsizetype row = 0; row < kRows; ++row)
      ASSERT_TRUE(sameCell(cells.cell(row, column), expected(row, column))) << row << ", " << column;
    qsizetype seen = 0;
    cells.forEachInColumn(column, [&](qsizetype row, const CellView& cell) {
      EXPECT_EQ(row, seen++);
      EXPECT_TRUE(sameCell(cell, expected(row, column))) << row << ", " << column;
    });
    EXPECT_EQ(seen, kRows);
    cells.forEachInColumnRange(column, kWidenAt - 3, kWidenAt + 3, [&](qsizetype row, const CellView& cell) {
      EXPECT_TRUE(sameCell(cell, expected(row, column))) << row << ", " << column;
    });
  }
  qsizetype visited = 0;
  cells.forEachInColumns(1, 2, [&](qsizetype row, qsizetype k, const CellView& cell) {
    EXPECT_EQ(visited++, row * 2 + k);
    EXPECT_TRUE(sameCell(cell, expected(row, 1 + k))) << row << ", " << 1 + k;
  });
  EXPECT_EQ(visited, kRows * 2);
}

// A file read in two parts: the second store's rows follow the first's, whatever the first's
// row count does to the block boundaries, with compact and wide blocks side by side, texts
// of both arenas, vectors, and the store still growing afterwards.
TEST(TableCells, AppendedRowsReadBackAfterTheFirstStoresRows) {
  const QString source = QStringLiteral("ab;1,25;texte un peu plus long que trente-deux unités");
  const auto& samples = sampleCells();
  constexpr qsizetype kBlock = TableCells::kBlockSize;
  // Column 0 cycles through every sample (arena texts, vectors, wide numbers); column 1 holds
  // short slices, but one huge number at `wideAt` turns that block wide; column 2 holds short
  // decimals only, its blocks compact throughout.
  auto expected = [&](qsizetype row, qsizetype column, qsizetype wideAt) -> CellValue {
    if (column == 0) return samples[size_t(row * 7 + 3) % samples.size()];
    if (column == 1) {
      if (row == wideAt) return CellValue::ofNumber(1e300);
      return CellValue::ofText(row % 2 ? source.mid(3, 4) : source.mid(0, 2));
    }
    return CellValue::ofNumber(double(row % 1000) / 100);
  };
  auto fill = [&](TableCells& cells, qsizetype from, qsizetype to, qsizetype wideAt) {
    for (qsizetype row = from; row < to; ++row) {
      cells.beginRow();
      cells.setCell(0, expected(row, 0, wideAt));
      if (row == wideAt)
        cells.setNumber(1, 1e300);
      else
        cells.setSourceText(1, row % 2 ? 3 : 0, row % 2 ? 4 : 2);
      cells.setNumber(2, double(row % 1000) / 100);
    }
  };
  const struct {
    qsizetype first, second, wideAt;
  } cases[] = {
      {0, 5, -1},                                // nothing before
      {1, 1, -1},                                // both inside one block
      {3, kBlock, 3},                            // the second's first block, wide, spread over two
      {kBlock - 1, 2, kBlock - 2},               // the first's last block wide, the second's compact
      {kBlock, kBlock + 1, -1},                  // on a block boundary: blocks taken as they are
      {kBlock + 1, 2 * kBlock, 3 * kBlock - 5},  // a wide block of the second, behind a compact one
      {5000, 3000, 5001},                        // a wide first block of the second
  };
  for (const auto& c : cases) {
    TableCells first(source, 3), second(source, 3);
    fill(first, 0, c.first, c.wideAt);
    fill(second, c.first, c.first + c.second, c.wideAt);
    first.appendRows(std::move(second));
    EXPECT_EQ(second.rowCount(), 0);
    fill(first, c.first + c.second, c.first + c.second + 1, c.wideAt);  // and on it goes
    first.finish();
    const qsizetype rows = c.first + c.second + 1;
    ASSERT_EQ(first.rowCount(), rows);
    for (qsizetype column = 0; column < 3; ++column) {
      qsizetype seen = 0;
      first.forEachInColumn(column, [&](qsizetype row, const CellView& cell) {
        ++seen;
        ASSERT_TRUE(sameCell(cell, expected(row, column, c.wideAt)))
            << c.first << " + " << c.second << ": row " << row << ", column " << column;
      });
      EXPECT_EQ(seen, rows);
    }
  }
}
