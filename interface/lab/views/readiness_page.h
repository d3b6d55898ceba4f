// The page a laboratory view shows while it waits for something (data, a network, a training):
// the view's title, then a card with a heading, a text and the buttons that lead to what is
// missing.
#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace kelvora {

struct ReadinessPage {
  QWidget* page = nullptr;
  QLabel* heading = nullptr;
  QLabel* text = nullptr;  // wraps
  QHBoxLayout* buttons = nullptr;

  // Adds a button after the previous ones, the row staying packed to the left.
  void addButton(QPushButton* button) const;
};

ReadinessPage makeReadinessPage(const QString& objectName, const QString& title, const QString& heading = {},
                                const QString& text = {});

}  // namespace kelvora
