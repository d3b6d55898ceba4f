// Parameter vectors as text, the form runs and model documents store them in: the 8 bytes of
// each double in little-endian order, all concatenated, written as standard Base64.
#pragma once

#include <QString>
#include <span>
#include <vector>

namespace kelvora {

// Standard alphabet with "+" and "/", "=" padding, no line breaks: 4·ceil(8n/3) characters.
QString encodeWeights(std::span<const double> values);

// Skips ASCII white space anywhere and accepts missing trailing padding. Fails with a
// DocumentFormatError: "Poids illisibles (base64 invalide)." for a character outside the
// alphabet or a dangling last character, "Poids tronqués." when the bytes are not whole
// doubles.
std::vector<double> decodeWeights(const QString& text);

}  // namespace kelvora
