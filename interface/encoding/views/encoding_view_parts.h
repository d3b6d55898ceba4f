// Pieces shared by the panels of the encoding view: labels and captions as they are laid
// out there, the fitted field a panel explains, and which encoding result a panel last drew.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encode_result.h"
#include "interface/shell/widgets/style_kinds.h"

class QLabel;
class QVBoxLayout;
class QWidget;

namespace kelvora {

class Workspace;

// A word-wrapped label with a role of the stylesheet.
QLabel* wrappedLabel(const QString& text, LabelRole role = LabelRole::muted);

// A caption above an input, as the parameter editors show them.
QWidget* captioned(const QString& caption, QWidget* input);

// The height a vertical stack of label rows needs inside a button (a push button's own
// size hint knows nothing of a layout placed inside it).
int stackedHeight(QVBoxLayout* layout);

const CustomTransform* findTransform(const std::vector<CustomTransform>& transforms, const QString& id);

// The fitted field of a field of the plan, in the workspace's result when it is not stale;
// none without a field, a result or a fitting.
const FittedField* fittedFieldOf(const Workspace& workspace, std::optional<int> fieldIndex);

// Which encoding result a panel last drew, told by revisions. The encoding's revision also
// moves when an encoding starts, while the former result stays until that encoding ends: the
// result counts as replaced only when the revision moved with no encoding under way.
class ResultRevision {
 public:
  // True when the result changed since the last call.
  bool update(quint64 encodeRevision, bool busy) {
    if (busy || encodeRevision == seen_) return false;
    seen_ = encodeRevision;
    return true;
  }
  quint64 seen() const { return seen_; }

 private:
  quint64 seen_ = 0;
};

}  // namespace kelvora
