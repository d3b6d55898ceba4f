// Small building blocks shared by the shell's views.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QString>

#include "interface/shell/widgets/style_kinds.h"

namespace kelvora {

// A push button styled by kind (plain: the default look).
QPushButton* makeButton(const QString& text, ButtonKind kind = ButtonKind::plain, QWidget* parent = nullptr);
// Sets a dynamic style property and re-polishes so the stylesheet follows.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);
// Sets a progress bar's value and leaves the bar to the next ordinary repaint. QProgressBar
// repaints at once on every visible change, which paints everything else waiting for a repaint
// in the window along with it: with a bar per class refreshed at every snapshot of a training,
// that is many synchronous paints a frame.
void setProgressValue(QProgressBar* bar, int value);
// A label with a role of the stylesheet (title, subtitle, muted, faint, heading...).
QLabel* makeLabel(const QString& text, LabelRole role = LabelRole::none, QWidget* parent = nullptr);

// Buttons that carry an icon get it repainted in the right colour whenever the theme changes.
void setButtonIcon(QPushButton* button, const QString& iconName);
// Re-applies the icons of every such button (after a theme change).
void refreshButtonIcons(QWidget* root);

// The logo of the application (the embedded icon.svg) as a pixmap of the given size.
QPixmap logoPixmap(int size, qreal devicePixelRatio);

}  // namespace kelvora
