// The terms wᵢ·xᵢ of the inspected neuron, in a section that opens and closes: one row per
// input, the most important first, the first 12 until "Tout afficher", then the bias.
#pragma once

#include <QFrame>
#include <QStringList>
#include <optional>

#include "interface/lab/neuron_computation.h"

class QLabel;
class QPushButton;
class QTableView;

namespace kelvora {

class CellTableModel;

// Rows shown before "Tout afficher".
inline constexpr int kTermsShownFolded = 12;

// "Les {n} termes wᵢ·xᵢ", with ", triés par importance" beyond 12 terms.
QString termsSummary(int count);

class TermTable : public QFrame {
  Q_OBJECT

 public:
  explicit TermTable(QWidget* parent = nullptr);

  // Back to the starting state for a newly selected neuron: open in detailed mode or when
  // there are at most 12 terms, never expanded.
  void reset(int termCount, bool detailed);
  // `highlightedInput` is the input of the connection selected in the drawing, or -1.
  void show(const NeuronSum& sum, const QStringList& inputNames, int highlightedInput);

  bool isOpen() const { return open_; }

 signals:
  // Opened, closed, expanded or reduced: the page around it changes height.
  void heightChanged();

 private:
  void render();

  NeuronSum sum_;
  QStringList names_;
  int highlighted_ = -1;
  bool open_ = true;
  bool expanded_ = false;
  QPushButton* summary_ = nullptr;
  QWidget* body_ = nullptr;
  CellTableModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  QPushButton* showAll_ = nullptr;
};

}  // namespace kelvora
