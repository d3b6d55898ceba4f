// The evaluation of an autoencoder: the reconstruction figures, six inputs beside their
// reconstructions (best, median, worst), the latent space coloured by a column the network
// never saw, and the worst reconstructed dimensions.
#pragma once

#include <QWidget>
#include <optional>

#include "engine/thread/engine_messages.h"
#include "interface/lab/views/evaluation_parts.h"

class QComboBox;
class QFrame;
class QLabel;
class QVBoxLayout;

namespace kelvora {

class BarList;
class ScatterPlot;
struct ColumnProfile;
struct Evaluation;

class AutoencoderSection : public QWidget {
  Q_OBJECT

 public:
  explicit AutoencoderSection(QWidget* parent = nullptr);

  // `profiles` name the columns offered to colour the latent map.
  void show(const Evaluation& evaluation, const EvaluationContext& context,
            const std::vector<ColumnProfile>* profiles);
  // The bottleneck's activations for the shown part; none hides the latent map.
  void setLatent(std::optional<Activations> latent);

 private:
  void fillReconstructions(const Evaluation& evaluation);
  void redrawLatent();

  EvaluationContext context_;
  QVBoxLayout* figures_ = nullptr;
  QLabel* note_ = nullptr;
  QWidget* reconstructions_ = nullptr;
  QFrame* latentCard_ = nullptr;
  QLabel* latentTitle_ = nullptr;
  ScatterPlot* latentPlot_ = nullptr;
  QComboBox* colour_ = nullptr;
  QVBoxLayout* latentLegend_ = nullptr;
  BarList* worst_ = nullptr;
  std::optional<Activations> latent_;
};

}  // namespace kelvora
