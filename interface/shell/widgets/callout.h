// A framed note in the colours of its kind: info (accent), warn or bad. Either it shows its own
// text, word-wrapped, or it holds the widgets of a layout set on it (an icon beside a text,
// buttons), with the same frame and padding.
#pragma once

#include "interface/shell/widgets/measured_label.h"
#include "interface/shell/widgets/style_kinds.h"

namespace kelvora {

class Callout : public MeasuredLabel {
  Q_OBJECT

 public:
  explicit Callout(CalloutKind kind, const QString& text = {}, QWidget* parent = nullptr);

  CalloutKind kind() const { return kind_; }
  // Changes the colours of a callout already shown.
  void setKind(CalloutKind kind);

  // A callout that holds a layout is measured by its layout, as any frame is.
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  CalloutKind kind_;
};

}  // namespace kelvora
