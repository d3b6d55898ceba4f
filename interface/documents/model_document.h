// The model document: one trained network on its own, without the data. It holds the
// architecture, the parameters, the fitted encoding that turns typed values into the network's
// inputs and the code of the transforms that encoding runs, so that it predicts in any project,
// or with none open. The same text is a document of the data folder and an exported ".kvmodel"
// file.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/metrics.h"
#include "engine/model_spec.h"
#include "engine/network.h"
#include "engine/task.h"
#include "interface/documents/project_document.h"
#include "interface/documents/run.h"
#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encode_result.h"

namespace kelvora {

inline const QString kModelExtension = QStringLiteral(".kvmodel");

// Members in the order they are written. The last three are for information: nothing reads
// them back.
struct ModelDocument {
  QString format = kModelFormat;
  double version = kDocumentVersion;  // as found when read (an absent version reads as 1)
  QString appVersion = kAppVersion;
  QString savedAt;  // YYYY-MM-DDTHH:MM:SS.mmmZ
  QString name;     // "{project name} - {run name}"
  Task task = Task::classification;
  ModelSpec model;
  QString weights;  // encodeWeights text of the parameter vector
  FittedEncoding fitted;
  std::vector<CustomTransform> transforms;
  std::optional<Metrics> test;
  QString datasetName;
  QString datasetSha256;
};

// The document of a run, with the fitted encoding it was trained with and a fresh savedAt.
ModelDocument modelDocumentFromRun(const QString& projectName, const Run& run, const FittedEncoding& fitted);

// Compact JSON, as the project document is written.
std::string writeModelDocument(const ModelDocument& document);

// Parses and checks the text, first failure first: JSON, the format tag, the version, the
// architecture's layers, the weights text, the fitted encoding's fields. Throws a
// DocumentFormatError with the message the learner sees.
ModelDocument readModelDocument(std::string_view utf8);
ModelDocument readModelDocument(const QString& text);

// The network of the document with its parameters loaded. Fails with the network's own
// messages, those of decodeWeights, or "Nombre de paramètres incohérent".
Network buildModelNetwork(const ModelDocument& document);

}  // namespace kelvora
