/*
 * Turns the records held by a saved document into JSON trees and back. The readers go through the
 * json_read helpers, which pick one member out of an object and fall back to a value given by the
 * caller, so a missing or mistyped member seldom stops the rest of its record from loading. Among
 * the record readers, those of the architecture, the training settings and the metrics can also
 * refuse the document by throwing. Texts cross here between Qt's UTF-16 strings and the UTF-8
 * strings of the JSON tree. Apart from one shared null value the functions keep no state, so they
 * may be called in any order.
 */
#include "interface/documents/document_records.h"

#include <QStringDecoder>
#include <cmath>
#include <limits>

#include "base/large_pages.h"
#include "engine/dropout.h"
#include "engine/engine_error.h"
#include "interface/documents/project_document.h"
#include "interface/encoding/encoding_kinds.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/number_text.h"
#include "interface/shell/core/text.h"

namespace kelvora {

namespace json_read {

// The result refers either into `json` or to one static null, so it costs no copy but must not
// outlive `json`. Callers can chain on it without a check, since a lookup in the null gives the
// null again.
const Json& member(const Json& json, const char* name) {
  static const Json absent;
  if (!json.is_object()) return absent;
  const auto it = json.find(name);
  return it == json.end() ? absent : *it;
}

QString text(const Json& json, const char* name, const QString& absent) {
  const Json& v = member(json, name);
  return v.is_string() ? QString::fromStdString(v.get_ref<const std::string&>()) : absent;
}

// Presence is tested first because member() answers null both for a missing member and for a
// written null, and the two differ here: with `absent` 0, {} gives 0 while {"loss": null} gives
// NaN. A text such as "0.5" is not parsed and gives `absent`.
double number(const Json& json, const char* name, double absent) {
  if (!json.is_object() || !json.contains(name)) return absent;
  const Json& v = member(json, name);
  if (v.is_number()) return v.get<double>();
  if (v.is_null()) return std::numeric_limits<double>::quiet_NaN();
  return absent;
}

bool boolean(const Json& json, const char* name, bool absent) {
  const Json& v = member(json, name);
  return v.is_boolean() ? v.get<bool>() : absent;
}

// A member that is not a text is turned into its JSON text rather than treated as missing: 3 gives
// "3" and null gives "null". The caller's parser then gets to judge it, instead of a default
// silently taking its place.
std::optional<QString> kindText(const Json& json, const char* name) {
  if (!json.is_object()) return std::nullopt;
  const auto it = json.find(name);
  if (it == json.end()) return std::nullopt;
  return QString::fromStdString(it->is_string() ? it->get_ref<const std::string&>() : it->dump());
}

// None means only that the member is missing; whatever was written and is not recognised throws,
// with the written text quoted in the message.
std::optional<Task> task(const Json& json, const char* name) {
  const std::optional<QString> written = kindText(json, name);
  if (!written) return std::nullopt;
  if (const auto kind = parseTaskText(*written)) return kind;
  throw DocumentFormatError(QStringLiteral("Tâche inconnue : « ") + *written + QStringLiteral(" »."));
}

// Entries that are not texts are dropped, so positions can shift: ["a", 1, "b"] gives two texts,
// with "b" at index 1.
QStringList texts(const Json& json, const char* name) {
  QStringList out;
  const Json& list = member(json, name);
  if (!list.is_array()) return out;
  for (const Json& v : list)
    if (v.is_string()) out.push_back(QString::fromStdString(v.get_ref<const std::string&>()));
  return out;
}

// The comparison is strict, so a document of exactly kDocumentVersion is not newer, and neither is
// an absent version, which arrives as null.
bool isNewerVersion(const Json& version) {
  if (version.is_number()) return version.get<double>() > kDocumentVersion;
  if (version.is_string()) {
    // The program's trim, then the whole rest read as a number: toDouble would also skip the
    // white space of its own list (U+0085 among it), which the trim keeps.
    const QString t = trimmed(QString::fromStdString(version.get_ref<const std::string&>()));
    // The emptiness test has to come first, since front() and back() need at least one character.
    if (t.isEmpty() || t.front().isSpace() || t.back().isSpace()) return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && v > kDocumentVersion;
  }
  return false;
}

// Expects a number or a text, the two types for which isNewerVersion can answer true; get_ref
// throws on any other type.
QString versionText(const Json& version) {
  if (version.is_number()) return canonicalNumber(version.get<double>());
  return QString::fromStdString(version.get_ref<const std::string&>());
}

}  // namespace json_read

namespace {

using namespace json_read;

// A dataset's text, decoded into a buffer that asks for large pages first: it may be 50 MiB of
// UTF-8, 100 MiB once decoded. The same characters as QString::fromUtf8, a leading byte-order
// mark included.
QString decodedLargeText(const std::string& utf8) {
  // One UTF-16 unit is reserved per UTF-8 byte, which covers valid text: "é" takes two bytes and
  // one unit, an emoji four bytes and two units. The characters are left uninitialized because the
  // decoder is about to write them.
  QString decoded(qsizetype(utf8.size()), Qt::Uninitialized);
  // This comes before the decoding so that the request is made before the buffer is filled.
  preferLargePages(decoded.data(), size_t(decoded.size()) * sizeof(QChar));
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  const QChar* end =
      decoder.appendToBuffer(decoded.data(), QByteArrayView(utf8.data(), qsizetype(utf8.size())));
  // The decoder returns the position after the last unit written, and the unused tail is cut off:
  // "café" reserves 5 units for its 5 bytes and keeps 4.
  decoded.truncate(end - decoded.constData());
  return decoded;
}

// Marks a number that could not be read, where 0 or a default would pass for a real value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string utf8(const QString& text) { return text.toStdString(); }

// An integer member read leniently: a number is truncated (NaN and out-of-range give `absent`).
int integer(const Json& json, const char* name, int absent) {
  // A null comes out of number() as NaN and is caught by the finite test below, so for an integer
  // null and missing are the same.
  const double v = number(json, name, absent);
  // The range is checked while the value is still a double, because converting one that does not
  // fit an int is undefined. 3.9 gives 3, -3.9 gives -3 and 3e9 gives `absent`.
  if (!std::isfinite(v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return absent;
  return int(v);
}

// null for an absent value.
Json optionalNumber(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// Unlike number(), this reads null as no value, which mirrors optionalNumber. A NaN that was saved
// as null therefore comes back as none.
std::optional<double> optionalNumberFrom(const Json& json, const char* name) {
  const Json& v = member(json, name);
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

// Starting from an explicit array makes an empty vector come out as [] and not as null, which
// numbersFrom would also accept but other readers may tell apart.
Json numbers(const std::vector<double>& values) {
  Json out = Json::array();
  for (double v : values) out.push_back(v);
  return out;
}

// Bad entries become NaN instead of being skipped, so each value keeps its index: [1, null, 3]
// gives 1, NaN, 3.
std::vector<double> numbersFrom(const Json& list) {
  std::vector<double> out;
  if (!list.is_array()) return out;
  out.reserve(list.size());
  for (const Json& v : list) out.push_back(v.is_number() ? v.get<double>() : kNaN);
  return out;
}

}  // namespace

Json textsToJson(const QStringList& texts) {
  Json out = Json::array();
  for (const QString& t : texts) out.push_back(utf8(t));
  return out;
}

// The hash and the size are copied from the record as they stand, not computed again from the
// content.
Json datasetHeadToJson(const DatasetRecord& dataset) {
  Json json = Json::object();
  json["name"] = utf8(dataset.name);
  json["format"] = utf8(dataset.format);
  json["sha256"] = utf8(dataset.sha256);
  json["bytes"] = dataset.bytes;
  return json;
}

DatasetRecord datasetRecordFromJson(const Json& json) {
  DatasetRecord dataset;
  dataset.name = text(json, "name");
  dataset.format = text(json, "format");
  dataset.sha256 = text(json, "sha256");
  const double bytes = number(json, "bytes", 0);
  dataset.bytes = std::isfinite(bytes) ? qint64(bytes) : 0;
  // Held by reference because the text can be very large. A text is decoded straight from the
  // string inside the tree; any other type falls to text(), which yields an empty one. The content
  // is not compared with the hash or size read above.
  const Json& content = member(json, "content");
  // Kept compact like an imported file's text.
  dataset.content = DataText::compacted(
      content.is_string() ? decodedLargeText(content.get_ref<const std::string&>()) : text(json, "content"));
  return dataset;
}

// A missing or mistyped seed becomes NaN like the proportions, so no default seed quietly replaces
// the one that produced the saved split.
SplitSettings splitSettingsFromJson(const Json& json) {
  SplitSettings split;
  split.seed = number(json, "seed", kNaN);
  split.train = number(json, "train", kNaN);
  split.validation = number(json, "validation", kNaN);
  split.test = number(json, "test", kNaN);
  split.stratify = boolean(json, "stratify");
  split.groupDuplicates = boolean(json, "groupDuplicates");
  return split;
}

Json customTransformToJson(const CustomTransform& transform) {
  Json json = Json::object();
  json["id"] = utf8(transform.id);
  json["name"] = utf8(transform.name);
  json["version"] = transform.version;
  json["code"] = utf8(transform.code);
  Json tests = Json::array();
  for (const TransformTest& t : transform.tests) {
    Json test = Json::object();
    test["id"] = utf8(t.id);
    test["value"] = utf8(t.value);
    test["row"] = utf8(t.row);
    test["expected"] = utf8(t.expected);
    tests.push_back(std::move(test));
  }
  json["tests"] = std::move(tests);
  return json;
}

// A value that is not an object still yields a transform, with empty texts, version 1 and no
// tests, because each helper falls back by itself.
CustomTransform customTransformFromJson(const Json& json) {
  CustomTransform transform;
  transform.id = text(json, "id");
  transform.name = text(json, "name");
  transform.version = integer(json, "version", 1);
  transform.code = text(json, "code");
  const Json& tests = member(json, "tests");
  if (tests.is_array()) {
    for (const Json& t : tests) {
      // The four texts are passed by position, so their order must match TransformTest's members;
      // they all have the same type, so a swap would still compile.
      transform.tests.push_back({text(t, "id"), text(t, "value"), text(t, "row"), text(t, "expected")});
    }
  }
  return transform;
}

Json customTransformsToJson(const std::vector<CustomTransform>& transforms) {
  Json out = Json::array();
  for (const CustomTransform& t : transforms) out.push_back(customTransformToJson(t));
  return out;
}

// One transform comes out for each array element, malformed ones included, so the count and order
// of the list are kept.
std::vector<CustomTransform> customTransformsFromJson(const Json& json) {
  std::vector<CustomTransform> out;
  if (!json.is_array()) return out;
  for (const Json& t : json) out.push_back(customTransformFromJson(t));
  return out;
}

// Members that are missing keep the defaults of ModelSpec and LayerSpec, except for a dropout
// rate, which has to be written in the document.
ModelSpec modelSpecFromJson(const Json& json) {
  ModelSpec spec;
  spec.inputSize = integer(json, "inputSize", 0);
  const Json& layers = member(json, "layers");
  if (layers.is_array()) {
    for (const Json& l : layers) {
      LayerSpec layer;
      layer.kind = utf8(text(l, "kind", QString::fromStdString(layer.kind)));
      layer.id = utf8(text(l, "id"));
      // The kind is filled in before this test, since it decides which members are read: a rate
      // for dropout, units and an activation for the rest.
      if (isDropout(layer)) {
        // Training with another rate than the one written would be a different experiment.
        layer.units = 0;
        layer.activation.clear();
        layer.rate = number(l, "rate", kNaN);
        // The layer is appended only at the end of the loop, so size() + 1 is its number counted
        // from 1: a bad rate in the third layer is reported as "Couche 3".
        if (!validDropoutRate(layer.rate))
          throw DocumentFormatError(QStringLiteral("Couche %1 : %2.")
                                        .arg(spec.layers.size() + 1)
                                        .arg(QString::fromStdString(dropoutRateProblem(layer.rate))));
      } else {
        // A null here gives NaN units, not the default, and nothing in this function rejects it.
        layer.units = number(l, "units", layer.units);
        layer.activation = utf8(text(l, "activation", QString::fromStdString(layer.activation)));
      }
      spec.layers.push_back(std::move(layer));
    }
  }
  spec.loss = utf8(text(json, "loss", QString::fromStdString(spec.loss)));
  return spec;
}

// Overlays the document on defaultTraining, then checks the result as a whole. A missing or
// mistyped number keeps its default, while a null becomes NaN and is left to the final check.
TrainingSettings trainingSettingsFromJson(const Json& json) {
  TrainingSettings settings = defaultTraining;
  if (const std::optional<QString> optimizer = kindText(json, "optimizer")) {
    try {
      // The engine's exception is rethrown as a DocumentFormatError, so callers handle a single
      // type for a refused document.
      settings.optimizer = readOptimizer(utf8(*optimizer));
    } catch (const EngineError& e) {
      // Training with another optimizer than the one written would be a different experiment.
      throw DocumentFormatError(QString::fromUtf8(e.what()));
    }
  }
  settings.learningRate = number(json, "learningRate", settings.learningRate);
  settings.momentum = number(json, "momentum", settings.momentum);
  settings.weightDecay = number(json, "weightDecay", settings.weightDecay);
  settings.batchSize = number(json, "batchSize", settings.batchSize);
  settings.epochs = number(json, "epochs", settings.epochs);
  settings.seed = number(json, "seed", settings.seed);
  settings.patience = number(json, "patience", settings.patience);
  // The bounds of the settings panel: a document cannot ask for what the panel would not take.
  if (const std::optional<std::string> problem = trainingSettingsProblem(settings))
    throw DocumentFormatError(QString::fromStdString(*problem));
  return settings;
}

// The kind is derived from the alternative that the variant holds, so it agrees with the members
// written after it; metricsFromJson relies on it to choose which members to read.
Json metricsToJson(const Metrics& metrics) {
  Json json = Json::object();
  json["kind"] = std::string(taskName(metricsTask(metrics)));
  if (const auto* c = std::get_if<ClassificationMetrics>(&metrics)) {
    json["count"] = c->count;
    json["loss"] = c->loss;
    json["accuracy"] = c->accuracy;
    json["macroPrecision"] = c->macroPrecision;
    json["macroRecall"] = c->macroRecall;
    json["macroF1"] = c->macroF1;
    Json perClass = Json::array();
    for (const ClassStats& s : c->perClass) {
      Json stats = Json::object();
      stats["precision"] = s.precision;
      stats["recall"] = s.recall;
      stats["f1"] = s.f1;
      stats["support"] = s.support;
      perClass.push_back(std::move(stats));
    }
    json["perClass"] = std::move(perClass);
    Json confusion = Json::array();
    for (const std::vector<int>& row : c->confusion) confusion.push_back(Json(row));
    json["confusion"] = std::move(confusion);
  } else if (const auto* r = std::get_if<RegressionMetrics>(&metrics)) {
    json["count"] = r->count;
    json["loss"] = r->loss;
    json["mse"] = r->mse;
    json["rmse"] = r->rmse;
    json["mae"] = r->mae;
    json["r2"] = r->r2;
    json["originalUnits"] = r->originalUnits;
  } else if (const auto* a = std::get_if<AutoencoderMetrics>(&metrics)) {
    json["count"] = a->count;
    json["loss"] = a->loss;
    json["mse"] = a->mse;
    json["mae"] = a->mae;
    json["perDimension"] = numbers(a->perDimension);
  }
  return json;
}

std::optional<Metrics> metricsFromJson(const Json& json) {
  const std::optional<Task> kind = task(json, "kind");
  // An empty optional compares unequal to every task, so a missing kind passes through the three
  // tests to the final nullopt. An unknown kind has already thrown in task().
  if (kind == Task::classification) {
    ClassificationMetrics c;
    c.count = integer(json, "count", 0);
    c.loss = number(json, "loss", 0);
    c.accuracy = number(json, "accuracy", 0);
    c.macroPrecision = number(json, "macroPrecision", 0);
    c.macroRecall = number(json, "macroRecall", 0);
    c.macroF1 = number(json, "macroF1", 0);
    if (const Json& perClass = member(json, "perClass"); perClass.is_array()) {
      // The entries are matched to classes by position alone, so a malformed one is kept with
      // zeros instead of being skipped.
      for (const Json& s : perClass)
        c.perClass.push_back({number(s, "precision", 0), number(s, "recall", 0), number(s, "f1", 0),
                              integer(s, "support", 0)});
    }
    if (const Json& confusion = member(json, "confusion"); confusion.is_array()) {
      // A row that is not an array stays as an empty row and a cell that is not a number counts as
      // 0, so the other indices hold: [[5, 1], null] gives {5, 1} and {}. The matrix may thus be
      // uneven, and its shape is not checked here.
      for (const Json& row : confusion) {
        std::vector<int> counts;
        if (row.is_array())
          for (const Json& n : row) counts.push_back(n.is_number() ? n.get<int>() : 0);
        c.confusion.push_back(std::move(counts));
      }
    }
    return c;
  }
  if (kind == Task::regression) {
    RegressionMetrics r;
    r.count = integer(json, "count", 0);
    r.loss = number(json, "loss", 0);
    r.mse = number(json, "mse", 0);
    r.rmse = number(json, "rmse", 0);
    r.mae = number(json, "mae", 0);
    r.r2 = number(json, "r2", 0);
    r.originalUnits = boolean(json, "originalUnits");
    return r;
  }
  if (kind == Task::autoencoder) {
    AutoencoderMetrics a;
    a.count = integer(json, "count", 0);
    a.loss = number(json, "loss", 0);
    a.mse = number(json, "mse", 0);
    a.mae = number(json, "mae", 0);
    a.perDimension = numbersFrom(member(json, "perDimension"));
    return a;
  }
  return std::nullopt;
}

Json epochRecordToJson(const EpochRecord& record) {
  Json json = Json::object();
  json["epoch"] = record.epoch;
  json["trainLoss"] = record.trainLoss;
  json["valLoss"] = optionalNumber(record.valLoss);
  json["valMetric"] = optionalNumber(record.valMetric);
  json["trainMetric"] = record.trainMetric;
  json["durationMs"] = record.durationMs;
  return json;
}

// Null is read in two ways: for the validation values it means that there were none, for the
// training values it is a number that was not finite and becomes NaN.
EpochRecord epochRecordFromJson(const Json& json) {
  EpochRecord record;
  record.epoch = integer(json, "epoch", 0);
  record.trainLoss = number(json, "trainLoss", 0);
  record.valLoss = optionalNumberFrom(json, "valLoss");
  record.valMetric = optionalNumberFrom(json, "valMetric");
  record.trainMetric = number(json, "trainMetric", 0);
  record.durationMs = number(json, "durationMs", 0);
  return record;
}

Json lossPointToJson(const LossPoint& point) {
  Json json = Json::object();
  json["step"] = point.step;
  json["epoch"] = point.epoch;
  json["loss"] = point.loss;
  return json;
}

// The values are passed by position and must follow the order of LossPoint's members. A step or
// epoch that does not fit an int becomes 0.
LossPoint lossPointFromJson(const Json& json) {
  return {integer(json, "step", 0), integer(json, "epoch", 0), number(json, "loss", 0)};
}

}  // namespace kelvora
