// The experiments page: every recorded run of the project in a table, two of them compared,
// the verdict of the last reload, and, below, the sections other parts of the program add
// (the saved models). The A and B choices and the deletion awaiting confirmation belong to
// the page: they last while the program runs and are never saved.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace kelvora {

class Callout;
class IconLabel;
class RunActions;
class RunComparison;
class RunsTable;
class UiState;
class Workspace;
struct Run;

// The two runs chosen for the comparison.
struct RunPicks {
  std::optional<QString> a;
  std::optional<QString> b;

  // A click on A clears A, on B clears B; on another run it becomes B when A is chosen
  // (replacing B), else A.
  void click(const QString& runId);
  // Forgets a choice that names none of these runs (deleted, or another project opened).
  void keepOnly(const std::vector<Run>& runs);
};

class ExperimentsView : public QWidget {
  Q_OBJECT

 public:
  ExperimentsView(const Workspace& workspace, UiState& ui, RunActions& runs, QWidget* parent = nullptr);

  // Adds a section at the foot of the page, below the comparison.
  void addSection(QWidget* section);

  const RunPicks& picks() const { return picks_; }

 signals:
  // The "Modèle" button of the run loaded in the engine.
  void exportModelRequested(const QString& runId);

 private:
  QWidget* buildEmptyState();
  Callout* buildCallout();
  // Asks for both runs' test rows and warns, once both are known, when they differ.
  void compareTestRows(const Run& a, const Run& b);
  void refresh();

  const Workspace& workspace_;
  UiState& ui_;
  RunActions& runs_;
  RunPicks picks_;
  std::optional<QString> confirming_;  // the run whose deletion awaits its second click

  QVBoxLayout* layout_ = nullptr;
  QWidget* empty_ = nullptr;
  Callout* callout_ = nullptr;
  IconLabel* calloutIcon_ = nullptr;
  QLabel* calloutText_ = nullptr;
  QWidget* runsCard_ = nullptr;
  RunsTable* table_ = nullptr;
  RunComparison* comparison_ = nullptr;
};

}  // namespace kelvora
