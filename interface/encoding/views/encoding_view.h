// The second stage: the chain of steps of every used column, the trace of one value through
// it, the learner's JavaScript transforms, and the report of the last encoding.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encode_result.h"
#include "interface/encoding/encoding_spec.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedLayout;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace kelvora {

class IconLabel;
class ResultSection;
class SandboxClient;
class TransformEditor;
class UiState;
class Workspace;

// How the view reaches the workspace's encoding members, its derived values and its
// actions. The plan and the transforms are edited in place inside Workspace::edit.
struct EncodingAccess {
  std::function<EncodingSpec&()> plan;
  std::function<std::vector<CustomTransform>&()> transforms;
  std::function<const EncodeResult*()> result;  // encode.result, or nullptr
  std::function<bool()> busy;                   // encode.busy
  std::function<QString()> error;               // encode.error
  std::function<bool()> stale;                  // encodingStale
  std::function<const EncodedData*()> currentData;  // currentEncodedData, or nullptr
  std::function<void()> apply;                  // applyEncoding, asynchronous
  std::function<void()> cancel;                 // cancelEncoding
};

class EncodingView : public QWidget {
  Q_OBJECT

 public:
  EncodingView(Workspace& workspace, UiState& ui, SandboxClient& sandbox, EncodingAccess access,
               QWidget* parent = nullptr);
  ~EncodingView() override;

  // The selected field (an index into the plan's fields), none without a used field.
  std::optional<int> selectedField() const { return selectedField_; }
  void selectField(int index);
  // "etapes" or "js".
  const QString& tab() const { return tab_; }
  void showTab(const QString& tab);
  const QString& selectedTransformId() const { return selectedTransform_; }
  void selectTransform(const QString& id);

  // Widgets read by tests and by the guided paths.
  QPushButton* applyButton() const { return applyButton_; }
  QLabel* statusBadge() const { return statusBadge_; }
  QComboBox* addList() const { return addList_; }
  QPushButton* traceButton() const { return traceButton_; }
  QLineEdit* expectedInput() const { return expectedInput_; }
  QLabel* expectedMessage() const { return expectedMessage_; }
  QSpinBox* traceRowInput() const { return traceRow_; }
  TransformEditor* transformEditor() const { return editor_; }
  ResultSection* resultSection() const { return result_; }
  const std::vector<TraceEntry>& traceEntries() const { return trace_; }

  // What the buttons do.
  void secondEncoding();               // "Second encodage"
  void removeSelectedField();          // "Retirer"
  void addStep(StepType type);         // "Ajouter l’étape"
  void newTransform();                 // "Nouvelle"
  void deleteTransform(const QString& id);
  void runTrace();                     // "Suivre la valeur"

 signals:
  // A trace ended, successfully or not.
  void traceFinished();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QWidget* buildEmptyState();
  QWidget* buildContent();
  QWidget* buildStepsTab();
  QWidget* buildScriptsTab();

  void onWorkspaceChanged(bool planOrTransforms, bool dataset, bool encode);
  void normalizeSelection();
  void refreshHeader();
  void refreshTabs();
  void refreshFields();
  void refreshFieldPanel();
  void refreshTracePanel();
  void refreshTraceCheck();
  void refreshTransformList();
  void refreshEditor();
  void refreshResult();

  // The fitted field of the selected field, in a result that is not stale.
  const FittedField* currentFittedField() const;
  void editPlan(const std::function<void(EncodingSpec&)>& change);
  void editStep(int stepIndex, const std::function<void(StepSpec&)>& change);
  QWidget* makeStepRow(int index, const FieldSpec& field, const FittedField* fitted);
  QWidget* makeStepParameters(int index, const StepSpec& step);

  Workspace& workspace_;
  UiState& ui_;
  SandboxClient& sandbox_;
  EncodingAccess access_;

  // Local state.
  const void* shownTable_ = nullptr;
  std::optional<int> selectedField_;
  QString tab_ = QStringLiteral("etapes");
  StepType addType_ = StepType::standardize;
  QString selectedTransform_;
  std::vector<TraceEntry> trace_;
  QString traceError_;
  bool tracing_ = false;
  bool traceRequested_ = false;
  QString traceKey_;                    // which fitted field the trace belongs to
  const EncodeResult* seenResult_ = nullptr;
  quint64 traceGeneration_ = 0;

  QStackedLayout* stack_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* content_ = nullptr;
  IconLabel* statusIcon_ = nullptr;
  QLabel* statusBadge_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  QLabel* errorBox_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;

  QVBoxLayout* fieldsLayout_ = nullptr;
  QVBoxLayout* fieldPanelLayout_ = nullptr;
  QFrame* traceCard_ = nullptr;
  QSpinBox* traceRow_ = nullptr;
  QPushButton* traceButton_ = nullptr;
  QLabel* traceNote_ = nullptr;
  QVBoxLayout* traceList_ = nullptr;
  QLineEdit* expectedInput_ = nullptr;
  QLabel* expectedBadge_ = nullptr;
  QLabel* expectedMessage_ = nullptr;
  QComboBox* addList_ = nullptr;

  QVBoxLayout* transformsLayout_ = nullptr;
  QStackedWidget* editorStack_ = nullptr;
  QLabel* noEditor_ = nullptr;
  TransformEditor* editor_ = nullptr;

  ResultSection* result_ = nullptr;
};

}  // namespace kelvora
