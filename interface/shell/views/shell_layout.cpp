/*
 * Derives rail and guide sizes from width and guide visibility: 1300 with the guide gives rail 64,
 * column 320.
 */
#include "interface/shell/views/shell_layout.h"

namespace kelvora {

ShellLayout shellLayout(int width, bool guideShown) {
  ShellLayout l;
  l.compact = width < 1180 || (guideShown && width < 1400);
  l.railWidth = l.compact ? 64 : 236;
  if (guideShown) {
    l.guide = width < 1180 ? GuidePlacement::Floating : GuidePlacement::Column;
    l.guideWidth = l.compact ? 320 : 340;
  }
  return l;
}

}  // namespace kelvora
