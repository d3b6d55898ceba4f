// A fast walk over a strict JSON text, for documents that embed tens of megabytes of data.
//
// nlohmann's parser reads one character at a time through its lexer and grows each string a
// character at a time: a 50 MiB string costs it about half a second. This walk scans strings
// with a table, copies them in one piece and reports the same events, with the same value
// types, to the same handlers. It declines rather than guesses: whatever it does not take with
// certainty (an invalid text, a handler that stops, an escaped surrogate, a number out of the
// range of its type) makes it return false, and the caller then runs nlohmann's parser with a
// fresh handler, which gives the final answer and its error text.
#pragma once

#include <climits>
#include <memory>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "interface/shell/core/json_text.h"

namespace kelvora {

using JsonHandler = nlohmann::json_sax<Json>;

// Reports the text's events to `handler`, as nlohmann's strict parser would (one value, then
// nothing but white space). True when the whole text was read and every event accepted.
// Strings are handed over in lvalues the handler may move from. Strings and keys inside more
// than `stringLevels` arrays and objects are checked but reach the handler empty: a reader of
// the top-level members (1) never copies a large nested text. Nesting is walked with a stack of
// its own, so depth costs no thread stack.
bool walkJson(std::string_view text, JsonHandler& handler, int stringLevels = INT_MAX);

// Builds the tree of a text, moving every string into it; stops past `maxDepth` levels of
// arrays and objects. Used with walkJson, or with nlohmann's parser; `result` is complete only
// when the walk succeeded. An object's members are found by a hash of their keys once it has
// more than a few: the tree's own lookup goes through them one by one, and an object of a
// million members would cost a million times a million.
class JsonTreeBuilder : public JsonHandler {
 public:
  JsonTreeBuilder(Json& result, int maxDepth) : result_(result), maxDepth_(maxDepth) {}

  bool null() override { return add(Json(nullptr)) != nullptr; }
  bool boolean(bool v) override { return add(Json(v)) != nullptr; }
  bool number_integer(number_integer_t v) override { return add(Json(v)) != nullptr; }
  bool number_unsigned(number_unsigned_t v) override { return add(Json(v)) != nullptr; }
  bool number_float(number_float_t v, const string_t&) override { return add(Json(v)) != nullptr; }
  bool string(string_t& v) override { return add(Json(std::move(v))) != nullptr; }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Json::value_t::object); }
  bool key(string_t& k) override;
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::value_t::array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  Json* add(Json value);
  bool open(Json::value_t type);
  bool close();

  Json& result_;
  int maxDepth_;
  std::vector<Json*> open_;
  // Per open container: the position of each key of a large object (null until it is large).
  std::vector<std::unique_ptr<std::unordered_map<std::string, size_t>>> keys_;
  Json* member_ = nullptr;  // the slot of the key just read
};

}  // namespace kelvora
