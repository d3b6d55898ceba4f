// The drawing of a fully connected network: one column of circles per layer (groups of
// neurons beyond 16), every connection coloured and thickened by its weight, optional live
// activations and errors, a selectable neuron or connection, and a legend underneath.
//
// The view only shows its inputs: a click reports the selection through `select`, and the
// page decides whether to set it back with setSelection.
#pragma once

#include <QWidget>

#include "interface/lab/views/connection_layer.h"
#include "interface/lab/views/network_layout.h"

namespace kelvora {

class NetworkView : public QWidget {
  Q_OBJECT

 public:
  explicit NetworkView(QWidget* parent = nullptr);

  // The sizes (input size, then each layer's units) and one activation name per layer.
  void setStructure(std::vector<double> sizes, std::vector<std::string> activations);
  void setParams(std::optional<std::vector<double>> params);
  void setValues(std::optional<std::vector<std::vector<double>>> values);
  void setErrors(std::optional<std::vector<std::vector<double>>> errors);
  void setSelection(std::optional<NetworkSelection> selection);
  void setDrawingHeight(int pixels);  // default 380
  void setInputNames(QStringList names);
  void setOutputNames(QStringList names);
  void setHighlightLayer(std::optional<int> column);
  // Per column, 1 for each neuron that dropout switched off in the current example (crossed
  // out in the drawing); an empty or missing entry crosses nothing.
  void setSwitchedOff(std::vector<std::vector<uint8_t>> columns);
  const std::vector<std::vector<uint8_t>>& switchedOff() const { return switchedOff_; }

  const NetworkInputs& inputs() const { return in_; }
  // The layout of the drawing at the current width.
  const NetworkLayout& layout() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 signals:
  void select(const kelvora::NetworkSelection& selection);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void changed();
  void paintConnections(QPainter& p);
  void paintCircles(QPainter& p) const;
  void paintTexts(QPainter& p) const;

  NetworkInputs in_;
  mutable std::optional<NetworkLayout> layout_;  // recomputed after a change of inputs or width
  ConnectionLayer connections_;
  std::vector<std::vector<uint8_t>> switchedOff_;
};

}  // namespace kelvora
