#include "interface/documents/document_json.h"

#include "interface/shell/core/json_walk.h"

namespace kelvora {

std::optional<Json> parseDocumentJson(std::string_view utf8) {
  // nlohmann's reader would skip a byte-order mark silently: a document never starts with one.
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  // The fast walk first; whatever it declines, nlohmann's parser decides.
  {
    Json result;
    JsonTreeBuilder builder(result, kMaxDocumentDepth);
    if (walkJson(utf8, builder)) return result;
  }
  // The same builder under nlohmann's parser, which decides what the walk declined.
  Json result;
  JsonTreeBuilder builder(result, kMaxDocumentDepth);
  const bool ok = Json::sax_parse(utf8.begin(), utf8.end(), &builder, nlohmann::detail::input_format_t::json,
                                  /*strict=*/true);
  if (!ok) return std::nullopt;
  return result;
}

}  // namespace kelvora
