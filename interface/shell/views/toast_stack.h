// The toasts, stacked at the bottom-right corner over the content, newest last.
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace kelvora {

class UiState;

class ToastStack : public QWidget {
  Q_OBJECT

 public:
  ToastStack(UiState& ui, QWidget* overlayParent);

  // Places the stack 18 pixels from the bottom-right corner of its parent.
  void reposition();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();

  UiState& ui_;
  QVBoxLayout* layout_ = nullptr;
};

}  // namespace kelvora
