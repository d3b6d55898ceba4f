#include "interface/documents/document_json.h"

#include "interface/shell/core/json_walk.h"

namespace kelvora {

namespace {

// nlohmann's tree builder, stopped as soon as an array or object opens one level too deep.
class BoundedTreeReader {
 public:
  using Builder = nlohmann::detail::json_sax_dom_parser<Json>;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit BoundedTreeReader(Json& result) : builder_(result, /*allow_exceptions=*/false) {}

  bool null() { return builder_.null(); }
  bool boolean(bool v) { return builder_.boolean(v); }
  bool number_integer(number_integer_t v) { return builder_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return builder_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) { return builder_.number_float(v, s); }
  bool string(string_t& v) { return builder_.string(v); }
  bool binary(binary_t& v) { return builder_.binary(v); }
  bool start_object(std::size_t n) { return ++depth_ <= kMaxDocumentDepth && builder_.start_object(n); }
  bool key(string_t& k) { return builder_.key(k); }
  bool end_object() {
    --depth_;
    return builder_.end_object();
  }
  bool start_array(std::size_t n) { return ++depth_ <= kMaxDocumentDepth && builder_.start_array(n); }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& last, const nlohmann::detail::exception& e) {
    return builder_.parse_error(position, last, e);
  }

 private:
  Builder builder_;
  int depth_ = 0;
};

}  // namespace

std::optional<Json> parseDocumentJson(std::string_view utf8) {
  // nlohmann's reader would skip a byte-order mark silently: a document never starts with one.
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  // The fast walk first; whatever it declines, nlohmann's parser decides.
  {
    Json result;
    JsonTreeBuilder builder(result, kMaxDocumentDepth);
    if (walkJson(utf8, builder)) return result;
  }
  Json result;
  BoundedTreeReader reader(result);
  const bool ok = Json::sax_parse(utf8.begin(), utf8.end(), &reader, nlohmann::detail::input_format_t::json,
                                  /*strict=*/true);
  if (!ok || result.is_discarded()) return std::nullopt;
  return result;
}

}  // namespace kelvora
