/*
 * Shows the toasts held by UiState as a column of frames laid over a host widget. Each
 * toastsChanged or themeChanged signal makes rebuild() replace the frames with new ones made from
 * ui_.toasts(), so the widgets hold no state that must be kept in step. rebuild() ends in
 * reposition(), which measures the filled layout and pins the stack to the host's corner; the
 * event filter calls it again when the host is resized. A close button acts on UiState, by toast
 * id.
 */
#include "interface/shell/views/toast_stack.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/measured_label.h"
#include "interface/shell/widgets/soft_shadow.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/ui_state.h"

namespace kelvora {

namespace {
constexpr int kMargin = 18;
constexpr int kMaxWidth = 440;

// Builds one toast as a row of edge, icon, text and close button, all owned by the frame. The
// theme's colours are read here once, which is why a theme change needs a rebuild.
QWidget* makeToast(const Toast& toast, UiState& ui, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("Toast"));
  frame->setProperty("toastId", toast.id);
  frame->setAccessibleName(toast.text);
  frame->setGraphicsEffect(new SoftShadowEffect(9, 28, QPointF(0, 8), QColor(0, 0, 0, 90), frame));
  auto* row = new QHBoxLayout(frame);
  // No left margin, so that the coloured edge lies against the frame's side.
  row->setContentsMargins(0, 0, 8, 0);
  row->setSpacing(10);

  const Token edgeToken = toast.kind == ToastKind::ok      ? Token::Ok
                          : toast.kind == ToastKind::error ? Token::Bad
                                                           : Token::Accent;
  auto* edge = new QFrame(frame);
  edge->setFixedWidth(4);
  edge->setStyleSheet(QStringLiteral("background: %1; border: none; border-top-left-radius: 9px; "
                                     "border-bottom-left-radius: 9px;")
                          .arg(themeColor(edgeToken).name()));
  row->addWidget(edge);

  const QString iconName = toast.kind == ToastKind::error ? QStringLiteral("alert")
                           : toast.kind == ToastKind::ok  ? QStringLiteral("check")
                                                          : QStringLiteral("info");
  auto* icon = new IconLabel(iconName, 18, frame);
  icon->setColor(themeColor(edgeToken));
  // The icon stands level with the text's first line, whatever the text's length.
  auto* iconColumn = new QVBoxLayout;
  iconColumn->setContentsMargins(0, 12, 0, 0);
  iconColumn->addWidget(icon);
  iconColumn->addStretch(1);
  row->addLayout(iconColumn);

  auto* text = new MeasuredLabel(toast.text, frame);
  text->setObjectName(QStringLiteral("ToastText"));
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setContentsMargins(0, 11, 0, 11);
  // The stretch gives the text the width that the edge, icon and button leave, and it wraps within
  // that.
  row->addWidget(text, 1);

  auto* close = makeButton(QString(), ButtonKind::ghost, frame);
  setButtonIcon(close, QStringLiteral("x"));
  close->setAccessibleName(QStringLiteral("Fermer"));
  close->setToolTip(QStringLiteral("Fermer"));
  close->setIconSize(QSize(14, 14));
  close->setFixedSize(28, 28);
  // The id is copied because the toast reference does not outlive this call's caller; with ui as
  // context, the connection ends when ui is destroyed.
  QObject::connect(close, &QPushButton::clicked, &ui, [&ui, id = toast.id] { ui.dismissToast(id); });
  auto* closeColumn = new QVBoxLayout;
  closeColumn->setContentsMargins(0, 7, 0, 0);
  closeColumn->addWidget(close);
  closeColumn->addStretch(1);
  row->addLayout(closeColumn);
  return frame;
}
}  // namespace

ToastStack::ToastStack(UiState& ui, QWidget* overlayParent) : QWidget(overlayParent), ui_(ui) {
  setObjectName(QStringLiteral("ToastStack"));
  setAccessibleName(QStringLiteral("Notifications"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(10);
  // A child gets no event of its own when its parent is resized, so the parent's events are
  // watched.
  overlayParent->installEventFilter(this);
  connect(&ui_, &UiState::toastsChanged, this, &ToastStack::rebuild);
  connect(&ui_, &UiState::themeChanged, this, &ToastStack::rebuild);
  rebuild();
}

void ToastStack::rebuild() {
  while (QLayoutItem* item = layout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // An empty stack is hidden, so it cannot take the mouse from the content under it.
  setVisible(!ui_.toasts().isEmpty());
  for (const Toast& t : ui_.toasts()) {
    QWidget* toast = makeToast(t, ui_, this);
    layout_->addWidget(toast);
    // Shown now, not by the layout's queued call: the stack measures its toasts below, and a
    // toast still hidden would count for nothing and be cut away with the others.
    toast->show();
  }
  reposition();
}

void ToastStack::reposition() {
  QWidget* host = parentWidget();
  if (!host) return;
  const int width = std::min(kMaxWidth, host->width() - 2 * kMargin);
  // A host 400 wide gives 400 - 36 = 364 and one 1000 wide gives the cap of 440; under 156 the
  // floor of 120 takes over.
  setFixedWidth(std::max(120, width));
  // Runs the pending layout work now, so that the hint below counts the toasts just added.
  layout_->activate();
  const int height = layout_->sizeHint().height();
  setGeometry(host->width() - kMargin - this->width(), host->height() - kMargin - height, this->width(),
              height);
  // Widgets added to the host later would otherwise be drawn over the stack.
  raise();
}

bool ToastStack::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) reposition();
  return QWidget::eventFilter(watched, event);
}

}  // namespace kelvora
