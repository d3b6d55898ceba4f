/*
 * Helpers for the encoding panels that keep no state of their own: some build labels, one measures
 * rows, and the lookups return pointers into the caller's vector or the workspace's result, valid
 * only while that container stays as it is.
 */
#include "interface/encoding/views/encoding_view_parts.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_derived.h"

namespace kelvora {

QLabel* wrappedLabel(const QString& text, LabelRole role) {
  auto* label = makeLabel(text, role);
  label->setWordWrap(true);
  return label;
}

QWidget* captioned(const QString& caption, QWidget* input) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  layout->addWidget(makeLabel(caption, LabelRole::faint));
  layout->addWidget(input);
  return box;
}

// A row counts as its tallest widget, and a nested layout is searched one level deep. Margins of 6
// and 6, rows of 20 and 16 and a spacing of 2 give 6 + 6 + 20 + 2 + 16 = 50.
int stackedHeight(QVBoxLayout* layout) {
  int height = layout->contentsMargins().top() + layout->contentsMargins().bottom();
  for (int i = 0; i < layout->count(); ++i) {
    int row = 0;
    const auto measure = [&row](QWidget* w) {
      // The stylesheet's font and padding enter the size hint only after polishing.
      w->ensurePolished();
      row = std::max(row, w->sizeHint().height());
    };
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* w = item->widget()) measure(w);
    if (QLayout* l = item->layout())
      for (int j = 0; j < l->count(); ++j)
        if (QWidget* w = l->itemAt(j)->widget()) measure(w);
    height += row + (i > 0 ? layout->spacing() : 0);
  }
  return height;
}

const CustomTransform* findTransform(const std::vector<CustomTransform>& transforms, const QString& id) {
  for (const CustomTransform& t : transforms)
    if (t.id == id) return &t;
  return nullptr;
}

const FittedField* fittedFieldOf(const Workspace& workspace, std::optional<int> fieldIndex) {
  const EncodeResult* result = workspace.encode().result.get();
  if (!fieldIndex || !result || !result->fitted || encodingStale(workspace)) return nullptr;
  const EncodingSpec& plan = workspace.encoding();
  if (*fieldIndex < 0 || *fieldIndex >= int(plan.fields.size())) return nullptr;
  const QString label = fieldLabel(plan.fields[size_t(*fieldIndex)]);
  // Matched by label, not by position; of two equal labels, the first wins.
  for (const FittedField& f : result->fitted->fields)
    if (f.label == label) return &f;
  return nullptr;
}

}  // namespace kelvora
