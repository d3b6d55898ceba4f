// The report of the last encoding under both tabs of the encoding view: figures, dropped
// rows by reason, warnings, what was applied in order, the first examples as the network
// receives them, and the way on to the architecture.
#pragma once

#include <QFrame>

#include "interface/encoding/encode_result.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace kelvora {

class ResultSection : public QFrame {
  Q_OBJECT

 public:
  explicit ResultSection(QWidget* parent = nullptr);

  // Shows a result (nullptr hides the section). `current` is the encoded data when the
  // result is not stale; `expert` opens the list of applied steps at first.
  void showResult(const EncodeResult* result, bool stale, const EncodedData* current, bool expert);
  // The detail level changed: the applied steps follow it unless the learner toggled them.
  void setExpert(bool expert);

  QPushButton* buildNetworkButton() const { return buildNetwork_; }
  QTableWidget* examplesTable() const { return examples_; }
  QPushButton* appliedToggle() const { return appliedToggle_; }
  QLabel* staleBadge() const { return staleBadge_; }

 signals:
  void buildNetworkRequested();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void fitColumns();
  void setAppliedOpen(bool open);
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
  bool appliedTouched_ = false;
  const EncodeResult* shown_ = nullptr;
};

}  // namespace kelvora
