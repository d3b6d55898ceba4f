#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interface/data/views/bar_list.h"
#include "interface/data/views/histogram.h"
#include "qt_printers.h"

using namespace kelvora;

TEST(Histogram, BinsCapTheMaximumAndSkipNonFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  const HistogramBins h = histogramBins({0, 1, 2, 3, 4, inf, std::nan("")}, 4);
  EXPECT_EQ(h.counts, (std::vector<int>{1, 1, 1, 2}));  // 4 falls in the last bin, not a fifth
  EXPECT_EQ(h.min, 0);
  EXPECT_EQ(h.max, 4);
  EXPECT_TRUE(histogramBins({inf, std::nan("")}).counts.empty());
}

TEST(Histogram, EqualValuesDrawOneFullBarWithTheSameNumberAtBothEnds) {
  Histogram w;
  w.resize(240, 140);
  w.setValues({5, 5, 5});
  ASSERT_EQ(w.bins().counts, std::vector<int>{3});
  EXPECT_EQ(w.bins().min, w.bins().max);
  // One bin: a full-height bar as wide as those of a full histogram, in the middle, rather
  // than one slab across the chart.
  const QRectF bar = w.barRect(0);
  EXPECT_DOUBLE_EQ(bar.width(), 8.0);  // 240 px hold 24 bars of 10 units, 8 of them filled
  EXPECT_DOUBLE_EQ(bar.center().x(), 120.0);
  EXPECT_DOUBLE_EQ(bar.height(), 120.0);
  EXPECT_EQ(w.binAt(bar.center().toPoint()), 0);
  EXPECT_EQ(w.binAt(QPoint(20, 50)), -1);
}

TEST(BarList, SignedFillsStartOrEndAtTheMiddle) {
  BarList list;
  list.resize(400, 100);
  list.setItems({{"a", 2}, {"b", -1}}, std::nullopt, true);
  const QRectF track = list.trackRect(0);
  const QRectF first = list.fillRect(0);
  EXPECT_DOUBLE_EQ(first.left(), track.center().x());
  EXPECT_DOUBLE_EQ(first.right(), track.right());
  const QRectF second = list.fillRect(1);
  EXPECT_DOUBLE_EQ(second.right(), list.trackRect(1).center().x());
  EXPECT_DOUBLE_EQ(second.width(), track.width() / 4);
}

TEST(BarList, UnsignedScaleIsMaxOrLargestMagnitude) {
  EXPECT_DOUBLE_EQ(barScale({{"a", 3}, {"b", -6}}, std::nullopt), 6);
  EXPECT_DOUBLE_EQ(barScale({{"a", 3}}, 10.0), 10);
  EXPECT_DOUBLE_EQ(barScale({{"a", 0}}, std::nullopt), 1e-12);
  const BarFill f = barFill(3, 6, false);
  EXPECT_DOUBLE_EQ(f.start, 0);
  EXPECT_DOUBLE_EQ(f.width, 0.5);
  EXPECT_DOUBLE_EQ(barFill(-3, 6, false).width, 0.5);
}
