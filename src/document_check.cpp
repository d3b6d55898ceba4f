#include "src/document_check.h"

#include <QRegularExpression>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "interface/shell/core/json_walk.h"
#include "src/command_error.h"

namespace kelvora {

namespace {

enum class Member { Other, Format, Name, SavedAt, Task, Guide, Runs };

Member memberOf(std::string_view key) {
  if (key == "format") return Member::Format;
  if (key == "name") return Member::Name;
  if (key == "savedAt") return Member::SavedAt;
  if (key == "task") return Member::Task;
  if (key == "guide") return Member::Guide;
  if (key == "runs") return Member::Runs;
  return Member::Other;
}

const char* memberName(Member m) {
  switch (m) {
    case Member::Format:
      return "format";
    case Member::Name:
      return "name";
    case Member::SavedAt:
      return "savedAt";
    case Member::Task:
      return "task";
    case Member::Guide:
      return "guide";
    case Member::Runs:
      return "runs";
    default:
      return "";
  }
}

// The reader's own description of a syntax error, its position in French. The text it quotes
// ("last read: ...") can be as long as the document: it is cut short.
QString parserDescription(std::string_view what) {
  // nlohmann prefixes its texts with "[json.exception.parse_error.101] ".
  if (const auto end = what.find("] "); !what.empty() && what.front() == '[' && end != what.npos) {
    what.remove_prefix(end + 2);
  }
  constexpr std::size_t longest = 300;
  QString text = QString::fromUtf8(what.data(), qsizetype(std::min(what.size(), longest)));
  if (what.size() > longest) text += QStringLiteral("…");
  static const QRegularExpression position(QStringLiteral("^parse error at line (\\d+), column (\\d+): "));
  text.replace(position, QStringLiteral("ligne \\1, colonne \\2 : "));
  return text;
}

// Reads the header members while the parser walks the text. The nesting limit is enforced
// here, as each array or object opens, so a hostile text never costs more than 128 levels.
// nlohmann's parser keeps its own stack on the heap: deep texts cannot exhaust the C++ stack.
class HeaderReader : public nlohmann::json_sax<Json> {
 public:
  DocumentHeader header;
  bool formatSeen = false;
  QString problem;  // set when this reader stopped the parse

  bool null() override { return scalar(Kind::Null, nullptr); }
  bool boolean(bool) override { return scalar(Kind::Other, nullptr); }
  bool number_integer(number_integer_t) override { return scalar(Kind::Other, nullptr); }
  bool number_unsigned(number_unsigned_t) override { return scalar(Kind::Other, nullptr); }
  bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other, nullptr); }
  bool string(string_t& value) override { return scalar(Kind::Text, &value); }
  bool binary(binary_t&) override { return scalar(Kind::Other, nullptr); }

  bool start_object(std::size_t) override {
    if (depth_ == 0) {
      return open();
    }
    if (!container(Kind::Object)) return false;
    return open();
  }
  bool key(string_t& key) override {
    if (depth_ == 1) current_ = memberOf(key);
    return true;
  }
  bool end_object() override { return close(); }

  bool start_array(std::size_t) override {
    if (depth_ == 0) return stop(QStringLiteral("le document doit être un objet JSON"));
    if (!container(Kind::Array)) return false;
    const bool runsOpening = depth_ == 1 && current_ == Member::Runs;
    if (!open()) return false;
    if (runsOpening) {
      inRuns_ = true;
      header.runs = 0;
    }
    return true;
  }
  bool end_array() override {
    if (depth_ == 2 && inRuns_) inRuns_ = false;
    return close();
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    problem = parserDescription(error.what());
    return false;
  }

 private:
  enum class Kind { Null, Text, Array, Object, Other };

  int depth_ = 0;
  Member current_ = Member::Other;
  bool inRuns_ = false;

  bool stop(QString why) {
    problem = std::move(why);
    return false;
  }

  bool open() {
    if (++depth_ > maxDocumentDepth) {
      return stop(QStringLiteral("plus de %1 niveaux d'imbrication").arg(maxDocumentDepth));
    }
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  bool scalar(Kind kind, string_t* text) {
    if (depth_ == 0) return stop(QStringLiteral("le document doit être un objet JSON"));
    if (!container(kind)) return false;
    if (depth_ == 1 && text) {
      std::optional<QString>* slot = nullptr;
      switch (current_) {
        case Member::Format:
          header.format = QString::fromStdString(*text);
          formatSeen = true;
          return true;
        case Member::Name:
          slot = &header.name;
          break;
        case Member::SavedAt:
          slot = &header.savedAt;
          break;
        case Member::Task:
          slot = &header.task;
          break;
        case Member::Guide:
          slot = &header.guide;
          break;
        default:
          return true;
      }
      *slot = QString::fromStdString(*text);
    }
    return true;
  }

  // Called for every value before it is read: counts the elements of `runs`, and checks the
  // type of a header member (the later of two equal members wins, as when reading into a tree).
  bool container(Kind kind) {
    if (depth_ == 2 && inRuns_) ++*header.runs;
    if (depth_ != 1) return true;
    const Member m = current_;
    bool fits = true;
    switch (m) {
      case Member::Other:
        return true;
      case Member::Format:
        fits = kind == Kind::Text;
        break;
      case Member::Runs:
        fits = kind == Kind::Array || kind == Kind::Null;
        break;
      default:
        fits = kind == Kind::Text || kind == Kind::Null;
        break;
    }
    if (!fits) {
      const QString expected = m == Member::Format ? QStringLiteral("un texte")
                               : m == Member::Runs ? QStringLiteral("une liste ou null")
                                                   : QStringLiteral("un texte ou null");
      return stop(QStringLiteral("le membre « %1 » doit être %2").arg(memberName(m), expected));
    }
    if (kind == Kind::Null) {
      if (m == Member::Name) header.name.reset();
      if (m == Member::SavedAt) header.savedAt.reset();
      if (m == Member::Task) header.task.reset();
      if (m == Member::Guide) header.guide.reset();
      if (m == Member::Runs) header.runs.reset();
    }
    return true;
  }
};

}  // namespace

DocumentHeader readDocumentHeader(std::string_view text) {
  const auto invalid = [](const QString& why) {
    return CommandError(QStringLiteral("JSON invalide : ") + why);
  };
  // nlohmann's reader would skip a byte-order mark silently; the store does not accept one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    throw invalid(QStringLiteral("le texte commence par une marque d'ordre des octets (BOM)"));
  }
  // The fast walk first; whatever it declines, nlohmann's parser reads again and explains.
  {
    HeaderReader reader;
    if (walkJson(text, reader, /*stringLevels=*/1) && reader.formatSeen) return std::move(reader.header);
  }
  HeaderReader reader;
  const bool ok = Json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json,
                                  /*strict=*/true);
  if (!ok) {
    throw invalid(reader.problem.isEmpty() ? QStringLiteral("texte illisible") : reader.problem);
  }
  if (!reader.formatSeen) throw invalid(QStringLiteral("le membre « format » est absent"));
  return std::move(reader.header);
}

DocumentHeader checkDocumentHeader(DocumentKind kind, std::string_view text) {
  DocumentHeader header = readDocumentHeader(text);
  if (header.format.toStdString() != requiredFormat(kind)) throw CommandError(wrongFormatMessage(kind));
  return header;
}

QString checkDocument(DocumentKind kind, std::string_view text) {
  if (text.size() > maxDocumentBytes) {
    throw CommandError(QStringLiteral("document trop volumineux (plus de 300 Mo)"));
  }
  DocumentHeader header = checkDocumentHeader(kind, text);
  return header.name.value_or(QStringLiteral("sans nom"));
}

}  // namespace kelvora
