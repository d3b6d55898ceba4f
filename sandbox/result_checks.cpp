/*
 * Turns the JSON text returned for a batch into one output or one error per item. checkResults
 * takes the text through a size limit, repair, parsing and a count check, and a failure at one of
 * these stages fails the whole batch. After them checkRecord judges each record alone, so a bad
 * item costs only its own slot.
 */
#include "sandbox/result_checks.h"

#include <cmath>
#include <optional>

#include "sandbox/batch_input.h"
#include "sandbox/interpreter_messages.h"
#include "sandbox/protocol.h"
#include "sandbox/utf8_repair.h"

namespace kelvora {

namespace {

// JSON has no NaN, Infinity or undefined, so they arrive as these strings; a script that returns
// the very same text gets the same error.
constexpr std::string_view kNonFinite = "__nonfini__";
constexpr std::string_view kUndefined = "__undefined__";

// The script's name for the type of a JSON value ("null" for null).
std::string typeName(const nlohmann::json& v) {
  if (v.is_null()) return "null";
  if (v.is_string()) return "string";
  if (v.is_boolean()) return "boolean";
  if (v.is_number()) return "number";
  return "object";  // objects and lists alike, as typeof says
}

bool isText(const nlohmann::json& v, std::string_view text) {
  return v.is_string() && v.get_ref<const std::string&>() == text;
}

// The driver always writes a message as a string; anything else is written as JSON, which
// the writer does by recursion, hence the depth checked first.
std::string textOf(const nlohmann::json& v) {
  if (v.is_string()) return cutText(v.get_ref<const std::string&>());
  if (jsonNestingDepth(v) > kItemNestingLimit) return "erreur illisible";
  return cutText(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

// `output` is written only on the paths that return nullopt, so after an error it still holds what
// the caller put there.
std::optional<std::string> checkRecord(const nlohmann::json& record, nlohmann::json& output) {
  if (!record.is_array() || record.empty() || record.size() > 2) return "résultat illisible";
  // A second element makes the record an error whatever the first one holds.
  if (record.size() == 2) return frenchInterpreterMessage(textOf(record[1]));
  const nlohmann::json& r = record[0];
  if (r.is_number()) {
    const double x = r.get<double>();
    if (!std::isfinite(x)) return "sortie non finie";
    output = x;
    return std::nullopt;
  }
  if (isText(r, kNonFinite)) return "sortie non finie (NaN ou Infinity)";
  if (isText(r, kUndefined)) return "aucune valeur rendue (oubli de return ?)";
  if (r.is_array()) {
    if (r.empty()) return "liste vide";
    if (r.size() > kSandboxLimits.outputLength)
      return "liste de " + std::to_string(r.size()) + " nombres (maximum " +
             std::to_string(kSandboxLimits.outputLength) + ")";
    // This pass covers the whole list before the type check: ["a", "__nonfini__"] is reported as
    // non-finite, not as holding a string.
    for (const auto& e : r)
      if (isText(e, kNonFinite) || (e.is_number() && !std::isfinite(e.get<double>())))
        return "liste contenant une valeur non finie (NaN ou Infinity)";
    for (const auto& e : r)
      if (!e.is_number()) return "liste contenant un élément de type " + typeName(e);
    nlohmann::json numbers = nlohmann::json::array();
    numbers.get_ref<nlohmann::json::array_t&>().reserve(r.size());
    for (const auto& e : r) numbers.push_back(e.get<double>());
    output = std::move(numbers);
    return std::nullopt;
  }
  return "sortie de type " + typeName(r) + " : attendu un nombre ou une liste de nombres";
}

void checkResults(std::string_view text, std::size_t itemCount, SandboxBatchResult& result) {
  if (utf16Length(text) > kSandboxLimits.outputBytes) {
    result.ok = false;
    result.failure = {"limit", "Résultats trop volumineux."};
    return;
  }
  // With exceptions off, malformed text gives a discarded value, tested below, instead of a throw.
  nlohmann::json records =
      nlohmann::json::parse(repairJsonSurrogateEscapes(repairUtf8(text)), nullptr, false);
  if (records.is_discarded()) {
    result.ok = false;
    result.failure = {"contract", "Résultats illisibles : JSON.stringify a-t-il été remplacé ?"};
    return;
  }
  // Records are matched to items by position alone, so 2 records for 3 items could not be
  // attributed.
  if (!records.is_array() || records.size() != itemCount) {
    result.ok = false;
    result.failure = {"contract", "Nombre de résultats incohérent."};
    return;
  }
  result.outputs = nlohmann::json::array();
  result.errors = nlohmann::json::array();
  for (const auto& record : records) {
    // [[5], [null, "x"]] gives outputs [5.0, null] and errors [null, message].
    nlohmann::json output;  // null unless the record is a valid output
    const std::optional<std::string> error = checkRecord(record, output);
    result.outputs.push_back(std::move(output));
    result.errors.push_back(error ? nlohmann::json(*error) : nlohmann::json());
  }
  result.ok = true;
}

}  // namespace kelvora
