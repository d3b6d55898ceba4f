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

// The window's sizes on a screen whose available area (without the task bar) is `available`,
// with `frame` the room the window manager's decorations take: 1480 x 920 at start and
// 900 x 620 at least, each made smaller where the screen cannot hold it (at 150 % a 1920 x 1080
// screen offers 1280 x 720 logical pixels).
struct WindowSizes {
  int width = 1480;
  int height = 920;
  int minimumWidth = 900;
  int minimumHeight = 620;
};
WindowSizes fittedWindowSizes(int availableWidth, int availableHeight, int frameWidth, int frameHeight);

// Compact below 1180 pixels, or below 1400 with the guide panel shown; the guide floats
// over the content below 1180 and is a column of its own otherwise (340, or 320 compact).
ShellLayout shellLayout(int width, bool guideShown);

}  // namespace kelvora
