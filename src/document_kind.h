// The two kinds of documents the store keeps, and what each kind means on disk and on the wire.
#pragma once

#include <QString>
#include <optional>
#include <string_view>

namespace kelvora {

enum class DocumentKind { Project, Model };

// "project" or "model", the value of the `kind` argument of the document commands.
QString wireName(DocumentKind kind);
// The kind named by a wire value; none for anything else.
std::optional<DocumentKind> documentKindFromWire(std::string_view wire);

// Sub-folder of the data folder: "projets" or "modeles".
QString kindFolder(DocumentKind kind);
// File extension without the dot: "kelvora" or "kvmodel".
QString kindExtension(DocumentKind kind);
// The `format` member a document of this kind must carry: "kelvora-project" or "kelvora-model".
std::string_view requiredFormat(DocumentKind kind);
// The refusal of a document whose `format` names something else.
QString wrongFormatMessage(DocumentKind kind);

}  // namespace kelvora
