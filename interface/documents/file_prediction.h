// Predicting a whole data file with a trained network: each row goes through the fitted
// encoding (nothing fitted again) and the network, and the result is written as a CSV that
// holds the file's own columns, then the prediction, then, for a classification, the
// probability of each class. The evaluation view runs it off the interface thread for the
// current model or an opened model document; kelvora-cli predict runs it on a model file.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/network.h"
#include "interface/data/table.h"
#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encode_result.h"
#include "interface/encoding/sandbox_job.h"

namespace kelvora {

// A row that could not be encoded: its line number in the file's records (from 1) and why.
struct PredictionProblem {
  qsizetype row = 0;
  QString reason;

  bool operator==(const PredictionProblem&) const = default;
};

struct FilePrediction {
  Task task = Task::classification;
  QStringList classes;         // classification: the class names in output order
  QStringList outputNames;     // regression: one name per output
  QStringList ignoredColumns;  // columns of the file that the model does not read
  qsizetype rows = 0;
  int outputSize = 0;
  // rows x outputSize: the network's outputs (regression: brought back to the source unit
  // where the target has steps to undo; autoencoder: the reconstruction error, one value).
  std::vector<double> values;
  std::vector<uint8_t> predicted;  // per row, 0 when it could not be encoded
  std::vector<PredictionProblem> problems;
};

// The columns the model reads that the table lacks, in the order the model reads them.
QStringList missingPredictionColumns(const FittedEncoding& fitted, const Table& table);

// Every row of the table through the encoding and the network. Fails with a KelvoraError
// "Colonnes absentes du fichier : « a », « b »." when columns are missing. `progress` (may
// be empty) is told how many rows are done now and then, from the calling thread; a set
// `cancelled` stops the work early with the rows done so far. The custom steps run through
// `runner` (without one, such a row is listed as a problem).
FilePrediction predictTable(Network& network, const FittedEncoding& fitted,
                            const std::vector<CustomTransform>& transforms, const Table& table,
                            const TransformRunner& runner = {},
                            const std::function<void(qsizetype)>& progress = {},
                            const std::atomic<bool>* cancelled = nullptr);

// The two halves of predictTable, for a caller that encodes the rows itself (through the
// sandbox, one row at a time): the checked, empty result for the table, then one encoded row.
FilePrediction startPrediction(const Network& network, const FittedEncoding& fitted, const Table& table);
void predictRow(Network& network, const FittedEncoding& fitted, const EncodedRow& encoded, qsizetype row,
                FilePrediction& result);

// The header of the CSV: the table's columns, then "prédiction" (one "prédiction {name}" per
// output for several outputs, "erreur de reconstruction" for an autoencoder), then one
// "probabilité {class}" per class.
QStringList predictionCsvHeader(const Table& table, const FilePrediction& prediction);

// The CSV in UTF-8, comma separated, one line per record of the table, quoted where needed;
// a row that could not be encoded keeps its cells and leaves the prediction empty. `sink`
// receives the text in pieces, so that a large file never has to be held twice.
void writePredictionCsv(const Table& table, const FilePrediction& prediction,
                        const std::function<void(const std::string&)>& sink);
std::string predictionCsv(const Table& table, const FilePrediction& prediction);

}  // namespace kelvora
