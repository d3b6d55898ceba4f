// The table of a project's runs, one row per run in recording order: the A/B choice, the
// editable name, the date, the network, the settings, the test result and the actions
// (reload, model export, deletion with its confirmation). It only shows and reports; the page
// decides what a click does.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "interface/documents/run.h"

class QGridLayout;

namespace kelvora {

// What the rows show besides the runs themselves.
struct RunsTableMarks {
  std::optional<QString> a;           // the run chosen as A
  std::optional<QString> b;           // the run chosen as B
  std::optional<QString> loaded;      // the run whose parameters are in the engine
  std::optional<QString> confirming;  // the run whose deletion awaits confirmation
};

class RunsTable : public QWidget {
  Q_OBJECT

 public:
  explicit RunsTable(QWidget* parent = nullptr);

  // Rebuilds the rows.
  void showRuns(const std::vector<Run>& runs, const RunsTableMarks& marks);

 signals:
  void pickClicked(const QString& runId);
  void renamed(const QString& runId, const QString& name);
  void reloadRequested(const QString& runId);
  void exportModelRequested(const QString& runId);
  void deleteAsked(const QString& runId);
  void deleteConfirmed(const QString& runId);
  void deleteCancelled();

 private:
  void addRow(int row, const Run& run, const RunsTableMarks& marks);
  QWidget* actionsCell(const Run& run, const RunsTableMarks& marks);

  QGridLayout* grid_ = nullptr;
};

}  // namespace kelvora
