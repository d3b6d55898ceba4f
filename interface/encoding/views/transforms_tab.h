// The tab of the learner's JavaScript transforms: the list with "Nouvelle" and the removal
// of unused ones, and the editor of the selected transform, tried on the column it serves.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <utility>

class QBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace kelvora {

class SandboxClient;
class TransformEditor;
class Workspace;

class TransformsTab : public QWidget {
  Q_OBJECT

 public:
  // Reads the workspace; every change goes through the plan actions.
  TransformsTab(Workspace& workspace, SandboxClient& sandbox, QWidget* parent = nullptr);

  // Redraws the list and the editor; `fieldIndex` is the field selected on the other tab,
  // whose column a transform no step uses yet is tried on.
  void refresh(std::optional<int> fieldIndex);
  // Shows the editor again (when the tab comes to the front).
  void refreshEditor();
  void selectTransform(const QString& id);
  // The list above the editor (a narrow page) rather than beside it.
  void setStacked(bool stacked);
  // Another table: no transform is selected.
  void reset();

 signals:
  // The trace of that field of the plan is asked for: it shows what a transform really
  // receives there.
  void traceRequested(int fieldIndex);

 private:
  void refreshList();
  void normalizeSelection();

  Workspace& workspace_;  // read as const; passed to the plan actions
  std::optional<int> field_;
  QString selected_;
  std::optional<QStringList> shownList_;                                   // what the list's buttons say
  std::optional<std::pair<quint64, std::optional<QString>>> trialSource_;  // dataset revision, column

  QBoxLayout* columns_ = nullptr;  // the list and the editor, side by side or stacked
  QVBoxLayout* list_ = nullptr;
  QStackedWidget* editorStack_ = nullptr;
  TransformEditor* editor_ = nullptr;
};

}  // namespace kelvora
