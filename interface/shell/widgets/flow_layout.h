// A layout that places its widgets left to right and wraps them onto further lines when the
// width runs out, so a row of buttons never forces its panel wider than the window allows.
// Items of one line are centred vertically, or all given the line's height (rows of figure
// cards, whose tops and bottoms then line up); hidden widgets take no room.
#pragma once

#include <QLayout>
#include <QList>

namespace kelvora {

class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;
  // Every item of a line takes the height of the tallest one.
  void setUniformLineHeight(bool uniform) { uniformLineHeight_ = uniform; }

 private:
  // Lays the items out in `rect` (only measures when `apply` is false); returns the height.
  int doLayout(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int hSpacing_;
  int vSpacing_;
  bool uniformLineHeight_ = false;
};

}  // namespace kelvora
