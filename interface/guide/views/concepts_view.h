// The concepts view ("Notions"): a short reference of the ideas the laboratory shows at work,
// each told as an intuition, an explanation and its formulas, with a search field and buttons
// into the views where each idea can be seen on real values.
#pragma once

#include <QWidget>

class QLineEdit;

namespace kelvora {

class CollapsibleSection;
class UiState;

class ConceptsView : public QWidget {
  Q_OBJECT

 public:
  // Reads only the detail level; its buttons change the view.
  explicit ConceptsView(UiState& ui, QWidget* parent = nullptr);

 private:
  void applySearch();
  void applyDetailLevel();

  UiState& ui_;
  QLineEdit* search_ = nullptr;
  QList<QWidget*> cards_;  // one per notion, in catalogue order
  QList<CollapsibleSection*> details_;
};

}  // namespace kelvora
