// A label that remembers the heights it measured for its last few widths, and its sizes. A word-wrapped
// label deep in nested layouts is asked its height for the same width many times over each
// time its page is laid out; a rich or selectable one lays its whole text document out
// anew for each question, which cost a new table tens of milliseconds on the interface
// thread. What the height depends on (text, font, format, margins, frame, size limits,
// wrapping) is part of each remembered entry, so a change of any of them measures again.
#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSizePolicy>
#include <array>

namespace kelvora {

class MeasuredLabel : public QLabel {
  Q_OBJECT

 public:
  explicit MeasuredLabel(const QString& text = {}, QWidget* parent = nullptr);

  int heightForWidth(int width) const override;
  // Its sizes, kept likewise: a rich label measures them by laying its document out at
  // several widths.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;

 private:
  struct Measure {
    int width = -1;
    int height = 0;
  };
  // What every remembered height was measured with.
  struct Basis {
    QString text;
    QFont font;
    QMargins margins;
    QSize minimum;  // a label is never measured below its minimum
    QSize maximum;
    int format = 0;
    int flags = 0;
    int alignment = 0;
    int margin = 0;
    int indent = 0;
    int frame = 0;
    bool wrap = false;
    qint64 pixmap = 0;
    bool buddy = false;
    QSizePolicy policy;
    bool operator==(const Basis&) const = default;
  };
  Basis basis() const;
  // Forgets every measure when what they were measured with changed.
  void follow() const;

  mutable Basis basis_;
  mutable std::array<Measure, 4> measures_{};
  mutable int next_ = 0;
  mutable bool hinted_ = false;
  mutable QSize hint_;
  mutable QSize minimumHint_;
};

}  // namespace kelvora
