// The report of the last encoding under both tabs of the encoding view: figures, dropped
// rows by reason, warnings, what was applied in order, the first examples as the network
// receives them, and the way on to the architecture.
#pragma once

#include <QFrame>
#include <optional>

#include "interface/encoding/encode_result.h"
#include "interface/encoding/views/encoding_view_parts.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
class QVBoxLayout;

namespace kelvora {

class UiState;
class Workspace;

class ResultSection : public QFrame {
  Q_OBJECT

 public:
  ResultSection(const Workspace& workspace, const UiState& ui, QWidget* parent = nullptr);

  // Shows the workspace's result (hidden without one); the examples only while it is not
  // stale. Expert mode opens the list of applied steps of a new result at first.
  void refresh();
  // The first examples of a new result are written on the next turn of the event loop.
  bool examplesPending() const;

 signals:
  void buildNetworkRequested();
  // The examples of the result were written.
  void examplesShown();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // The detail level changed: the applied steps follow it unless the learner toggled them.
  void setExpert(bool expert);
  void fitColumns();
  void setAppliedOpen(bool open);
  QWidget* buildBody();
  QWidget* buildExamples();
  void showFigures(const EncodeResult& result);
  void showApplied(const EncodeResult& result);
  void showExamples();
  void fillExamples(const EncodedData& data);

  QLabel* staleBadge_ = nullptr;
  QLabel* errors_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* figures_ = nullptr;
  QLabel* dropped_ = nullptr;
  QLabel* warnings_ = nullptr;
  QPushButton* appliedToggle_ = nullptr;
  QLabel* applied_ = nullptr;
  QWidget* examplesBox_ = nullptr;
  QTableWidget* examples_ = nullptr;
  QPushButton* buildNetwork_ = nullptr;
  QTimer* examplesTimer_ = nullptr;
  const Workspace& workspace_;
  const UiState& ui_;
  bool appliedTouched_ = false;
  ResultRevision shown_;
  // What the report was last drawn for: the result's revision, whether it was stale, and the
  // data it gave. The workspace changes at every key typed in the transform editor; the
  // report is drawn again only when one of these moved.
  struct Drawn {
    quint64 revision = 0;
    bool stale = false;
    const EncodedData* data = nullptr;
    bool operator==(const Drawn&) const = default;
  };
  std::optional<Drawn> drawn_;
};

}  // namespace kelvora
