/*
 * Checks which input counts give a picture side, the others giving 0, and the opacities of 2 and
 * -1.
 */
#include "interface/lab/views/pixel_grid.h"

#include <gtest/gtest.h>

using namespace kelvora;

TEST(PixelGrid, SquareInputsOfNineOrMoreArePictures) {
  EXPECT_EQ(pixelGridSide(64), 8);
  EXPECT_EQ(pixelGridSide(9), 3);
  EXPECT_EQ(pixelGridSide(10), 0);
  EXPECT_EQ(pixelGridSide(4), 0);
  EXPECT_DOUBLE_EQ(pixelOpacity(2), 1.0);
  EXPECT_DOUBLE_EQ(pixelOpacity(-1), 0.08);
}
