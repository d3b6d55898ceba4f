// What the window tests share: the application's window on a fresh data folder, and the check
// that every text of a view can be read whole.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>

#include "interface/data/views/data_view.h"
#include "interface/shell/app/app.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/widgets/elided_label.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/workspace/ui_state.h"
#include "src/command_bridge.h"

namespace kelvora {

// Lets the deferred layout requests run, which may start further ones.
inline void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

inline bool insideItemView(QWidget* w, QWidget* root) {
  for (QWidget* p = w; p && p != root; p = p->parentWidget())
    if (qobject_cast<QAbstractItemView*>(p)) return true;
  return false;
}

// Every text of the view that the learner cannot read whole: a label or a button narrower
// than its text without a tooltip, a shortened text without the whole one as tooltip, a
// wrapped text shorter than its lines, a line of text lower than itself, a widget that sticks
// out of the one holding it.
inline QStringList cutTexts(QWidget* root) {
  QStringList found;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root) || insideItemView(w, root)) continue;
    const QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (QWidget* holder = w->parentWidget(); holder && holder != root->parentWidget()) {
      if (!holder->rect().adjusted(-1, -1, 1, 1).contains(w->geometry()))
        found << name + QStringLiteral(" sticks out of ") + holder->metaObject()->className();
    }
    if (auto* elided = qobject_cast<ElidedLabel*>(w);
        elided && elided->isElided() && elided->toolTip().isEmpty())
      found << QStringLiteral("elided without its whole text: ") + elided->fullText();
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
      if (label->wordWrap()) {
        if (label->height() < label->heightForWidth(label->width()))
          found << QStringLiteral("wrapped text cut short: ") + label->text().left(40);
      } else if (label->width() < label->sizeHint().width() && label->toolTip().isEmpty()) {
        found << QStringLiteral("text cut: ") + label->text();
      } else if (label->height() < label->minimumSizeHint().height()) {
        found << QStringLiteral("text squeezed: ") + label->text();
      }
    }
    if (auto* button = qobject_cast<QPushButton*>(w); button && !button->text().isEmpty()) {
      if (button->width() < button->sizeHint().width() && button->toolTip().isEmpty())
        found << QStringLiteral("button cut: ") + button->text();
    }
  }
  return found;
}

struct AppWindow {
  QTemporaryDir dir;
  CommandBridge bridge;
  App app;

  // With `savesFail`, a plain file stands where the data folder's parent should be: its folders
  // cannot be created, so every save fails.
  explicit AppWindow(bool savesFail = false)
      : bridge(dataFolder(savesFail)), app(bridge, ThemeStore{dir.filePath(QStringLiteral("t.ini"))}) {
    installApplicationFonts();
    app.start();
    app.window().show();
    app.ui().setView(ViewId::donnees);
  }
  DataView* dataView() { return qobject_cast<DataView*>(app.window().viewWidget(ViewId::donnees)); }
  QString dataFolder(bool savesFail) {
    if (!savesFail) return dir.filePath(QStringLiteral("Kelvora-donnees"));
    QFile blocker(dir.filePath(QStringLiteral("bloque")));
    EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
    return blocker.fileName() + QStringLiteral("/Kelvora-donnees");
  }
};

}  // namespace kelvora
