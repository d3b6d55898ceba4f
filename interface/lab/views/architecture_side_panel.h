// The side column of the architecture view: the engine's checks of the whole network, the
// reasons of the proposal while the model is the proposal, and the kinds of layers.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "engine/diagnostics.h"

class QLabel;
class QVBoxLayout;
class QFrame;

namespace kelvora {

class ArchitectureSidePanel : public QWidget {
  Q_OBJECT

 public:
  explicit ArchitectureSidePanel(QWidget* parent = nullptr);

  // `diagnostics`: all of them (the panel keeps those without a layer); `reasons`: the
  // proposal's, or empty when the model is not the proposal.
  void show(const std::vector<Diagnostic>& diagnostics, const std::vector<std::string>& reasons);

 private:
  QVBoxLayout* checks_ = nullptr;
  QFrame* reasonsCard_ = nullptr;
  QVBoxLayout* reasons_ = nullptr;
};

}  // namespace kelvora
