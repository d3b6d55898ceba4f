// Compact JSON text as the program writes it: members in their order, numbers in canonical
// number text, non-finite numbers as null.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <nlohmann/json.hpp>
#include <string>

namespace kelvora {

using Json = nlohmann::ordered_json;

std::string writeJson(const Json& value);
// The same, appended to `out`.
void appendJson(std::string& out, const Json& value);
QString writeJsonText(const Json& value);

// Appends the JSON string literal of UTF-8 text (quotes included) to `out`.
void appendJsonString(std::string& out, std::string_view utf8);
// The same from UTF-16, converted piece by piece with the bytes QString::toUtf8 gives.
void appendJsonString(std::string& out, QStringView text);
// At least the number of bytes appendJsonString writes for `text`, quotes included (exact for
// text without lone surrogates): what to reserve.
size_t jsonStringLength(QStringView text);
// The same two for a text held one byte a character (bytes 0x80 to 0x9F standing for
// high[byte - 0x80], the others for the character of the same number).
void appendJsonStringSingleByte(std::string& out, QByteArrayView bytes, const char16_t (&high)[32]);
size_t jsonStringLengthSingleByte(QByteArrayView bytes, const char16_t (&high)[32]);

}  // namespace kelvora
