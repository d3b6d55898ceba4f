/*
 * Puts an interpreter message into French by trying a fixed table of patterns in order. The
 * message is first cut to the protocol's error length; a pattern then consumes it from left to
 * right, and the first one that leaves nothing over wins. The pieces captured on the way fill the
 * placeholders of the French sentence, and the cut original follows in parentheses. Those pieces
 * are views into the cut text, so it has to stay alive until the sentence is built. A message that
 * no pattern covers comes back untranslated.
 */
#include "sandbox/interpreter_messages.h"

#include <array>
#include <optional>

#include "sandbox/protocol.h"

namespace kelvora {

namespace {

// One known message: the text before the first group, the group's shape, the text between
// the groups, the second group's shape and the text after it; the whole message must match.
// Matched by hand, left to right, without backtracking: the message may come from a
// script, of any length.
enum class Group { none, quoted, identifier, anyText, nonEmptyText, oneCharacter, undefinedOrNull };

// The parts are consumed in the order they are declared. With "cannot read property 'x' of null",
// `before` takes everything up to the first quote included, the first group takes x, `between`
// takes "' of " and the second group takes null.
struct Translation {
  std::string_view before;
  Group first;
  std::string_view between;
  Group second;
  std::string_view after;
  std::string_view french;  // $1, $2: the groups
};

// An entry without groups matches only a message equal to its `before`, so "unexpected token" does
// not take "unexpected token in expression". An entry with one group puts its closing text in
// `between` and leaves `after` empty; match() uses this to look for the group's end from the end
// of the message.
constexpr std::array kTranslations{
    Translation{"'", Group::quoted, "' is not defined", Group::none, "", "« $1 » n’est pas défini"},
    Translation{"", Group::identifier, " is not defined", Group::none, "", "« $1 » n’est pas défini"},
    Translation{"cannot read property '", Group::anyText, "' of ", Group::undefinedOrNull, "",
                "impossible de lire la propriété « $1 » de $2"},
    Translation{"cannot set property '", Group::anyText, "' of ", Group::undefinedOrNull, "",
                "impossible de modifier la propriété « $1 » de $2"},
    Translation{"'", Group::quoted, "' is read-only", Group::none, "", "« $1 » ne peut pas être modifié"},
    Translation{"not a function", Group::none, "", Group::none, "", "ce n’est pas une fonction"},
    Translation{"", Group::nonEmptyText, " is not a function", Group::none, "", "ce n’est pas une fonction"},
    Translation{"not an object", Group::none, "", Group::none, "", "ce n’est pas un objet"},
    Translation{"invalid array length", Group::none, "", Group::none, "", "longueur de tableau invalide"},
    Translation{"expecting '", Group::oneCharacter, "'", Group::none, "", "« $1 » attendu"},
    Translation{"unexpected token in expression: '", Group::anyText, "'", Group::none, "",
                "symbole inattendu dans l’expression : « $1 »"},
    Translation{"unexpected token in expression", Group::none, "", Group::none, "",
                "symbole inattendu dans l’expression"},
    Translation{"unexpected end of input", Group::none, "", Group::none, "",
                "fin du code inattendue (une parenthèse ou une accolade non fermée ?)"},
    Translation{"unexpected end of string", Group::none, "", Group::none, "",
                "chaîne de caractères non terminée"},
    Translation{"unexpected token", Group::none, "", Group::none, "", "symbole inattendu"},
    Translation{"invalid assignment left-hand side", Group::none, "", Group::none, "",
                "affectation impossible : la gauche du = n’est pas une variable"},
    Translation{"unexpected 'else'", Group::none, "", Group::none, "", "« else » inattendu"},
    Translation{"", Group::identifier, " is not initialized", Group::none, "",
                "« $1 » est utilisé avant son initialisation"},
    Translation{"not a constructor", Group::none, "", Group::none, "", "ce n’est pas un constructeur"},
    Translation{"cannot convert to object", Group::none, "", Group::none, "",
                "conversion en objet impossible (null ou undefined ?)"},
    Translation{"object is not extensible", Group::none, "", Group::none, "",
                "impossible d’ajouter une propriété : l’objet est figé"},
    Translation{"could not delete property", Group::none, "", Group::none, "",
                "impossible de supprimer la propriété"},
    Translation{"value is not iterable", Group::none, "", Group::none, "", "cette valeur n’est pas itérable"},
    Translation{"cannot convert symbol to string", Group::none, "", Group::none, "",
                "un symbole ne se convertit pas en texte"},
    Translation{"cannot convert symbol to number", Group::none, "", Group::none, "",
                "un symbole ne se convertit pas en nombre"},
    Translation{"invalid 'in' operand", Group::none, "", Group::none, "", "opérande de « in » invalide"},
    Translation{"invalid 'instanceof' right operand", Group::none, "", Group::none, "",
                "opérande droit de « instanceof » invalide"},
    Translation{"invalid repeat count", Group::none, "", Group::none, "", "nombre de répétitions invalide"},
    Translation{"invalid array buffer length", Group::none, "", Group::none, "",
                "longueur de tampon invalide"},
    Translation{"invalid array index", Group::none, "", Group::none, "", "indice de tableau invalide"},
    Translation{"invalid length", Group::none, "", Group::none, "", "longueur invalide"},
    Translation{"invalid code point", Group::none, "", Group::none, "", "point de code invalide"},
    Translation{"invalid number of digits", Group::none, "", Group::none, "", "nombre de chiffres invalide"},
    Translation{"invalid precision", Group::none, "", Group::none, "", "précision invalide"},
    Translation{"radix must be between 2 and 36", Group::none, "", Group::none, "",
                "la base doit être comprise entre 2 et 36"},
    Translation{"bad normalization form", Group::none, "", Group::none, "",
                "forme de normalisation inconnue"},
    Translation{"Array too long", Group::none, "", Group::none, "", "tableau trop long"},
    Translation{"invalid regular expression flags", Group::none, "", Group::none, "",
                "options d’expression régulière invalides"},
    // Atomics.wait: a script has no other thread to wait for.
    Translation{"cannot block in this thread", Group::none, "", Group::none, "",
                "attente impossible : le script n’a pas d’autre fil d’exécution à attendre"},
    // JSON.parse of text nested deeper than the interpreter's stack allows.
    Translation{"stack overflow", Group::none, "", Group::none, "",
                "pile dépassée : récursion trop profonde ou données trop imbriquées"},
    Translation{"string too long", Group::none, "", Group::none, "", "chaîne de caractères trop longue"},
    Translation{"too many arguments", Group::none, "", Group::none, "",
                "trop d’arguments dans un appel de fonction"},
    Translation{"too many local variables", Group::none, "", Group::none, "", "trop de variables locales"},
    Translation{"too many closure variables", Group::none, "", Group::none, "",
                "trop de variables reprises d’une fonction englobante"},
};

// ASCII only: a name holding an accented letter does not match as an identifier, and its message
// then stays in the original unless another entry takes it.
bool isIdentifierStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}
bool isIdentifierPart(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

// The length of the group at the start of `text` when what follows it is `next` (for the
// groups that run to a delimiter, the delimiter is found first), or none.
std::optional<std::size_t> matchGroup(Group group, std::string_view text, std::string_view next, bool last) {
  switch (group) {
    case Group::none:
      // An empty group still succeeds, so match() goes on to check the fixed text after it.
      return 0;
    case Group::quoted: {
      const std::size_t quote = text.find('\'');
      // The first quote ends the name, and an empty name is refused: "foo' is not defined" gives
      // 3, "' is not defined" gives none.
      if (quote == 0 || quote == std::string_view::npos) return std::nullopt;
      return quote;
    }
    case Group::identifier: {
      if (text.empty() || !isIdentifierStart(text[0])) return std::nullopt;
      // Takes the longest run of identifier characters without looking at `next`. For "a.b is not
      // defined" it stops at 1, and match() then rejects the message because ".b" is not the
      // expected text.
      std::size_t n = 1;
      while (n < text.size() && isIdentifierPart(text[n])) ++n;
      return n;
    }
    case Group::anyText:
    case Group::nonEmptyText: {
      // Greedy, as the patterns were: the group ends at the last place `next` can follow it
      // (at the very end of the text when `next` closes the message).
      std::size_t n;
      if (last) {
        if (text.size() < next.size() || !text.ends_with(next)) return std::nullopt;
        // Here `next` has to close the message, so the group is whatever precedes it: "}'" with
        // "'" as `next` gives 2 - 1 = 1.
        n = text.size() - next.size();
      } else {
        // The last occurrence is taken because a property name may itself contain the delimiter:
        // in "a' of b' of null" the result is 7, and the group is "a' of b".
        const std::size_t at = text.rfind(next);
        if (at == std::string_view::npos) return std::nullopt;
        n = at;
      }
      // Only here do the two shapes differ: an empty property name is accepted, while " is not a
      // function" with nothing before it is not.
      if (group == Group::nonEmptyText && n == 0) return std::nullopt;
      return n;
    }
    case Group::oneCharacter: {
      if (text.empty()) return std::nullopt;
      const unsigned char c = static_cast<unsigned char>(text[0]);
      // The sequence's length in bytes is read from its first byte, so that a character outside
      // ASCII is captured whole: "é" starts with 0xC3 and gives 2. A sequence longer than the
      // remaining text is refused on the next line.
      const std::size_t length = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      return length <= text.size() ? std::optional<std::size_t>(length) : std::nullopt;
    }
    case Group::undefinedOrNull:
      // Lengths of the two words. Extra characters after the word are not noticed here; match()
      // refuses them as text left over.
      if (text.starts_with("undefined")) return 9;
      if (text.starts_with("null")) return 4;
      return std::nullopt;
  }
  // Each case above returns, so only a value outside the enumerators would come here.
  return std::nullopt;
}

// The message's groups when it matches the translation whole.
std::optional<std::array<std::string_view, 2>> match(const Translation& t, std::string_view text) {
  if (!text.starts_with(t.before)) return std::nullopt;
  text.remove_prefix(t.before.size());
  std::array<std::string_view, 2> groups;
  const std::array<Group, 2> shapes{t.first, t.second};
  const std::array<std::string_view, 2> follows{t.between, t.after};
  for (std::size_t g = 0; g < 2; ++g) {
    // True when the fixed text after this group is the end of the message. For the first group
    // that means no second group and an empty `after`; the second group is followed by `after`,
    // which ends the pattern in any case.
    const bool last = g == 1 || (t.second == Group::none && t.after.empty());
    const std::optional<std::size_t> n = matchGroup(shapes[g], text, follows[g], last);
    if (!n) return std::nullopt;
    // A view into the caller's text, not a copy: the groups are valid only as long as that text.
    groups[g] = text.substr(0, *n);
    text.remove_prefix(*n);
    // Needed even after a successful group: the quoted and identifier shapes do not check the
    // whole of `next`, so "'foo' is missing" gets past the group and fails here.
    if (!text.starts_with(follows[g])) return std::nullopt;
    text.remove_prefix(follows[g].size());
  }
  // Refuses a message that merely begins like the pattern.
  if (!text.empty()) return std::nullopt;
  return groups;
}

// A `$` not followed by 1 or 2 is copied as it is. Captured text is appended without being scanned
// again, so a script's variable named `$2` appears literally and does not pull in the second
// group.
std::string filled(std::string_view french, const std::array<std::string_view, 2>& groups) {
  std::string out;
  for (std::size_t i = 0; i < french.size(); ++i) {
    if (french[i] == '$' && i + 1 < french.size() && (french[i + 1] == '1' || french[i + 1] == '2')) {
      out += groups[french[i + 1] - '1'];
      ++i;
    } else {
      out += french[i];
    }
  }
  return out;
}

}  // namespace

std::string frenchInterpreterMessage(std::string_view message) {
  // Cutting first bounds the matching work whatever a script throws. A message that was cut ends
  // with "…", which no entry's ending accepts, so it is returned in its original language.
  const std::string text = cutText(message);
  // "x is not defined" fails the first entry for want of a quote; the second captures x and gives
  // "« x » n’est pas défini (x is not defined)".
  for (const Translation& t : kTranslations)
    if (const auto groups = match(t, text)) return filled(t.french, *groups) + " (" + text + ")";
  return text;
}

}  // namespace kelvora
