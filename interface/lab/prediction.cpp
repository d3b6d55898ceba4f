/*
 * Turns a row typed by the learner into a network prediction. predictColumns lists the columns to
 * ask for, rowFieldTexts can fill them from a table row, and predictRow turns the typed texts into
 * named cells. predict then encodes that row and hands the result to predictEncoded, which runs
 * the network and reads its output according to the task. The model comes either from the engine
 * through tryModelFromEngine or from elsewhere; both kinds follow the same path.
 */
#include "interface/lab/prediction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "engine/metrics.h"
#include "engine/thread/engine_client.h"
#include "interface/encoding/row_encoding.h"
#include "interface/shell/core/text.h"

namespace kelvora {

// The spec, encoding and transforms are captured by value because the reply comes after this call
// has returned.
QFuture<std::shared_ptr<const PredictModel>> tryModelFromEngine(EngineClient& engine, const ModelSpec& spec,
                                                                FittedEncoding fitted,
                                                                std::vector<CustomTransform> transforms) {
  // The reply arrives on the interface thread, where the network is then built.
  return engine.params().then(
      QtFuture::Launch::Sync, [spec, fitted = std::move(fitted),
                               transforms = std::move(transforms)](const std::vector<double>& params) {
        auto network = std::make_shared<Network>(spec);
        network->loadFlat(params);
        return std::shared_ptr<const PredictModel>(std::make_shared<PredictModel>(
            PredictModel{QStringLiteral("le modèle actuel"), std::move(network), fitted, transforms}));
      });
}

QStringList predictColumns(const FittedEncoding& fitted) {
  QStringList columns;
  // Several input fields may read one column: fields on a, b, a give a, b. Targets are left out,
  // since they are what gets predicted.
  for (const FittedField& field : fitted.fields)
    if (field.role == FieldRole::input && !columns.contains(field.column)) columns << field.column;
  return columns;
}

bool tableHasColumns(const Table& table, const QStringList& columns) {
  return std::all_of(columns.begin(), columns.end(),
                     [&](const QString& column) { return table.columnIndex(column) >= 0; });
}

QStringList rowFieldTexts(const Table& table, const QStringList& columns, int rowNumber) {
  QStringList texts;
  // Must come before the clamp, whose bounds would be reversed (1 above 0) on an empty table.
  if (table.rowCount() == 0) return texts;
  // With 10 rows, number 0 becomes row index 0 and number 99 becomes row index 9.
  const qsizetype row = std::clamp<qsizetype>(rowNumber, 1, table.rowCount()) - 1;
  for (const QString& column : columns) {
    const qsizetype index = table.columnIndex(column);
    // An absent column still adds a text, so that texts[i] keeps matching columns[i].
    texts << (index >= 0 ? cellString(table.cell(row, index)) : QString());
  }
  return texts;
}

CellValue parsePredictField(const QString& typed) {
  const QString trimmedText = trimmed(typed);
  if (trimmedText.isEmpty()) return CellValue();
  if (trimmedText.startsWith(u'[')) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmedText.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && document.isArray()) {
      std::vector<double> numbers;
      bool allNumbers = true;
      for (const QJsonValue& v : document.array()) {
        allNumbers = allNumbers && v.isDouble();
        numbers.push_back(v.toDouble());
      }
      if (allNumbers) return CellValue::ofVector(std::move(numbers));
    }
  }
  return CellValue::ofText(typed);
}

NamedRow predictRow(const QStringList& columns, const QStringList& typed) {
  NamedRow row;
  row.columns = columns;
  for (qsizetype i = 0; i < columns.size(); ++i)
    row.cells.push_back(parsePredictField(i < typed.size() ? typed[i] : QString()));
  return row;
}

PredictOutcome predictEncoded(Network& network, const FittedEncoding& fitted, const EncodedRow& row) {
  PredictOutcome outcome;
  outcome.task = fitted.task;
  // The error is set even when the encoder gave no text, so test whether it is present, not what
  // it says.
  if (row.error || !row.x) {
    outcome.error = row.error.value_or(QString());
    return outcome;
  }
  // Stored before the length check, so a mismatch still reports the encoded row.
  outcome.input = *row.x;
  const int expected = network.spec.inputSize;
  if (int(outcome.input.size()) != expected) {
    outcome.error = QStringLiteral("L’encodage produit %1 nombres, le réseau en attend %2.")
                        .arg(outcome.input.size())
                        .arg(expected);
    return outcome;
  }
  outcome.output = network.forward(outcome.input);
  switch (fitted.task) {
    case Task::classification:
      outcome.predictedClass = argmax(outcome.output);
      outcome.classes = fitted.classes;
      break;
    case Task::regression:
      for (size_t d = 0; d < outcome.output.size(); ++d) {
        // Null when the encoding has no target steps or fewer lists than outputs; the raw output
        // is then kept.
        const std::vector<TargetStep>* steps =
            fitted.targetSteps && d < fitted.targetSteps->size() ? &(*fitted.targetSteps)[d] : nullptr;
        const bool brought = steps && !steps->empty();
        outcome.values.push_back(brought ? invertTarget(*steps, outcome.output[d]) : outcome.output[d]);
        outcome.originalUnits.push_back(brought);
        // Without a name, the output at d = 2 is called "sortie 3".
        outcome.names << (qsizetype(d) < fitted.outputNames.size() ? fitted.outputNames[qsizetype(d)]
                                                                   : QStringLiteral("sortie %1").arg(d + 1));
      }
      break;
    case Task::autoencoder: {
      double sum = 0;
      const size_t n = std::min(outcome.output.size(), outcome.input.size());
      for (size_t i = 0; i < n; ++i) {
        // Output (1.5, 1) for input (1, 2) gives 0.25 + 1 = 1.25, then 1.25 / 2 = 0.625.
        const double d = outcome.output[i] - outcome.input[i];
        sum += d * d;
      }
      outcome.reconstructionError = n > 0 ? sum / double(n) : 0;
      break;
    }
  }
  return outcome;
}

QFuture<PredictOutcome> predict(std::shared_ptr<const PredictModel> model, NamedRow row,
                                SandboxClient* sandbox) {
  // The encoding runs on the interface thread (the sandbox answers there), and so does the
  // continuation: the network is only ever touched on that thread.
  return encodeRow(model->fitted, row, model->transforms, sandbox)
      .then(QtFuture::Launch::Sync, [model](const EncodedRow& encoded) {
        // The captured pointer keeps the model alive until the encoding ends. The model is const
        // but its network is not, as forward overwrites buffers.
        return predictEncoded(*model->network, model->fitted, encoded);
      });
}

}  // namespace kelvora
