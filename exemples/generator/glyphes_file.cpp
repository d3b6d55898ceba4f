// glyphes.jsonl: 6 x 6 images of five simple shapes, bright on a faintly noisy background,
// each shape placed a little differently from one line to the next. No label is needed to
// learn them: an autoencoder finds the shapes and their positions by itself.
#include <array>

#include "exemples/generator/generator_support.h"

namespace kelvora::examples {

namespace {

constexpr int kSide = 6;
using Mask = std::array<bool, kSide * kSide>;

void set(Mask& mask, int row, int column) {
  if (row >= 0 && row < kSide && column >= 0 && column < kSide) mask[size_t(row * kSide + column)] = true;
}

// A horizontal bar of five pixels on one of the four middle rows, flush left or right.
Mask horizontal(Rng& rng) {
  Mask m{};
  const int row = 1 + int(rng.integer(4));
  const int start = int(rng.integer(2));
  for (int c = start; c < start + 5; ++c) set(m, row, c);
  return m;
}

Mask transposed(const Mask& m) {
  Mask t{};
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) t[size_t(c * kSide + r)] = m[size_t(r * kSide + c)];
  return t;
}

// A plus sign with arms of two pixels, its centre on one of the four central pixels.
Mask cross(Rng& rng) {
  Mask m{};
  const int row = 2 + int(rng.integer(2));
  const int column = 2 + int(rng.integer(2));
  for (int d = -2; d <= 2; ++d) {
    set(m, row + d, column);
    set(m, row, column + d);
  }
  return m;
}

// The outline of a 4 x 4 square, in one of four positions.
Mask square(Rng& rng) {
  Mask m{};
  const int top = int(rng.integer(2)) + int(rng.integer(2));
  const int left = int(rng.integer(2)) + int(rng.integer(2));
  for (int d = 0; d < 4; ++d) {
    set(m, top, left + d);
    set(m, top + 3, left + d);
    set(m, top + d, left);
    set(m, top + d, left + 3);
  }
  return m;
}

// A falling diagonal, on the main one or shifted by one column.
Mask diagonal(Rng& rng) {
  Mask m{};
  const int shift = int(rng.integer(3)) - 1;
  for (int r = 0; r < kSide; ++r) set(m, r, r + shift);
  return m;
}

}  // namespace

GeneratedFile glyphesFile() {
  Rng rng(3306);
  const QStringList shapes = {QStringLiteral("ligne_h"), QStringLiteral("ligne_v"), QStringLiteral("croix"),
                              QStringLiteral("carre"), QStringLiteral("diagonale")};
  constexpr int kCount = 800;
  QStringList lines;
  for (int i = 0; i < kCount; ++i) {
    const int kind = i % 5;
    const Mask mask = kind == 0   ? horizontal(rng)
                      : kind == 1 ? transposed(horizontal(rng))
                      : kind == 2 ? cross(rng)
                      : kind == 3 ? square(rng)
                                  : diagonal(rng);
    QStringList pixels;
    for (bool on : mask) pixels << pointDecimal(on ? uniform(rng, 0.8, 1.0) : uniform(rng, 0, 0.12), 2);
    lines << QStringLiteral("{\"forme\":\"%1\",\"pixels\":[%2]}").arg(shapes[kind], pixels.join(u','));
  }
  return {QStringLiteral("glyphes.jsonl"), joinLines(lines, "\n")};
}

}  // namespace kelvora::examples
