#include "interface/shell/workspace/ui_state.h"

#include <QTimer>

namespace kelvora {

const QList<ViewInfo>& viewCatalogue() {
  static const QList<ViewInfo> views{
      {"accueil", QStringLiteral("Accueil"), "home"},
      {"donnees", QStringLiteral("Données"), "data"},
      {"encodage", QStringLiteral("Encodage"), "encode"},
      {"architecture", QStringLiteral("Architecture"), "network"},
      {"entrainement", QStringLiteral("Entraînement"), "play"},
      {"inspection", QStringLiteral("Inspection"), "inspect"},
      {"evaluation", QStringLiteral("Évaluation"), "target"},
      {"experiences", QStringLiteral("Expériences"), "flask"},
      {"cours", QStringLiteral("Notions"), "book"},
  };
  return views;
}

int stageNumber(const QString& viewId) {
  static const char* stages[] = {"donnees", "encodage", "architecture", "entrainement", "inspection", "evaluation"};
  for (int i = 0; i < 6; ++i)
    if (viewId == QLatin1String(stages[i])) return i + 1;
  return 0;
}

bool isStageView(const QString& viewId) { return stageNumber(viewId) > 0; }

UiState::UiState(QObject* parent) : QObject(parent) {}

void UiState::setView(const QString& view) {
  if (view == view_) return;
  view_ = view;
  emit viewChanged(view_);
}

void UiState::setExpert(bool expert) {
  if (expert == expert_) return;
  expert_ = expert;
  emit expertChanged(expert_);
}

void UiState::setTheme(const QString& theme) {
  if (theme == theme_) return;
  theme_ = theme;
  emit themeChanged(theme_);
}

void UiState::setGuideStep(int step) {
  if (step == guideStep_) return;
  guideStep_ = step;
  emit guideChanged();
}

void UiState::setGuideOpen(bool open) {
  if (open == guideOpen_) return;
  guideOpen_ = open;
  emit guideChanged();
}

void UiState::setDataDir(const QString& dir) {
  if (dir == dataDir_) return;
  dataDir_ = dir;
  emit dataDirChanged(dataDir_);
}

int UiState::showToast(const QString& text, const QString& kind, int durationMs) {
  const int id = nextToastId_++;
  toasts_.append(Toast{id, kind, text});
  emit toastsChanged();
  if (durationMs > 0) QTimer::singleShot(durationMs, this, [this, id] { dismissToast(id); });
  return id;
}

void UiState::dismissToast(int id) {
  for (qsizetype i = 0; i < toasts_.size(); ++i) {
    if (toasts_[i].id == id) {
      toasts_.removeAt(i);
      emit toastsChanged();
      return;
    }
  }
}

}  // namespace kelvora
