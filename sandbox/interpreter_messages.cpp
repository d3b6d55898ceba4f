/*
 * Translates interpreter messages through a fixed list of regular expressions paired with French
 * templates. They are tried in list order, and the first full match supplies the text, with
 * captured names filled in. Without a match the message comes back unchanged, so callers can pass
 * arbitrary text.
 */
#include "sandbox/interpreter_messages.h"

#include <regex>
#include <vector>

namespace kelvora {

namespace {

struct Translation {
  std::regex pattern;
  const char* french;  // $1, $2: the pattern's groups
};

const std::vector<Translation>& translations() {
  // Built on the first call and kept, so the expressions are not compiled again for later
  // messages.
  static const std::vector<Translation> table = [] {
    const auto t = [](const char* pattern, const char* french) {
      return Translation{std::regex(pattern, std::regex::ECMAScript), french};
    };
    return std::vector<Translation>{
        t("'([^']+)' is not defined", "« $1 » n’est pas défini"),
        t("([A-Za-z_$][\\w$]*) is not defined", "« $1 » n’est pas défini"),
        t("cannot read property '([^']*)' of (undefined|null)",
          "impossible de lire la propriété « $1 » de $2"),
        t("cannot set property '([^']*)' of (undefined|null)",
          "impossible de modifier la propriété « $1 » de $2"),
        t("'([^']+)' is read-only", "« $1 » ne peut pas être modifié"),
        t("(?:(.+) is )?not a function", "ce n’est pas une fonction"),
        t("not an object", "ce n’est pas un objet"),
        t("invalid array length", "longueur de tableau invalide"),
        t("expecting '(.)'", "« $1 » attendu"),
        t("unexpected token in expression: '(.*)'", "symbole inattendu dans l’expression : « $1 »"),
        t("unexpected token in expression", "symbole inattendu dans l’expression"),
        t("unexpected end of input", "fin du code inattendue (une parenthèse ou une accolade non fermée ?)"),
        t("unexpected end of string", "chaîne de caractères non terminée"),
        t("unexpected token", "symbole inattendu"),
        t("invalid assignment left-hand side",
          "affectation impossible : la gauche du = n’est pas une variable"),
        t("unexpected 'else'", "« else » inattendu"),
    };
  }();
  return table;
}

}  // namespace

std::string frenchInterpreterMessage(std::string_view message) {
  // The match keeps iterators into this copy, which must therefore live until format has run.
  const std::string text(message);
  for (const Translation& t : translations()) {
    std::smatch match;
    // The whole text must match, so the bare "unexpected token" entry cannot claim "unexpected
    // token in expression". "cannot set property 'a' of null" gives "impossible de modifier la
    // propriété « a » de null", then the original.
    if (std::regex_match(text, match, t.pattern))
      return match.format(t.french, std::regex_constants::format_default) + " (" + text + ")";
  }
  return text;
}

}  // namespace kelvora
