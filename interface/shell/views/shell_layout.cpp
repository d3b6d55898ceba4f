/*
 * Computes window and column sizes from plain numbers, touching no widget.
 */
#include "interface/shell/views/shell_layout.h"

#include <algorithm>

namespace kelvora {

WindowSizes fittedWindowSizes(int availableWidth, int availableHeight, int frameWidth, int frameHeight) {
  WindowSizes sizes;
  const int roomWidth = std::max(1, availableWidth - frameWidth);
  const int roomHeight = std::max(1, availableHeight - frameHeight);
  // The size shrinks before the minimum is held to it, so the minimum never exceeds it: 1280 x 720
  // with a 16 x 40 frame gives 1264 x 680, minimum 900 x 620.
  sizes.width = std::min(sizes.width, roomWidth);
  sizes.height = std::min(sizes.height, roomHeight);
  sizes.minimumWidth = std::min(sizes.minimumWidth, sizes.width);
  sizes.minimumHeight = std::min(sizes.minimumHeight, sizes.height);
  return sizes;
}

ShellLayout shellLayout(int width, bool guideShown) {
  ShellLayout l;
  // At 1300 the guide alone makes the layout compact: rail 64, guide column 320.
  l.compact = width < 1180 || (guideShown && width < 1400);
  l.railWidth = l.compact ? 64 : 236;
  if (guideShown) {
    l.guide = width < 1180 ? GuidePlacement::Floating : GuidePlacement::Column;
    l.guideWidth = l.compact ? 320 : 340;
  }
  return l;
}

}  // namespace kelvora
