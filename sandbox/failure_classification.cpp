#include "sandbox/failure_classification.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "sandbox/interpreter_messages.h"
#include "sandbox/protocol.h"

namespace kelvora {

namespace {

// An error's name is a word ("TypeError"); a script may make it anything.
constexpr std::size_t kErrorNameUnits = 100;

bool containsIgnoringCase(std::string_view text, std::string_view word) {
  const auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

}  // namespace

SandboxFailure classifyInterpreterFailure(std::string_view text, std::optional<int> line) {
  if (containsIgnoringCase(text, "interrupted"))
    return {"timeout", "Temps de calcul dépassé (" + std::to_string(kSandboxLimits.cpuMs / 1000) +
                           " s par lot) : boucle infinie ou calcul trop coûteux."};
  if (containsIgnoringCase(text, "out of memory"))
    return {"memory", "Mémoire dépassée (" + std::to_string(kSandboxLimits.memoryBytes / 1048576) + " Mo)."};
  if (containsIgnoringCase(text, "stack overflow") || containsIgnoringCase(text, "call stack"))
    return {"memory", "Récursion trop profonde (pile dépassée)."};
  // The interpreter refuses a string past its own maximum length (2^30 characters) before
  // asking for the memory, which the 32 MiB limit would refuse anyway.
  if (text == "InternalError: string too long")
    return {"memory", "Mémoire dépassée (" + std::to_string(kSandboxLimits.memoryBytes / 1048576) +
                          " Mo) : chaîne de caractères trop longue."};
  if (text.find("SyntaxError") != std::string_view::npos) {
    constexpr std::string_view prefix = "SyntaxError: ";
    const std::string_view detail = text.starts_with(prefix) ? text.substr(prefix.size()) : text;
    const std::string where = line ? ", ligne " + std::to_string(*line) : std::string();
    return {"syntax", "Erreur de syntaxe" + where + " : " + frenchInterpreterMessage(detail)};
  }
  // "{name}: {message}": the name stays, the message is translated when it is known.
  const std::size_t colon = text.find(": ");
  if (colon != std::string_view::npos && colon > 0 && text.substr(0, colon).ends_with("Error"))
    return {"contract", cutText(text.substr(0, colon + 2), kErrorNameUnits) +
                            frenchInterpreterMessage(text.substr(colon + 2))};
  return {"contract", cutText(text)};
}

SandboxFailure unexpectedFailure(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return {"memory", "Mémoire insuffisante pour traiter ce lot."};
  return {"internal", cutText(std::string("Erreur interne du bac à sable : ") + e.what())};
}

}  // namespace kelvora
