// Identifier stems made from names, for new document ids and export file names.
#pragma once

#include <QString>

namespace kelvora {

// Lower-case ASCII letters, digits and single dashes, at most 60 characters, "sans-nom" when
// nothing is left. Lower-case French accented letters lose their accent; every other
// character, upper-case accented letters included, becomes a dash before the dashes collapse:
// "Étude des manchots (v2)" gives "tude-des-manchots-v2".
QString slugify(const QString& text);

}  // namespace kelvora
