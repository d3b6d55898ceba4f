// A grid of equal tiles (figures, small cards) that takes as many columns as the width allows
// and wraps the rest onto further rows: a row of figures never forces its panel wider.
#pragma once

#include <QLayout>
#include <QList>

namespace kelvora {

class TileLayout : public QLayout {
 public:
  explicit TileLayout(QWidget* parent = nullptr, int spacing = 8);
  ~TileLayout() override;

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

  // The number of columns used at that width (inner width, margins excluded).
  int columnsFor(int width) const;

 private:
  QList<QLayoutItem*> shownItems() const;
  int tileWidth() const;  // the widest tile's preferred width
  int doLayout(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int spacing_;
};

}  // namespace kelvora
