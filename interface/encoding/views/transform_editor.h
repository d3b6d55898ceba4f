// The editor of one custom transform: its name, its code, its tests, runs of the tests and
// a trial on the first rows of its column, all through the script sandbox. It knows nothing
// of the workspace: the encoding view shows a transform here and stores what comes back
// through transformEdited.
#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "interface/encoding/custom_transform.h"
#include "interface/encoding/sandbox_types.h"
#include "interface/encoding/views/transform_output_panels.h"
#include "interface/shell/core/theme_name.h"

class QFrame;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

namespace kelvora {

class CodeEditor;
class SandboxClient;
class TransformLogsPanel;
class TransformTestsPanel;
class TransformTrialPanel;

class TransformEditor : public QWidget {
  Q_OBJECT

 public:
  explicit TransformEditor(SandboxClient& client, QWidget* parent = nullptr);
  // Interrupts a run of this editor still under way: its result would have nowhere to go.
  ~TransformEditor() override;

  // Shows a transform. Another id than the one shown resets the local state (test results,
  // trial rows, error, logs, and the code snapshot that versioning compares with); the same
  // id only refreshes the fields, so the view can echo every edit back.
  void setTransform(const CustomTransform& transform);
  const CustomTransform& transform() const { return transform_; }

  // The column the transform is tried on, and the first rows of the table as sandbox items
  // ({cell of that column, raw cells by column name}; at most 8 are kept). No column: the
  // trial is disabled; no rows: "Depuis la ligne 1" is disabled.
  void setAssociatedColumn(std::optional<QString> column, std::vector<SandboxItem> firstRows);

  // What the transform receives in the chain where it runs, when that is not the raw cell the
  // trial feeds: told beside the trial with a way to the trace. Empty hides it.
  void setChainInput(const QString& text);

  // What the buttons do.
  void runTests();         // "Lancer les tests"
  void tryFirstRows();     // "Essayer sur les 8 premières lignes"
  void interrupt();        // "Interrompre": cancels the sandbox with its default message
  void addEmptyTest();     // "Test vide"
  void addFirstRowTest();  // "Depuis la ligne 1"
  void removeTest(const QString& testId);

  // A run of this editor is under way.
  bool running() const { return running_; }
  // The shown error of the last run, empty when it succeeded.
  const QString& error() const { return error_; }
  // The log lines of the last run.
  const QStringList& logs() const { return logs_; }

 signals:
  // The name, code, tests or version changed here (the version at the start of a run of
  // changed code).
  void transformEdited(const kelvora::CustomTransform& transform);
  void runningChanged(bool running);
  // "Suivre la valeur dans la chaîne": the trace shows what the script really receives.
  void chainTraceRequested();
  // A run ended, successfully or not (the fields are up to date when this is emitted).
  void runFinished();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void buildLayout();
  QLayout* buildNameRow();
  QWidget* buildSandboxNote();
  QWidget* buildCode();
  QWidget* buildRunBar();
  QWidget* buildChainNote();
  QWidget* buildErrorBox();
  void applyLocalStyle();
  void resetLocalState();
  // Starts a run of the tests (`tests`) or of the trial.
  bool beginRun(bool tests);
  void endRun(const QString& error);
  void edited();
  TransformTest* testById(const QString& id);

  void refreshAll();
  void refreshHeader();
  void refreshButtons();
  void refreshError();
  // Redraws the tests' rows when the tests are others (returns true, results included), else
  // only the texts that changed.
  bool refreshTests();
  void refreshTestResults();
  void refreshTrial();
  void refreshLogs();

  SandboxClient& client_;
  CustomTransform transform_;
  bool shown_ = false;  // a transform was given

  std::optional<QString> column_;
  std::vector<SandboxItem> firstRows_;

  // Local state, reset with another transform.
  QHash<QString, TransformTestResult> results_;  // by test id
  std::optional<std::pair<int, int>> summary_;   // passed, total of the last test run
  std::optional<QString> trialColumn_;           // column of the last trial
  std::vector<TransformTrialRow> trial_;
  bool running_ = false;
  QString error_;
  QStringList logs_;
  QString snapshot_;
  quint64 runGeneration_ = 0;  // results of an abandoned run are ignored

  std::optional<Theme> appliedTheme_;

  QLineEdit* nameEdit_ = nullptr;
  QLabel* versionBadge_ = nullptr;
  CodeEditor* code_ = nullptr;
  QPushButton* runTestsButton_ = nullptr;
  QPushButton* tryButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QLabel* runningLabel_ = nullptr;
  QLabel* summaryBadge_ = nullptr;
  QFrame* chainNote_ = nullptr;
  QLabel* chainNoteText_ = nullptr;
  QFrame* errorBox_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  TransformTestsPanel* testsPanel_ = nullptr;
  TransformTrialPanel* trialPanel_ = nullptr;
  TransformLogsPanel* logsPanel_ = nullptr;
};

}  // namespace kelvora
