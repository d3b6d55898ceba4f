// The JSON forms of the records that documents hold and that no lower layer writes or reads:
// the embedded dataset, custom transforms, metrics, the training history, and the lenient
// readers of the split, the architecture and the training settings.
//
// The readers are lenient on purpose: a document's validation checks only what it must (see
// project_document.h), and a member of the wrong type inside these records is left at its
// absent value, so that the problem surfaces where it matters (the encoding, the engine, a
// run's reload) with that stage's own message. A number written as null (a NaN or an
// infinity when it was saved) reads back as NaN. Kinds are the exception: an absent kind takes
// its default, but a kind that names none (an optimizer, a task) refuses the document with a
// DocumentFormatError, since reading it as another kind would silently change the experiment.
#pragma once

#include <optional>
#include <vector>

#include "engine/metrics.h"
#include "engine/model_spec.h"
#include "engine/task.h"
#include "engine/trainer.h"
#include "engine/training_settings.h"
#include "interface/data/dataset_record.h"
#include "interface/encoding/custom_transform.h"
#include "interface/encoding/split.h"
#include "interface/shell/core/json_text.h"

namespace kelvora {

// { name, format, sha256, bytes }: the record without its content, which comes last and which the
// project writer appends straight from the text (it may be 50 MiB).
Json datasetHeadToJson(const DatasetRecord& dataset);
DatasetRecord datasetRecordFromJson(const Json& json);

// Taken as found, nothing filled in: an absent flag is false and an absent proportion NaN (the
// encoding then stops with its invalid-proportions error).
SplitSettings splitSettingsFromJson(const Json& json);

// { id, name, version, code, tests: [{ id, value, row, expected }...] }.
Json customTransformToJson(const CustomTransform& transform);
CustomTransform customTransformFromJson(const Json& json);
Json customTransformsToJson(const std::vector<CustomTransform>& transforms);
std::vector<CustomTransform> customTransformsFromJson(const Json& json);

ModelSpec modelSpecFromJson(const Json& json);
// The default settings overlaid with the members present; an unknown optimizer fails with
// "Optimiseur inconnu : « {text} ».".
TrainingSettings trainingSettingsFromJson(const Json& json);

// The metrics record with its `kind` (the task) first and all its members; none for a value
// that is not an object or has no kind; an unknown kind fails with "Tâche inconnue : « {text} ».".
Json metricsToJson(const Metrics& metrics);
std::optional<Metrics> metricsFromJson(const Json& json);

// { epoch, trainLoss, valLoss, valMetric, trainMetric, durationMs }; null for an absent value.
Json epochRecordToJson(const EpochRecord& record);
EpochRecord epochRecordFromJson(const Json& json);
// { step, epoch, loss }.
Json lossPointToJson(const LossPoint& point);
LossPoint lossPointFromJson(const Json& json);

// Helpers for the lenient readers of this folder.
namespace json_read {
// The member, or null when it is absent (or `json` is not an object).
const Json& member(const Json& json, const char* name);
QString text(const Json& json, const char* name, const QString& absent = {});
// A kind member as written (the JSON text of a member that is not a text); none when absent.
std::optional<QString> kindText(const Json& json, const char* name);
// None when absent; a DocumentFormatError "Tâche inconnue : « {text} »." when it names no task.
std::optional<Task> task(const Json& json, const char* name);
// A number; NaN for null; `absent` for anything else.
double number(const Json& json, const char* name, double absent);
bool boolean(const Json& json, const char* name, bool absent = false);
QStringList texts(const Json& json, const char* name);
// A version newer than the program's documents. A version given as a text counts when it
// reads as a number in full once trimmed ("2", " 2.0 "); any other text or type is taken as
// an old document.
bool isNewerVersion(const Json& version);
// The version as found, for the newer-version message: a number in its canonical form, a
// text as it is written.
QString versionText(const Json& version);
}  // namespace json_read

// A list of texts as a JSON array.
Json textsToJson(const QStringList& texts);

}  // namespace kelvora
