// What the window currently shows: the view, the detail level, the theme, the guide
// panel, the toasts and the data folder line. Never saved; only the theme survives a
// restart (in the settings store, see theme_store.h).
#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace kelvora {

// A message in the bottom-right corner. Ids come from a counter that starts at 1 with the
// program and are never reused.
struct Toast {
  int id = 0;
  QString kind;  // "info", "ok" or "error"
  QString text;
};

// One entry of the navigation: view id, rail label, icon name.
struct ViewInfo {
  const char* id;
  QString label;
  const char* icon;
};

// The views in rail order: "accueil", the six numbered stages, "experiences", "cours".
const QList<ViewInfo>& viewCatalogue();
// True for the six numbered stages, from "donnees" to "evaluation".
bool isStageView(const QString& viewId);
// 1 to 6 for the stages, 0 otherwise.
int stageNumber(const QString& viewId);

class UiState : public QObject {
  Q_OBJECT

 public:
  explicit UiState(QObject* parent = nullptr);

  const QString& view() const { return view_; }
  bool expert() const { return expert_; }
  const QString& theme() const { return theme_; }
  int guideStep() const { return guideStep_; }
  bool guideOpen() const { return guideOpen_; }
  const QList<Toast>& toasts() const { return toasts_; }
  const QString& dataDir() const { return dataDir_; }
  const QString& backendKind() const { return backendKind_; }

  void setView(const QString& view);
  void setExpert(bool expert);
  void setTheme(const QString& theme);
  void setGuideStep(int step);
  void setGuideOpen(bool open);
  void setDataDir(const QString& dir);

  // Appends a toast and returns its id; with durationMs > 0 it goes away after that delay,
  // with 0 it stays until dismissed.
  int showToast(const QString& text, const QString& kind = QStringLiteral("info"), int durationMs = 5000);
  // Removes the toast with this id if it is still there.
  void dismissToast(int id);

 signals:
  void viewChanged(const QString& view);
  void expertChanged(bool expert);
  void themeChanged(const QString& theme);
  void guideChanged();
  void toastsChanged();
  void dataDirChanged(const QString& dir);

 private:
  QString view_ = QStringLiteral("accueil");
  bool expert_ = false;
  QString theme_ = QStringLiteral("sombre");
  int guideStep_ = 0;
  bool guideOpen_ = true;
  QList<Toast> toasts_;
  QString dataDir_;
  QString backendKind_ = QStringLiteral("desktop");
  int nextToastId_ = 1;
};

}  // namespace kelvora
