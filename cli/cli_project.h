// What the subcommands that take a project share: reading the file as the program reads a
// project, encoding a plan as the program does, and printing one JSON object.
#pragma once

#include <QString>
#include <exception>
#include <vector>

#include "interface/data/table.h"
#include "interface/documents/project_document.h"
#include "interface/encoding/encode_result.h"
#include "interface/shell/core/json_text.h"

namespace kelvora {
class SandboxClient;
}

namespace kelvora::cli {

// The file's bytes through the project reader (its checks, the fingerprint); throws its error.
ProjectDocument readProjectFile(const QString& path);

// The encoding as the program runs it: custom steps through the sandbox process, the build
// awaited in an event loop.
EncodeResult encodeProject(const Table& table, const EncodingSpec& encoding, const SplitSettings& split,
                           const std::vector<CustomTransform>& transforms, SandboxClient& sandbox);

// The value as compact JSON on one line of the standard output.
void printJson(const Json& value);

// The French text of a failure, cut to a bounded length: the program's or the engine's own
// message, "Mémoire insuffisante pour {doing}." when memory ran out, or, for a failure of the
// program itself, "Impossible de {doing} : erreur interne ({description})." (d’ before a
// vowel). `doing` is an infinitive phrase ("lire le projet").
QString failureText(const std::exception& e, const QString& doing);
// {"error": failureText, "hint": hint or null}.
Json failureJson(const std::exception& e, const QString& doing);

}  // namespace kelvora::cli
