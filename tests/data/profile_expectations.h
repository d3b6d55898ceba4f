// Two profiles of the same column compared figure by figure, each mismatch named.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "interface/data/column_profile.h"
#include "qt_printers.h"

namespace kelvora {

// Compares two profiles with exact equality, doubles included, so both must come from computations
// that round alike. Mismatches are reported field by field under a trace naming the caller's label
// and the column. The numeric figures are read only when both profiles have them: the fatal check
// on their presence returns from this function alone, and the calling test goes on.
inline void expectSameProfile(const ColumnProfile& got, const ColumnProfile& want, const char* how) {
  SCOPED_TRACE(std::string(how) + " column " + want.name.toStdString());
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.index, want.index);
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.count, want.count);
  EXPECT_EQ(got.missing, want.missing);
  EXPECT_EQ(got.invalid, want.invalid);
  EXPECT_EQ(got.nonFinite, want.nonFinite);
  EXPECT_EQ(got.distinct, want.distinct);
  EXPECT_EQ(got.top, want.top);
  EXPECT_EQ(got.vectorLengths, want.vectorLengths);
  EXPECT_EQ(got.invalidSamples, want.invalidSamples);
  EXPECT_EQ(got.meanLength, want.meanLength);
  ASSERT_EQ(got.numeric.has_value(), want.numeric.has_value());
  if (!want.numeric) return;
  EXPECT_EQ(got.numeric->min, want.numeric->min);
  EXPECT_EQ(got.numeric->max, want.numeric->max);
  EXPECT_EQ(got.numeric->mean, want.numeric->mean);
  EXPECT_EQ(got.numeric->std, want.numeric->std);
  EXPECT_EQ(got.numeric->median, want.numeric->median);
}

}  // namespace kelvora
