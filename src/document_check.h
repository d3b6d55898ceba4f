// What the store checks in a document text: its size, that it is well-formed JSON with nothing
// after it but white space and at most 128 levels of nesting, and the few header members that
// the listing shows. Everything else in the document is skipped unread.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

#include "src/document_kind.h"

namespace kelvora {

// Largest document text, in bytes (300 MiB); the export limit is the same number.
inline constexpr std::size_t maxDocumentBytes = 314'572'800;
// Deepest nesting of arrays and objects; the top-level object is level 1.
inline constexpr int maxDocumentDepth = 128;

// The top-level members the backend reads; absent and null members are both none.
struct DocumentHeader {
  QString format;
  std::optional<QString> name;
  std::optional<QString> savedAt;
  std::optional<QString> task;
  std::optional<QString> guide;
  std::optional<std::int64_t> runs;  // the number of elements of `runs`
};

// Parses the whole text without building it in memory. Throws CommandError "JSON invalide : "
// and a description when the text is not one valid JSON object (a byte-order mark included),
// has anything but white space after it, nests deeper than 128 levels, lacks `format` or has
// a header member of another type.
DocumentHeader readDocumentHeader(std::string_view text);

// readDocumentHeader, then the kind's `format`; throws the kind's message for another one.
DocumentHeader checkDocumentHeader(DocumentKind kind, std::string_view text);

// The size limit ("document trop volumineux (plus de 300 Mo)"), then checkDocumentHeader.
// Returns the document's name, "sans nom" when it has none.
QString checkDocument(DocumentKind kind, std::string_view text);

}  // namespace kelvora
