// The "Séparer entraînement, validation et test" card: the proportions with their bar, the
// seed, and the stratification and duplicate options.
#pragma once

#include <QFrame>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QSpinBox;

namespace kelvora {

class SplitBar;
class Workspace;
enum class SplitPart;

class SplitPanel : public QFrame {
  Q_OBJECT

 public:
  // The workspace is read, and changed only through its split actions.
  explicit SplitPanel(Workspace& workspace, QWidget* parent = nullptr);

  // Redraws when the split settings or the task moved since the last drawing.
  void refresh();

 private:
  // One percentage entry with its own range (lowest to highest, in percent).
  QSpinBox* addProportion(QGridLayout* inputs, const QString& caption, int column, SplitPart part,
                          const QString& name, int lowest, int highest);
  void readSeed();
  void draw();

  Workspace& workspace_;
  quint64 drawnSplit_ = ~quint64(0);
  quint64 drawnPlan_ = ~quint64(0);
  SplitBar* bar_ = nullptr;
  QSpinBox* train_ = nullptr;
  QSpinBox* validation_ = nullptr;
  QSpinBox* test_ = nullptr;
  QLineEdit* seed_ = nullptr;
  QCheckBox* stratify_ = nullptr;
  QCheckBox* groupDuplicates_ = nullptr;
};

}  // namespace kelvora
