// Column widths of the window for an inner width W, followed on every resize.
#pragma once

namespace kelvora {

enum class GuidePlacement { Hidden, Column, Floating };

struct ShellLayout {
  bool compact = false;
  int railWidth = 236;
  GuidePlacement guide = GuidePlacement::Hidden;
  int guideWidth = 0;
};

// Compact below 1180 pixels, or below 1400 with the guide panel shown; the guide floats
// over the content below 1180 and is a column of its own otherwise (340, or 320 compact).
ShellLayout shellLayout(int width, bool guideShown);

}  // namespace kelvora
