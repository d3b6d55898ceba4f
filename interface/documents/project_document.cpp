/*
 * Writes a whole project to JSON text and reads it back. The writer joins three separately
 * serialized objects around the dataset's text, which it escapes straight into the output instead
 * of copying it into a tree. The readers all parse to a tree and end in projectFromJson, which
 * makes its checks in a fixed order and converts only after they have passed. The first failure is
 * thrown as a DocumentFormatError, so no partly filled project is returned.
 */
#include "interface/documents/project_document.h"

#include <QDateTime>

#include "base/large_pages.h"
#include "interface/documents/document_json.h"
#include "interface/documents/document_records.h"
#include "interface/documents/engine_records_json.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/number_text.h"
#include "interface/shell/core/sha256.h"

namespace kelvora {

namespace {

using namespace json_read;

std::string utf8(const QString& text) { return text.toStdString(); }

[[noreturn]] void incomplete(const QString& what) {
  throw DocumentFormatError(QStringLiteral("Fichier incomplet ou invalide : %1.").arg(what));
}

// Anything other than an object counts as lacking the member.
bool has(const Json& json, const char* name) { return json.is_object() && json.contains(name); }

}  // namespace

// For example, 1500 gives 1970-01-01T00:00:01.500Z.
QString documentTimestamp(qint64 msSinceEpoch) {
  return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC)
      .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString documentTimestampNow() { return documentTimestamp(QDateTime::currentMSecsSinceEpoch()); }

// The document must stay one valid object although it is put together by hand. A new member goes
// into head or tail according to its place in the text, and each of the three parts needs at least
// one member, or the joins would leave a stray comma.
std::string writeProjectDocument(const ProjectDocument& d) {
  // The members before the dataset, the dataset without its text, and the members after it go
  // through trees; the dataset's text, most of the document, is appended straight from the
  // record into an output reserved once.
  Json head = Json::object();
  head["format"] = utf8(d.format);
  head["version"] = d.version;
  head["appVersion"] = utf8(d.appVersion);
  head["savedAt"] = utf8(d.savedAt);
  head["name"] = utf8(d.name);
  head["guide"] = d.guide ? Json(utf8(*d.guide)) : Json(nullptr);
  Json tail = Json::object();
  tail["split"] = splitSettingsToJson(d.split);
  tail["encoding"] = encodingSpecToJson(d.encoding);
  tail["transforms"] = customTransformsToJson(d.transforms);
  tail["model"] = d.model ? modelSpecToJson(*d.model) : Json(nullptr);
  tail["training"] = trainingSettingsToJson(d.training);
  Json runs = Json::array();
  for (const Run& run : d.runs) runs.push_back(runToJson(run));
  tail["runs"] = std::move(runs);
  const std::string headText = writeJson(head);
  const std::string datasetText = writeJson(datasetHeadToJson(d.dataset));
  const std::string tailText = writeJson(tail);

  // Each of the three is an object "{...}": its braces are dropped where the members join.
  std::string out;
  // The text is held either as single bytes or as UTF-16. Only the view that matches gets the real
  // length; the other is empty and goes unused.
  const DataText& content = d.dataset.content;
  const QByteArrayView bytes(content.compactData(), content.isCompact() ? content.size() : 0);
  const QStringView utf16(content.utf16Data(), content.isCompact() ? 0 : content.size());
  // The escaped length is computed beforehand so that the large text does not make the output
  // reallocate. The 32 covers the joining pieces: 11 characters each for the dataset and content
  // names with their punctuation, and 2 for the closing brace and comma, 24 in all.
  out.reserve(headText.size() + datasetText.size() +
              (content.isCompact() ? jsonStringLengthSingleByte(bytes, DataText::kHighUnits)
                                   : jsonStringLength(utf16)) +
              tailText.size() + 32);
  // Must follow the reserve, which fixes the block's address, and comes before the block is
  // filled.
  preferLargePages(out.data(), out.capacity());
  // Dropping the last character leaves the object open: {"a":1} becomes {"a":1 and the dataset
  // member follows.
  out.append(headText, 0, headText.size() - 1);
  out += ",\"dataset\":";
  out.append(datasetText, 0, datasetText.size() - 1);
  out += ",\"content\":";
  if (content.isCompact())
    appendJsonStringSingleByte(out, bytes, DataText::kHighUnits);
  else
    appendJsonString(out, utf16);
  // Closes the dataset object only. The tail then starts at its second character, without its
  // opening brace, and its own last brace closes the whole document.
  out += "},";
  out.append(tailText, 1);
  return out;
}

namespace {

// 1. JSON.
Json parseProjectJson(std::string_view source) {
  std::optional<Json> parsed = parseDocumentJson(source);
  if (!parsed)
    throw DocumentFormatError(QStringLiteral("Ce fichier n’est pas un projet Kelvora (JSON illisible)."));
  return std::move(*parsed);
}

// Declared ahead because the readers below call it before its body appears.
ProjectDocument projectFromJson(const Json& json);

}  // namespace

// The temporary string selects the overload that releases its text after parsing.
ProjectDocument readProjectDocument(const QString& text) { return readProjectDocument(text.toStdString()); }

ProjectDocument readProjectDocument(std::string_view source) {
  return projectFromJson(parseProjectJson(source));
}

// The caller's string is empty once parsing has succeeded; if the text is not JSON, the exception
// leaves it untouched.
ProjectDocument readProjectDocument(std::string&& source) {
  const Json json = parseProjectJson(source);
  // The tree holds everything now: the text goes before the data are converted.
  std::string().swap(source);
  return projectFromJson(json);
}

namespace {

ProjectDocument projectFromJson(const Json& json) {
  // 2. The format tag.
  if (!json.is_object() || text(json, "format") != kProjectFormat || !member(json, "format").is_string())
    incomplete(QStringLiteral("ce n’est pas un projet Kelvora"));
  // 3. A version this program knows.
  if (const Json& version = member(json, "version"); isNewerVersion(version))
    throw DocumentFormatError(QStringLiteral("Projet enregistré par une version plus récente (format %1).")
                                  .arg(versionText(version)));
  // 4-9. The members a project cannot do without.
  if (!member(json, "name").is_string()) incomplete(QStringLiteral("nom"));
  // These references point into the tree, which must outlive this call; the dataset's text is not
  // copied for the checks.
  const Json& dataset = member(json, "dataset");
  if (!member(dataset, "content").is_string()) incomplete(QStringLiteral("données"));
  if (!member(member(json, "encoding"), "fields").is_array()) incomplete(QStringLiteral("encodage"));
  if (!member(member(json, "split"), "seed").is_number()) incomplete(QStringLiteral("séparation"));
  const Json& runs = member(json, "runs");
  if (!runs.is_array()) incomplete(QStringLiteral("expériences"));
  if (!member(json, "transforms").is_array()) incomplete(QStringLiteral("transformations"));
  // 10. The embedded data are the ones that were saved.
  const std::string& content = member(dataset, "content").get_ref<const std::string&>();
  const Json& fingerprint = member(dataset, "sha256");
  // The type is tested first because a reference to a string cannot be taken from another kind of
  // value. The hash covers the UTF-8 bytes of the unescaped text, read in place without a copy, so
  // escaping the same text differently does not change it. The two fingerprints are compared as
  // exact text, so letter case counts.
  if (!fingerprint.is_string() ||
      sha256HexBytes(QByteArray::fromRawData(content.data(), qsizetype(content.size()))).toStdString() !=
          fingerprint.get_ref<const std::string&>())
    throw DocumentFormatError(QStringLiteral(
        "Les données embarquées ne correspondent pas à leur empreinte : fichier modifié ou corrompu."));
  // 11. Every run has its parameters and its architecture.
  for (const Json& run : runs) {
    // One incomplete run refuses the whole project, and the message names that run.
    if (!member(run, "weights").is_string() || !member(member(run, "model"), "layers").is_array())
      incomplete(QStringLiteral("expérience « %1 »").arg(text(run, "name")));
  }

  ProjectDocument d;
  d.format = kProjectFormat;
  // An absent version, or one that is not a number, becomes 1; a lower number is kept as found.
  d.version = has(json, "version") && member(json, "version").is_number()
                  ? member(json, "version").get<double>()
                  : kDocumentVersion;
  d.appVersion = text(json, "appVersion");
  d.savedAt = text(json, "savedAt");
  d.name = text(json, "name");
  if (const Json& guide = member(json, "guide"); guide.is_string())
    d.guide = QString::fromStdString(guide.get_ref<const std::string&>());
  d.dataset = datasetRecordFromJson(dataset);
  d.split = splitSettingsFromJson(member(json, "split"));
  d.encoding = encodingSpecFromJson(member(json, "encoding"));
  d.transforms = customTransformsFromJson(member(json, "transforms"));
  // The writer puts null for a project without an architecture; that, or anything else that is not
  // an object, leaves the model unset.
  if (const Json& model = member(json, "model"); model.is_object()) d.model = modelSpecFromJson(model);
  d.training = trainingSettingsFromJson(member(json, "training"));
  d.runs.reserve(runs.size());
  for (const Json& run : runs) d.runs.push_back(runFromJson(run));
  return d;
}

}  // namespace

}  // namespace kelvora
