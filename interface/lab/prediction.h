// Predicting on a row typed by the learner: what the prediction panel needs (a network on the
// interface thread, the fitted encoding that produced its inputs, the transforms its custom
// steps run), how a typed field becomes a cell, and what the network says about the encoded
// row, per task. No widget here: the panel shows what these functions compute.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "engine/network.h"
#include "interface/data/cell_value.h"
#include "interface/data/table.h"
#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encode_result.h"

namespace kelvora {

class EngineClient;
class SandboxClient;

// A trained network ready to predict, with everything needed to encode a raw row for it. The
// evaluation view makes one from the engine's weights (tryModelFromEngine); a model document
// makes one from its own architecture, weights, fitted encoding and transforms.
struct PredictModel {
  QString name;                             // shown in the panel's title
  std::shared_ptr<Network> network;         // forward passes overwrite its buffers: not shared with training
  FittedEncoding fitted;                    // the encoding that produced the network's inputs
  std::vector<CustomTransform> transforms;  // for the fitted encoding's custom steps
};

// The network described by `spec` with the engine's current weights, named "le modèle actuel".
// Fails with the engine's text, or "Nombre de paramètres incohérent" when the weights do not fit.
QFuture<std::shared_ptr<const PredictModel>> tryModelFromEngine(EngineClient& engine, const ModelSpec& spec,
                                                                FittedEncoding fitted,
                                                                std::vector<CustomTransform> transforms);

// The columns the panel asks for: the distinct columns of the input fields, in order of first
// appearance.
QStringList predictColumns(const FittedEncoding& fitted);

// True when the table has every one of these columns.
bool tableHasColumns(const Table& table, const QStringList& columns);

// The texts that fill the fields from a table row (row number from 1, clamped to the table):
// each cell as text, in the order of the columns.
QStringList rowFieldTexts(const Table& table, const QStringList& columns, int rowNumber);

// One typed field as a cell: empty after trimming is missing; a text starting with "[" that
// reads as a JSON array of numbers is that vector; anything else is the text as typed.
CellValue parsePredictField(const QString& typed);

// The typed fields as a row by column name.
NamedRow predictRow(const QStringList& columns, const QStringList& typed);

// What the network says about one encoded row.
struct PredictOutcome {
  std::optional<QString> error;  // the encoding's error, or the input size mismatch
  Task task = Task::classification;
  std::vector<double> input;   // the encoded row
  std::vector<double> output;  // the network's raw output
  // Classification: the first maximum of the output and the class names.
  int predictedClass = -1;
  QStringList classes;
  // Regression: one value per output, brought back to the source unit where the target has
  // steps to undo (originalUnits says which).
  QStringList names;
  std::vector<double> values;
  std::vector<bool> originalUnits;
  // Autoencoder: mean over the values of (output - input)².
  double reconstructionError = 0;
};

// Runs the network on the encoded row. An encoding error is passed on as is; an input of
// another length than the network's gives "L’encodage produit {n} nombres, le réseau en attend {m}."
PredictOutcome predictEncoded(Network& network, const FittedEncoding& fitted, const EncodedRow& row);

// The whole path: encodes the row with the model's fitted encoding (custom steps through the
// sandbox, which may be null), then predictEncoded. Nothing is fitted again.
QFuture<PredictOutcome> predict(std::shared_ptr<const PredictModel> model, NamedRow row,
                                SandboxClient* sandbox);

}  // namespace kelvora
