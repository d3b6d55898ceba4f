// One step of the selected field's chain: its number, its name, the buttons that move or
// remove it, its parameters, and what fitting it on the training rows found.
#pragma once

#include <QFrame>
#include <QStringList>

#include "interface/encoding/encode_result.h"
#include "interface/encoding/encoding_spec.h"

class QLabel;

namespace kelvora {

class Workspace;

class StepRow : public QFrame {
  Q_OBJECT

 public:
  // The step `stepIndex` of the field `fieldIndex`; `fitted` is that field's fitted field in
  // a current result, or none. Every edit goes through the plan actions.
  StepRow(Workspace& workspace, int fieldIndex, int stepIndex, const FittedField* fitted,
          QWidget* parent = nullptr);

  // Shows what fitting found, from another result or none, where the row stands: a new
  // encoding of the same plan changes only these texts.
  void showFitted(const FittedField* fitted);

 signals:
  // "Ouvrir l’éditeur" of a custom step.
  void openTransformRequested(const QString& transformId);

 private:
  QWidget* makeParameters();
  QWidget* makeImpute();
  QWidget* makeClip();
  QWidget* makeCount();
  QWidget* makeCustom();
  // Stores the step with one parameter changed.
  template <class Change>
  void change(Change&& apply);

  Workspace& workspace_;  // passed to the plan actions, read as const
  QLabel* input_ = nullptr;     // what a script receives, when other steps come before it
  QWidget* fittedBox_ = nullptr;  // what fitting found: its explanation and warnings
  QStringList fittedTexts_;       // as shown in the box
  const int field_;
  const int index_;
  const StepSpec step_;  // the step as drawn; the row is rebuilt after every edit of the plan
};

}  // namespace kelvora
