/*
 * Runs the rows of a table through a fitted encoding and a network, then writes the table back as
 * CSV with the results appended. startPrediction checks the columns and sizes an empty result,
 * predictRow fills the slot of one row, and predictTable drives both. Outputs sit in one flat
 * array, row after row, and the predicted flags tell which slots were filled. The CSV writer walks
 * that same array, so it must be given the table the result was made from.
 */
#include "interface/documents/file_prediction.h"

#include <algorithm>

#include "engine/metrics.h"
#include "interface/data/cell_value.h"
#include "interface/encoding/row_encoding.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/number_text.h"

namespace kelvora {

namespace {

QString quoted(const QString& text) { return QStringLiteral("« ") + text + QStringLiteral(" »"); }

// The columns of the input fields, in order of first appearance.
QStringList inputColumns(const FittedEncoding& fitted) {
  // Two input fields fitted on the same column yield it once; fields with another role, such as
  // the target, are left out.
  QStringList columns;
  for (const FittedField& field : fitted.fields)
    if (field.role == FieldRole::input && !columns.contains(field.column)) columns << field.column;
  return columns;
}

// Quotes a field that holds a comma, a quote or a line break, or that starts or ends with a space,
// and doubles the inner quotes: a"b becomes "a""b". An empty text stays an empty field. Working on
// bytes is sound because these characters are ASCII and never occur inside a multi-byte UTF-8
// sequence.
void appendCsvField(std::string& out, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const bool quote = utf8.contains(',') || utf8.contains('"') || utf8.contains('\n') || utf8.contains('\r') ||
                     (!utf8.isEmpty() && (utf8.front() == ' ' || utf8.back() == ' '));
  if (!quote) {
    out.append(utf8.constData(), size_t(utf8.size()));
    return;
  }
  out.push_back('"');
  for (const char c : utf8) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

QStringList missingPredictionColumns(const FittedEncoding& fitted, const Table& table) {
  QStringList missing;
  for (const QString& column : inputColumns(fitted))
    if (table.columnIndex(column) < 0) missing << column;
  return missing;
}

// Throws before any row is worked on, naming all the missing columns at once. Otherwise every
// value starts at 0 and every row starts as not predicted, so a row that is never reached reads as
// having no prediction.
FilePrediction startPrediction(const Network& network, const FittedEncoding& fitted, const Table& table) {
  const QStringList missing = missingPredictionColumns(fitted, table);
  if (!missing.isEmpty()) {
    QStringList names;
    for (const QString& column : missing) names << quoted(column);
    throw KelvoraError(
        QStringLiteral("Colonnes absentes du fichier : %1.").arg(names.join(QStringLiteral(", "))));
  }
  FilePrediction result;
  result.task = fitted.task;
  result.classes = fitted.classes;
  result.outputNames = fitted.outputNames;
  // The target column is not read either, but it is kept out of the ignored list.
  const QStringList read = inputColumns(fitted);
  for (const QString& column : table.columns)
    if (!read.contains(column) && fitted.targetColumn != column) result.ignoredColumns << column;
  result.rows = table.rowCount();
  // An autoencoder keeps one error per row rather than its whole output. With 200 rows and 3
  // classes, values holds 600 numbers.
  result.outputSize = fitted.task == Task::autoencoder ? 1 : network.outputSize();
  result.values.assign(size_t(result.rows) * size_t(result.outputSize), 0.0);
  result.predicted.assign(size_t(result.rows), 0);
  return result;
}

// The result must come from startPrediction with the same network and fitted encoding, since the
// outputs are copied into a slot sized there, and r must lie between 0 and rows - 1. A row that
// fails is listed under r + 1 and keeps its flag at 0; it does not stop the others.
void predictRow(Network& network, const FittedEncoding& fitted, const EncodedRow& encoded, qsizetype r,
                FilePrediction& result) {
  if (!encoded.x) {
    result.problems.push_back({r + 1, encoded.error.value_or(QStringLiteral("encodage impossible"))});
    return;
  }
  const int inputSize = network.spec.inputSize;
  if (int(encoded.x->size()) != inputSize) {
    result.problems.push_back({r + 1, QStringLiteral("L’encodage produit %1 nombres, le réseau en attend %2.")
                                          .arg(encoded.x->size())
                                          .arg(inputSize)});
    return;
  }
  const std::vector<double>& output = network.forward(*encoded.x);
  // With 3 outputs per row, row 5 starts at index 15.
  double* out = result.values.data() + size_t(r) * size_t(result.outputSize);
  switch (fitted.task) {
    case Task::classification:
      std::copy(output.begin(), output.end(), out);
      break;
    case Task::regression:
      for (size_t d = 0; d < output.size(); ++d) {
        // Each output has its own list of steps to undo; an output with no list, or an empty one,
        // is kept as the network gave it.
        const std::vector<TargetStep>* steps =
            fitted.targetSteps && d < fitted.targetSteps->size() ? &(*fitted.targetSteps)[d] : nullptr;
        out[d] = steps && !steps->empty() ? invertTarget(*steps, output[d]) : output[d];
      }
      break;
    case Task::autoencoder: {
      // Mean squared difference between the output and the encoded input: input (1, 0) and output
      // (0.5, 0.5) give 0.5 / 2 = 0.25.
      double sum = 0;
      const size_t n = std::min(output.size(), encoded.x->size());
      for (size_t i = 0; i < n; ++i) {
        const double d = output[i] - (*encoded.x)[i];
        sum += d * d;
      }
      out[0] = n > 0 ? sum / double(n) : 0;
      break;
    }
  }
  // Set last, once the slot holds its final values.
  result.predicted[size_t(r)] = 1;
}

FilePrediction predictTable(Network& network, const FittedEncoding& fitted,
                            const std::vector<CustomTransform>& transforms, const Table& table,
                            const TransformRunner& runner, const std::function<void(qsizetype)>& progress,
                            const std::atomic<bool>* cancelled) {
  FilePrediction result = startPrediction(network, fitted, table);
  // The whole record goes to the encoding: a custom step may read any of its columns.
  NamedRow row;
  row.columns = table.columns;
  for (qsizetype r = 0; r < result.rows; ++r) {
    // Rows after a cancellation stay unpredicted and are not listed as problems.
    if (cancelled && cancelled->load(std::memory_order_relaxed)) break;
    // For 5000 rows this reports 0, 2048 and 4096, and the call after the loop reports 5000.
    if (progress && r % 2048 == 0) progress(r);
    row.cells = table.row(r);
    predictRow(network, fitted, encodeRowNow(fitted, row, transforms, runner), r, result);
  }
  if (progress) progress(result.rows);
  return result;
}

// The columns added here must match, in number and order, the fields writePredictionCsv appends to
// each row: one plus the number of classes for a classification, otherwise outputSize.
QStringList predictionCsvHeader(const Table& table, const FilePrediction& p) {
  QStringList header = table.columns;
  switch (p.task) {
    case Task::classification:
      header << QStringLiteral("prédiction");
      for (const QString& name : p.classes) header << QStringLiteral("probabilité ") + name;
      break;
    case Task::regression:
      if (p.outputSize == 1) {
        header << QStringLiteral("prédiction");
      } else {
        for (int d = 0; d < p.outputSize; ++d)
          header << QStringLiteral("prédiction ") + (d < p.outputNames.size()
                                                         ? p.outputNames[d]
                                                         : QStringLiteral("sortie %1").arg(d + 1));
      }
      break;
    case Task::autoencoder:
      header << QStringLiteral("erreur de reconstruction");
      break;
  }
  return header;
}

void writePredictionCsv(const Table& table, const FilePrediction& p,
                        const std::function<void(const std::string&)>& sink) {
  std::string out;
  out.reserve(1 << 16);
  const QStringList header = predictionCsvHeader(table, p);
  for (qsizetype c = 0; c < header.size(); ++c) {
    if (c) out.push_back(',');
    appendCsvField(out, header[c]);
  }
  out.push_back('\n');
  const qsizetype columns = table.columnCount();
  for (qsizetype r = 0; r < p.rows; ++r) {
    for (qsizetype c = 0; c < columns; ++c) {
      if (c) out.push_back(',');
      const CellView cell = table.cell(r, c);
      // A missing cell writes nothing between its commas, so the later columns keep their place.
      if (cell.kind != CellKind::missing) appendCsvField(out, cellString(cell));
    }
    const bool done = p.predicted[size_t(r)] != 0;
    const double* v = p.values.data() + size_t(r) * size_t(p.outputSize);
    if (p.task == Task::classification) {
      out.push_back(',');
      if (done) {
        const int best = argmax(std::span<const double>(v, size_t(p.outputSize)));
        // A best index with no class name is written as the number itself.
        appendCsvField(out, best >= 0 && best < p.classes.size() ? p.classes[best] : QString::number(best));
      }
      for (int k = 0; k < int(p.classes.size()); ++k) {
        out.push_back(',');
        // The comma is already out, so a row without prediction still has all its fields. The test
        // on k keeps the read inside the row's own slot when there are more class names than
        // outputs.
        if (done && k < p.outputSize) out += canonicalNumberUtf8(v[k]);
      }
    } else {
      for (int d = 0; d < p.outputSize; ++d) {
        out.push_back(',');
        if (done) out += canonicalNumberUtf8(v[d]);
      }
    }
    out.push_back('\n');
    // The text is handed over at 61440 bytes, which leaves 4096 of the reserved 65536 for the line
    // that crosses the mark; a longer line only makes the string grow. Pieces therefore end at a
    // line end. The buffer is cleared right after, so the sink must use or copy the text during
    // the call.
    if (out.size() >= (1 << 16) - 4096) {
      sink(out);
      out.clear();
    }
  }
  // A table without rows still gets its header through this call.
  if (!out.empty()) sink(out);
}

std::string predictionCsv(const Table& table, const FilePrediction& prediction) {
  std::string all;
  writePredictionCsv(table, prediction, [&](const std::string& piece) { all += piece; });
  return all;
}

}  // namespace kelvora
