/*
 * Converts a recorded run to JSON and back under the same key names. Writing hands the nested
 * records to their own converters and builds the lists here. Reading starts from a default Run and
 * overwrites its members one by one, so an absent list stays empty. Damaged witness data is kept
 * as values that cannot match, which leaves it to checkRun to report the run as not reproduced.
 */
#include "interface/documents/run.h"

#include <cmath>

#include "interface/documents/document_records.h"
#include "interface/documents/engine_records_json.h"

namespace kelvora {

namespace {

using namespace json_read;

std::string utf8(const QString& text) { return text.toStdString(); }

// An absent score is written as null, so the key is present in the document even when that part of
// the split was empty.
Json metricsOrNull(const std::optional<Metrics>& metrics) {
  return metrics ? metricsToJson(*metrics) : Json(nullptr);
}

// An absent number counts as 0. The finite test comes before the cast because converting NaN or an
// infinity to an integer is undefined in C++. The cast drops the fraction, so 12.9 gives 12.
qint64 wholeNumber(const Json& json, const char* name) {
  const double v = number(json, name, 0);
  return std::isfinite(v) ? qint64(v) : 0;
}

// A witness row index; anything that is not a whole number within range becomes -1, a row that
// exists in no data, so that the reload's comparison fails instead of reading elsewhere.
int witnessIndex(const Json& value) {
  if (!value.is_number()) return -1;
  const double v = value.get<double>();
  // The upper bound is the largest int. 3.0 gives 3 and 2.5 gives -1; a NaN fails the comparisons
  // and gives -1 too.
  return v >= 0 && v <= 2147483647.0 && v == std::floor(v) ? int(v) : -1;
}

}  // namespace

Json runToJson(const Run& run) {
  Json json = Json::object();
  json["id"] = utf8(run.id);
  json["name"] = utf8(run.name);
  json["createdAt"] = utf8(run.createdAt);
  json["task"] = std::string(taskName(run.task));
  json["datasetName"] = utf8(run.datasetName);
  json["datasetSha256"] = utf8(run.datasetSha256);
  json["split"] = splitSettingsToJson(run.split);
  json["encoding"] = encodingSpecToJson(run.encoding);
  json["transforms"] = customTransformsToJson(run.transforms);
  json["inputNames"] = textsToJson(run.inputNames);
  json["outputNames"] = textsToJson(run.outputNames);
  json["classes"] = textsToJson(run.classes);
  json["encodingSummary"] = textsToJson(run.encodingSummary);
  json["model"] = modelSpecToJson(run.model);
  json["parameterCount"] = run.parameterCount;
  json["training"] = trainingSettingsToJson(run.training);
  // Starting from Json::array() makes a run without epochs write an empty list. The lists below
  // follow the same pattern and are moved into place to spare a copy.
  Json epochs = Json::array();
  for (const EpochRecord& e : run.epochs) epochs.push_back(epochRecordToJson(e));
  json["epochs"] = std::move(epochs);
  Json curve = Json::array();
  for (const LossPoint& p : run.lossCurve) curve.push_back(lossPointToJson(p));
  json["lossCurve"] = std::move(curve);
  json["validation"] = metricsOrNull(run.validation);
  json["test"] = metricsOrNull(run.test);
  json["weights"] = utf8(run.weights);
  Json check = Json::object();
  check["indices"] = Json(run.check.indices);
  Json outputs = Json::array();
  // One inner list per witness row, in the order of `indices`: the reload pairs row k of the
  // outputs with the k-th index.
  for (const std::vector<double>& row : run.check.outputs) {
    Json values = Json::array();
    for (double v : row) values.push_back(v);
    outputs.push_back(std::move(values));
  }
  check["outputs"] = std::move(outputs);
  json["check"] = std::move(check);
  json["durationMs"] = run.durationMs;
  json["samplesSeen"] = run.samplesSeen;
  json["completed"] = run.completed;
  Json sizes = Json::object();
  sizes["train"] = run.splitSizes.train;
  sizes["validation"] = run.splitSizes.validation;
  sizes["test"] = run.splitSizes.test;
  json["splitSizes"] = std::move(sizes);
  // The key is left out when training did not stop early; runFromJson takes its absence to mean
  // the same.
  if (run.earlyStop)
    json["earlyStop"] =
        Json{{"bestEpoch", run.earlyStop->bestEpoch}, {"stoppedAfter", run.earlyStop->stoppedAfter}};
  return json;
}

Run runFromJson(const Json& json) {
  Run run;
  run.id = text(json, "id");
  run.name = text(json, "name");
  run.createdAt = text(json, "createdAt");
  run.datasetName = text(json, "datasetName");
  run.datasetSha256 = text(json, "datasetSha256");
  run.split = splitSettingsFromJson(member(json, "split"));
  run.encoding = encodingSpecFromJson(member(json, "encoding"));
  // Must come after the encoding is read, since the encoding's task is the fallback when the run
  // names none.
  run.task = task(json, "task").value_or(run.encoding.task);
  run.transforms = customTransformsFromJson(member(json, "transforms"));
  run.inputNames = texts(json, "inputNames");
  run.outputNames = texts(json, "outputNames");
  run.classes = texts(json, "classes");
  run.encodingSummary = texts(json, "encodingSummary");
  run.model = modelSpecFromJson(member(json, "model"));
  run.parameterCount = wholeNumber(json, "parameterCount");
  run.training = trainingSettingsFromJson(member(json, "training"));
  // Anything other than a list leaves the epochs empty; the loss curve below is treated alike.
  if (const Json& epochs = member(json, "epochs"); epochs.is_array())
    for (const Json& e : epochs) run.epochs.push_back(epochRecordFromJson(e));
  if (const Json& curve = member(json, "lossCurve"); curve.is_array())
    for (const Json& p : curve) run.lossCurve.push_back(lossPointFromJson(p));
  run.validation = metricsFromJson(member(json, "validation"));
  run.test = metricsFromJson(member(json, "test"));
  run.weights = text(json, "weights");
  const Json& check = member(json, "check");
  // A bad entry is kept as -1 and not skipped, so the later indices stay paired with their output
  // rows.
  if (const Json& indices = member(check, "indices"); indices.is_array())
    for (const Json& i : indices) run.check.indices.push_back(witnessIndex(i));
  if (const Json& outputs = member(check, "outputs"); outputs.is_array()) {
    for (const Json& row : outputs) {
      // A value that is not a number becomes NaN and keeps its place, so the row's length is
      // unchanged and the comparison in checkRun yields NaN, which fails. A row that is not a list
      // is kept as an empty one, so the rows after it do not shift.
      std::vector<double> values;
      if (row.is_array())
        for (const Json& v : row) values.push_back(v.is_number() ? v.get<double>() : std::nan(""));
      run.check.outputs.push_back(std::move(values));
    }
  }
  run.durationMs = number(json, "durationMs", 0);
  run.samplesSeen = wholeNumber(json, "samplesSeen");
  run.completed = boolean(json, "completed");
  const Json& sizes = member(json, "splitSizes");
  // The values follow the declaration order of RunSplitSizes: train, validation, test. Swapping
  // them would still compile.
  run.splitSizes = {int(wholeNumber(sizes, "train")), int(wholeNumber(sizes, "validation")),
                    int(wholeNumber(sizes, "test"))};
  // Whether this optional is set matters as much as its content, because the texts shown for a run
  // test it first. An object lacking a member reads that epoch as 0, the first one.
  if (const Json& stop = member(json, "earlyStop"); stop.is_object())
    run.earlyStop = RunEarlyStop{int(wholeNumber(stop, "bestEpoch")), int(wholeNumber(stop, "stoppedAfter"))};
  return run;
}

}  // namespace kelvora
