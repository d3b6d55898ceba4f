// The document store: one JSON text per file in the data folder's "projets" and "modeles"
// folders. The commands doc_list, doc_save, doc_load and doc_delete, and the helpers they share.
// Every failure is a CommandError carrying the French text shown to the user.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/command_json.h"
#include "src/document_kind.h"

namespace kelvora {

// 1 to 80 characters, each an ASCII letter, digit, "-" or "_".
bool isValidDocumentId(const QString& id);

// The kind's folder in the data folder.
QString documentFolder(const QString& dataFolder, DocumentKind kind);

// The document's file: {dataFolder}/{kind folder}/{id}.{extension}; throws
// "identifiant de document invalide" for an invalid id.
QString documentPath(const QString& dataFolder, DocumentKind kind, const QString& id);

// doc_list: the valid documents of the kind, most recently written first (equal times keep the
// folder's listing order). Each entry is an object with the members id, name, bytes, savedAt,
// modifiedMs, task, guide and runs, in this order. Never fails: a folder that cannot be listed
// gives an empty list, and a file that cannot be read or checked is left out.
Json docList(const QString& dataFolder, DocumentKind kind);

// doc_save: checks the text, writes it to {id}.tmp and renames that over the document, so
// readers see the old or the new document whole. Without an id, the id is made from the
// document's name (slug, then slug-2, slug-3...). Returns the id.
QString docSave(const QString& dataFolder, DocumentKind kind, const std::optional<QString>& id,
                std::string_view json);

// doc_load: the document's text as it was saved, after checking it.
std::string docLoad(const QString& dataFolder, DocumentKind kind, const QString& id);

// doc_delete: removes the document's file; a missing file is an error.
void docDelete(const QString& dataFolder, DocumentKind kind, const QString& id);

// At start: removes the temporary files ({id}.tmp, regular files) that a save interrupted more
// than an hour before `now` left in the document folders; a save in progress is never that old.
// Returns how many were removed; anything that cannot be examined or removed is left.
int removeStaleTemporaries(const QString& dataFolder,
                           std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

}  // namespace kelvora
