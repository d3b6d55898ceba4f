// A section with a clickable summary line that shows or hides its body, like a disclosure
// triangle: used by the guide panel's data source and the notions' details.
#pragma once

#include <QFrame>

class QPushButton;
class QVBoxLayout;

namespace kelvora {

class CollapsibleSection : public QFrame {
  Q_OBJECT

 public:
  explicit CollapsibleSection(const QString& summary, QWidget* parent = nullptr);

  // Where the body's widgets go.
  QVBoxLayout* bodyLayout() const { return bodyLayout_; }
  QPushButton* summaryButton() const { return summary_; }
  bool isOpen() const { return open_; }
  void setOpen(bool open);

 signals:
  void toggled(bool open);

 private:
  void refresh();

  QString text_;
  QPushButton* summary_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  bool open_ = false;
};

}  // namespace kelvora
