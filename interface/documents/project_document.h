// The project document: one self-contained JSON text holding the dataset file's whole text and
// fingerprint, the split settings, the plan, the learner's transforms, the architecture, the
// training settings and every recorded run. The same text is a document of the data folder, an
// exported ".kelvora" file and a file the learner opens from anywhere.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "engine/model_spec.h"
#include "engine/training_settings.h"
#include "interface/data/dataset_record.h"
#include "interface/documents/run.h"
#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encoding_spec.h"
#include "interface/encoding/split.h"

namespace kelvora {

inline const QString kProjectFormat = QStringLiteral("kelvora-project");
inline const QString kModelFormat = QStringLiteral("kelvora-model");
// The version written; readers refuse any greater one.
inline constexpr int kDocumentVersion = 1;
inline const QString kAppVersion = QStringLiteral("0.1.0");
// Largest absolute output difference accepted when a run's predictions are computed again.
inline constexpr double kCheckTolerance = 1e-9;
inline const QString kProjectExtension = QStringLiteral(".kelvora");

// Members in the order they are written.
struct ProjectDocument {
  QString format = kProjectFormat;
  double version = kDocumentVersion;  // as found when read (an absent version reads as 1)
  QString appVersion = kAppVersion;
  QString savedAt;  // YYYY-MM-DDTHH:MM:SS.mmmZ
  QString name;
  std::optional<QString> guide;
  DatasetRecord dataset;
  SplitSettings split;
  EncodingSpec encoding;
  std::vector<CustomTransform> transforms;
  std::optional<ModelSpec> model;
  TrainingSettings training;
  std::vector<Run> runs;
};

// The moment as the documents write it: ISO 8601 in UTC with milliseconds and the letter Z.
QString documentTimestamp(qint64 msSinceEpoch);
QString documentTimestampNow();

// Compact JSON: no white space, numbers in their shortest round-trip form, null for NaN and
// the infinities.
std::string writeProjectDocument(const ProjectDocument& document);

// Parses and validates; throws a DocumentFormatError with the message the learner sees. Only
// what the document must have is checked (format, version, name, dataset content and its
// fingerprint, plan fields, split seed, the lists of runs and transforms, each run's weights
// text and model layers); everything else is taken as it comes, leniently.
ProjectDocument readProjectDocument(std::string_view utf8);
// The same, releasing the text as soon as it is parsed.
ProjectDocument readProjectDocument(std::string&& utf8);
ProjectDocument readProjectDocument(const QString& text);

}  // namespace kelvora
