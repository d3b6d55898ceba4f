#include "sandbox/failure_classification.h"

#include <algorithm>
#include <cctype>

#include "sandbox/protocol.h"

namespace kelvora {

namespace {

bool containsIgnoringCase(std::string_view text, std::string_view word) {
  const auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

}  // namespace

SandboxFailure classifyInterpreterFailure(std::string_view text) {
  if (containsIgnoringCase(text, "interrupted"))
    return {"timeout", "Temps de calcul dépassé (" + std::to_string(kSandboxLimits.cpuMs / 1000) +
                           " s par lot) : boucle infinie ou calcul trop coûteux."};
  if (containsIgnoringCase(text, "out of memory"))
    return {"memory", "Mémoire dépassée (" + std::to_string(kSandboxLimits.memoryBytes / 1048576) + " Mo)."};
  if (containsIgnoringCase(text, "stack overflow") || containsIgnoringCase(text, "call stack"))
    return {"memory", "Récursion trop profonde (pile dépassée)."};
  if (text.find("SyntaxError") != std::string_view::npos) {
    constexpr std::string_view prefix = "SyntaxError: ";
    const std::string_view detail = text.starts_with(prefix) ? text.substr(prefix.size()) : text;
    return {"syntax", "Erreur de syntaxe : " + std::string(detail)};
  }
  return {"contract", std::string(text)};
}

}  // namespace kelvora
