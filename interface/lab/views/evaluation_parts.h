// Pieces the evaluation page's sections share: what they show an evaluation with, and small
// builders for figures, titled cards, notes and colour legends.
#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/encoded_data.h"
#include "engine/model_spec.h"
#include "engine/thread/engine_messages.h"
#include "interface/data/table.h"
#include "interface/shell/widgets/style_kinds.h"

class QVBoxLayout;

namespace kelvora {

// What a section reads besides the evaluation itself. It shares the workspace's values, so a
// section may keep it while the workspace replaces them.
struct EvaluationContext {
  DataPart part = DataPart::test;
  std::shared_ptr<const EncodedData> data;
  std::shared_ptr<const Table> table;  // may be null
  std::vector<int32_t> sourceRows;     // table row of each example
  std::optional<ModelSpec> model;
  QString preferredColour;  // the latent map's colour column that the guide asks for, if any
};

// A figure box named `objectName`: caption, large value, optional hint.
QFrame* evaluationFigure(const QString& objectName, const QString& caption, const QString& value,
                         const QString& hint = {});
// A row of figures that wraps onto further lines on a narrow page.
QWidget* figureRow(const QList<QFrame*>& figures);
// A card with a heading; returns the card and its layout.
std::pair<QFrame*, QVBoxLayout*> titledCard(const QString& objectName, const QString& heading);
// A wrapped label in a style role ("muted", "faint"...).
QLabel* noteLabel(const QString& text, LabelRole role = LabelRole::muted, const QString& objectName = {});
// A coloured dot and a name per entry, wrapping onto further lines.
QWidget* colourLegend(const QList<std::pair<QString, QColor>>& entries);
// A coloured dot followed by a text, as rich text.
QString dotted(const QColor& color, const QString& text);

}  // namespace kelvora
