// What a run of the transform editor leaves beside the code: the trial on the first rows of
// the column ("Sur les données (colonne « … »)": row, value and output or error) and the log
// lines of the run ("Messages de log()"). Each panel hides itself when it has nothing to show.
#pragma once

#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "interface/encoding/sandbox_types.h"

class QGridLayout;
class QLabel;
class QPlainTextEdit;

namespace kelvora {

// One row of a trial: its number from 1, the value the script received, and what it gave.
struct TransformTrialRow {
  int number = 0;
  Json value;
  std::optional<TransformOutput> output;
  std::optional<QString> error;
};

class TransformTrialPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TransformTrialPanel(QWidget* parent = nullptr);
  // The rows of the last trial on `column`; no column hides the panel.
  void showTrial(const std::optional<QString>& column, const std::vector<TransformTrialRow>& rows);

 private:
  QLabel* heading_ = nullptr;
  QGridLayout* grid_ = nullptr;
};

class TransformLogsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TransformLogsPanel(QWidget* parent = nullptr);
  // The lines, as tall as they are up to about twelve; none hides the panel.
  void showLogs(const QStringList& logs);

 private:
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace kelvora
