/*
 * Gives toast kinds and views their text names and back, numbers the stages and holds what the
 * window shows. Each setter returns on an equal value and otherwise stores before it emits, so
 * slots read the new state and a slot that sets the same value again stops there instead of
 * looping. A toast enters the list under a fresh id and leaves by that id, through a caller or its
 * own timer.
 */
#include "interface/shell/workspace/ui_state.h"

#include <QTimer>

#include "interface/shell/core/text.h"

namespace kelvora {

QString toastKindName(ToastKind kind) {
  switch (kind) {
    case ToastKind::info:
      return QStringLiteral("info");
    case ToastKind::ok:
      return QStringLiteral("ok");
    case ToastKind::error:
      return QStringLiteral("error");
  }
  // Reached only by a value outside the enumerators. With no default case, a compiler can warn
  // when a new kind is left without a name.
  return {};
}

// The match is exact, case included: "ok" parses and "OK" gives nullopt. A new kind must join this
// list too, or its name will not parse.
std::optional<ToastKind> parseToastKind(QStringView text) {
  for (const ToastKind kind : {ToastKind::info, ToastKind::ok, ToastKind::error})
    if (toastKindName(kind) == text) return kind;
  return std::nullopt;
}

QString viewIdName(ViewId view) {
  switch (view) {
    case ViewId::accueil:
      return QStringLiteral("accueil");
    case ViewId::donnees:
      return QStringLiteral("donnees");
    case ViewId::encodage:
      return QStringLiteral("encodage");
    case ViewId::architecture:
      return QStringLiteral("architecture");
    case ViewId::entrainement:
      return QStringLiteral("entrainement");
    case ViewId::inspection:
      return QStringLiteral("inspection");
    case ViewId::evaluation:
      return QStringLiteral("evaluation");
    case ViewId::experiences:
      return QStringLiteral("experiences");
    case ViewId::cours:
      return QStringLiteral("cours");
  }
  return {};
}

// Searches the catalogue rather than the enum, so a view absent from it has a name that does not
// parse. The id is compared, not the label: "cours" is found, "Notions" is not.
std::optional<ViewId> parseViewId(QStringView text) {
  for (const ViewInfo& v : viewCatalogue())
    if (viewIdName(v.id) == text) return v.id;
  return std::nullopt;
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const QList<ViewInfo>& viewCatalogue() {
  static const QList<ViewInfo> views{
      {ViewId::accueil, QStringLiteral("Accueil"), "home"},
      {ViewId::donnees, QStringLiteral("Données"), "data"},
      {ViewId::encodage, QStringLiteral("Encodage"), "encode"},
      {ViewId::architecture, QStringLiteral("Architecture"), "network"},
      {ViewId::entrainement, QStringLiteral("Entraînement"), "play"},
      {ViewId::inspection, QStringLiteral("Inspection"), "inspect"},
      {ViewId::evaluation, QStringLiteral("Évaluation"), "target"},
      {ViewId::experiences, QStringLiteral("Expériences"), "flask"},
      {ViewId::cours, QStringLiteral("Notions"), "book"},
  };
  return views;
}

int stageNumber(ViewId view) {
  switch (view) {
    case ViewId::donnees:
      return 1;
    case ViewId::encodage:
      return 2;
    case ViewId::architecture:
      return 3;
    case ViewId::entrainement:
      return 4;
    case ViewId::inspection:
      return 5;
    case ViewId::evaluation:
      return 6;
    default:
      return 0;
  }
}

bool isStageView(ViewId view) { return stageNumber(view) > 0; }

UiState::UiState(QObject* parent) : QObject(parent) {}

void UiState::setView(ViewId view) {
  if (view == view_) return;
  view_ = view;
  emit viewChanged(view_);
}

void UiState::setExpert(bool expert) {
  if (expert == expert_) return;
  expert_ = expert;
  emit expertChanged(expert_);
}

void UiState::setTheme(Theme theme) {
  if (theme == theme_) return;
  theme_ = theme;
  emit themeChanged(theme_);
}

// The step and the open state share guideChanged, which carries no value: a slot reads both back
// from the accessors.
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

int UiState::showToast(const QString& text, ToastKind kind, int durationMs) {
  const int id = nextToastId_++;
  // A message may quote the learner's file: a toast is never more than a few lines.
  toasts_.append(Toast{id, kind, shownText(text, 4 * kShownTextUnits)});
  emit toastsChanged();
  // With this as context, Qt drops the call if the UiState is destroyed first. If the toast was
  // already dismissed, the timer finds no such id and nothing happens.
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
