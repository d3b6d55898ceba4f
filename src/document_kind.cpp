/*
 * Turns a document kind into its fixed texts and a wire value back into a kind. Each function
 * taking a kind tests for Project alone, so a third enum value would silently get the model's
 * texts everywhere.
 */
#include "src/document_kind.h"

namespace kelvora {

QString wireName(DocumentKind kind) { return kind == DocumentKind::Project ? "project" : "model"; }

// The match is exact and case-sensitive: "Project" or an empty text gives none.
std::optional<DocumentKind> documentKindFromWire(std::string_view wire) {
  if (wire == "project") return DocumentKind::Project;
  if (wire == "model") return DocumentKind::Model;
  return std::nullopt;
}

QString kindFolder(DocumentKind kind) { return kind == DocumentKind::Project ? "projets" : "modeles"; }

QString kindExtension(DocumentKind kind) { return kind == DocumentKind::Project ? "kelvora" : "kvmodel"; }

std::string_view requiredFormat(DocumentKind kind) {
  return kind == DocumentKind::Project ? "kelvora-project" : "kelvora-model";
}

QString wrongFormatMessage(DocumentKind kind) {
  return kind == DocumentKind::Project ? QStringLiteral("ce document n'est pas un projet Kelvora")
                                       : QStringLiteral("ce document n'est pas un modèle Kelvora");
}

}  // namespace kelvora
