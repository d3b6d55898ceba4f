// What the window currently shows: the view, the detail level, the theme, the guide
// panel, the toasts and the data folder line. Never saved; only the theme survives a
// restart (in the settings store, see theme_store.h).
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <optional>

#include "interface/shell/core/theme_name.h"

namespace kelvora {

// The look of a toast: its edge colour and its icon.
enum class ToastKind { info, ok, error };

// "info", "ok" or "error", and back: a toast kind as text (the toasts themselves draw from the enum).
QString toastKindName(ToastKind kind);
std::optional<ToastKind> parseToastKind(QStringView text);

// A message in the bottom-right corner. Ids come from a counter that starts at 1 with the
// program and are never reused.
struct Toast {
  int id = 0;
  ToastKind kind = ToastKind::info;
  QString text;
};

// The views, in rail order: the home page, the six numbered stages, the experiments and the
// notions.
enum class ViewId {
  accueil,
  donnees,
  encodage,
  architecture,
  entrainement,
  inspection,
  evaluation,
  experiences,
  cours
};

// The view's id as text ("donnees", "encodage", "entrainement"...): lower-case French words
// without accents, as the guide and the page object names write them.
QString viewIdName(ViewId view);
std::optional<ViewId> parseViewId(QStringView text);

// One entry of the navigation: view id, rail label, icon name.
struct ViewInfo {
  ViewId id;
  QString label;
  const char* icon;
};

// Every view, in rail order.
const QList<ViewInfo>& viewCatalogue();
// True for the six numbered stages, from donnees to evaluation.
bool isStageView(ViewId view);
// 1 to 6 for the stages, 0 otherwise.
int stageNumber(ViewId view);

class UiState : public QObject {
  Q_OBJECT

 public:
  explicit UiState(QObject* parent = nullptr);

  ViewId view() const { return view_; }
  bool expert() const { return expert_; }
  Theme theme() const { return theme_; }
  int guideStep() const { return guideStep_; }
  bool guideOpen() const { return guideOpen_; }
  const QList<Toast>& toasts() const { return toasts_; }
  const QString& dataDir() const { return dataDir_; }
  const QString& backendKind() const { return backendKind_; }

  void setView(ViewId view);
  void setExpert(bool expert);
  void setTheme(Theme theme);
  void setGuideStep(int step);
  void setGuideOpen(bool open);
  void setDataDir(const QString& dir);

  // Appends a toast and returns its id; with durationMs > 0 it goes away after that delay,
  // with 0 it stays until dismissed.
  int showToast(const QString& text, ToastKind kind = ToastKind::info, int durationMs = 5000);
  // Removes the toast with this id if it is still there.
  void dismissToast(int id);

 signals:
  void viewChanged(ViewId view);
  void expertChanged(bool expert);
  void themeChanged(Theme theme);
  void guideChanged();
  void toastsChanged();
  void dataDirChanged(const QString& dir);

 private:
  ViewId view_ = ViewId::accueil;
  bool expert_ = false;
  Theme theme_ = Theme::sombre;
  int guideStep_ = 0;
  bool guideOpen_ = true;
  QList<Toast> toasts_;
  QString dataDir_;
  QString backendKind_ = QStringLiteral("desktop");
  int nextToastId_ = 1;
};

}  // namespace kelvora
