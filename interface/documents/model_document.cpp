/*
 * Makes, writes and reads the document of a single trained network, and rebuilds the network from
 * it. Writing goes through one JSON tree. Reading first checks the parts a prediction depends on,
 * then converts the members, and refuses a document by throwing DocumentFormatError. The weights
 * stay encoded text all along and are decoded only when the network is built.
 */
#include "interface/documents/model_document.h"

#include "interface/documents/document_json.h"
#include "interface/documents/document_records.h"
#include "interface/documents/engine_records_json.h"
#include "interface/documents/fitted_encoding_json.h"
#include "interface/documents/weights_text.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/number_text.h"

namespace kelvora {

namespace {

using namespace json_read;

std::string utf8(const QString& text) { return text.toStdString(); }

// Does not return, so the code after a check can count on the member it tested.
[[noreturn]] void incomplete(const QString& what) {
  throw DocumentFormatError(QStringLiteral("Fichier incomplet ou invalide : %1.").arg(what));
}

}  // namespace

// Format, version and application version keep the defaults of the record. Project "Iris" and run
// "Essai 1" give the name "Iris - Essai 1".
ModelDocument modelDocumentFromRun(const QString& projectName, const Run& run, const FittedEncoding& fitted) {
  ModelDocument d;
  d.savedAt = documentTimestampNow();
  d.name = projectName + QStringLiteral(" - ") + run.name;
  d.task = run.task;
  d.model = run.model;
  d.weights = run.weights;
  d.fitted = fitted;
  d.transforms = run.transforms;
  d.test = run.test;
  d.datasetName = run.datasetName;
  d.datasetSha256 = run.datasetSha256;
  return d;
}

std::string writeModelDocument(const ModelDocument& d) {
  Json json = Json::object();
  json["format"] = utf8(d.format);
  json["version"] = d.version;
  json["appVersion"] = utf8(d.appVersion);
  json["savedAt"] = utf8(d.savedAt);
  json["name"] = utf8(d.name);
  json["task"] = std::string(taskName(d.task));
  json["model"] = modelSpecToJson(d.model);
  json["weights"] = utf8(d.weights);
  json["fitted"] = fittedEncodingToJson(d.fitted);
  json["transforms"] = customTransformsToJson(d.transforms);
  // The member is written even without test metrics, as null.
  json["test"] = d.test ? metricsToJson(*d.test) : Json(nullptr);
  json["datasetName"] = utf8(d.datasetName);
  json["datasetSha256"] = utf8(d.datasetSha256);
  return writeJson(json);
}

ModelDocument readModelDocument(const QString& text) { return readModelDocument(text.toStdString()); }

ModelDocument readModelDocument(std::string_view source) {
  // 1. JSON.
  const std::optional<Json> parsed = parseDocumentJson(source);
  if (!parsed)
    throw DocumentFormatError(QStringLiteral("Ce fichier n’est pas un modèle Kelvora (JSON illisible)."));
  const Json& json = *parsed;
  // 2. The format tag.
  if (!json.is_object() || !member(json, "format").is_string() || text(json, "format") != kModelFormat)
    incomplete(QStringLiteral("ce n’est pas un modèle Kelvora"));
  // 3. A version this program knows.
  if (const Json& version = member(json, "version"); isNewerVersion(version))
    throw DocumentFormatError(QStringLiteral("Modèle enregistré par une version plus récente (format %1).")
                                  .arg(versionText(version)));
  // 4-6. What a model cannot do without.
  if (!member(member(json, "model"), "layers").is_array()) incomplete(QStringLiteral("architecture"));
  // Only the presence of a text is checked; a text that does not decode, or holds the wrong number
  // of parameters, fails later in buildModelNetwork.
  if (!member(json, "weights").is_string()) incomplete(QStringLiteral("poids"));
  if (!member(member(json, "fitted"), "fields").is_array()) incomplete(QStringLiteral("encodage ajusté"));

  ModelDocument d;
  const Json& version = member(json, "version");
  // A version that is absent or not a number counts as 1.
  d.version = version.is_number() ? version.get<double>() : kDocumentVersion;
  d.appVersion = text(json, "appVersion");
  d.savedAt = text(json, "savedAt");
  d.name = text(json, "name");
  d.fitted = fittedEncodingFromJson(member(json, "fitted"));
  // Falls back on the task of the fitted encoding, which is why that one is read first.
  d.task = task(json, "task").value_or(d.fitted.task);
  d.model = modelSpecFromJson(member(json, "model"));
  d.weights = text(json, "weights");
  d.transforms = customTransformsFromJson(member(json, "transforms"));
  // Kept for information only; a record that does not read is simply left out.
  try {
    // If this throws, the assignment does not happen and the test metrics stay absent, while the
    // rest of the model still loads.
    d.test = metricsFromJson(member(json, "test"));
  } catch (const DocumentFormatError&) {
  }
  d.datasetName = text(json, "datasetName");
  d.datasetSha256 = text(json, "datasetSha256");
  return d;
}

// The network is built from the architecture first, because the flat parameter vector is then
// loaded into its layers. Errors from either step reach the caller.
Network buildModelNetwork(const ModelDocument& document) {
  Network network(document.model);
  network.loadFlat(decodeWeights(document.weights));
  return network;
}

}  // namespace kelvora
