// One field's encoding by the plain rules: every step fitted on the training rows still alive
// and applied to every usable row with fitStep and applyStep, a value per row, then the final
// check. The definition FieldEncoder (field_encoder.h) is held to: the same drops in the same
// order, the same warnings, error, fitted field and numbers. No custom steps (no sandbox).
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "interface/encoding/field_encoder.h"

namespace kelvora {

struct FieldOutcome {
  std::vector<std::pair<qsizetype, QString>> drops;  // table row, reason, in the order made
  QStringList warnings;
  std::optional<QString> error;  // a report error: the build stops
  FittedField fitted;
  qsizetype width = -1;
  std::vector<std::vector<double>> numbers;  // per usable position; empty where the row failed
};

FieldOutcome encodeFieldReference(const BuildContext& context, const FieldSpec& field);

}  // namespace kelvora
