// "Tester sur un exemple": one row's value of the selected field followed through each
// fitted step, and the last value checked against the output the learner expects. The trace
// belongs to one fitted field of one result; after a new result, a trace the learner asked
// for runs again on the same row.
#pragma once

#include <QFrame>
#include <QString>
#include <optional>
#include <vector>

#include "interface/encoding/encode_result.h"
#include "interface/encoding/views/encoding_view_parts.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace kelvora {

class SandboxClient;
class Workspace;

class TracePanel : public QFrame {
  Q_OBJECT

 public:
  TracePanel(const Workspace& workspace, SandboxClient& sandbox, QWidget* parent = nullptr);

  // Follows that field of the plan (none hides the panel) and redraws.
  void refresh(std::optional<int> fieldIndex);
  // Another table: the trace, the row and the expected output start over.
  void reset();
  // "Suivre la valeur".
  void runTrace();

 signals:
  // A trace ended, successfully or not.
  void traceFinished();

 private:
  void redraw();
  void refreshCheck();

  const Workspace& workspace_;
  SandboxClient& sandbox_;
  std::optional<int> field_;
  std::vector<TraceEntry> trace_;
  QString traceError_;
  bool tracing_ = false;
  bool traceRequested_ = false;
  QString traceKey_;  // which fitted field of which result the trace belongs to
  ResultRevision result_;
  quint64 traceGeneration_ = 0;

  QSpinBox* row_ = nullptr;
  QPushButton* traceButton_ = nullptr;
  QLabel* note_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QLineEdit* expectedInput_ = nullptr;
  QLabel* expectedBadge_ = nullptr;
  QLabel* expectedMessage_ = nullptr;
};

}  // namespace kelvora
