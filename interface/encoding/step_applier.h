// A fitted step made ready to be applied to many values: the categories and the vocabulary
// are indexed once, and a value that cannot pass gives its message instead of an exception
// (a column of unreadable cells costs no more than a column of good ones).
#pragma once

#include <QString>
#include <string_view>
#include <unordered_map>

#include "interface/encoding/transform_steps.h"

namespace kelvora {

struct StepFamily;

struct UnitsHash {
  size_t operator()(std::u16string_view s) const {
    uint64_t h = 0xcbf29ce484222325ull;
    for (char16_t c : s) h = (h ^ c) * 0x100000001b3ull;
    return size_t(h);
  }
};

// The same hash for a cell text held as Latin-1 or as UTF-16, and equality across both.
struct CellTextHash {
  size_t operator()(QAnyStringView s) const {
    uint64_t h = 0xcbf29ce484222325ull;
    for (qsizetype i = 0; i < s.size(); ++i) h = (h ^ unitAt(s, i)) * 0x100000001b3ull;
    return size_t(h);
  }
};
struct CellTextEqual {
  bool operator()(QAnyStringView a, QAnyStringView b) const { return QAnyStringView::equal(a, b); }
};

inline std::u16string_view unitsOf(QStringView v) {
  return {reinterpret_cast<const char16_t*>(v.utf16()), size_t(v.size())};
}

class StepApplier {
 public:
  // The step must outlive the applier.
  explicit StepApplier(const FittedStep& step);

  enum class Outcome { unchanged, changed, failed };
  // On `changed` the new value is in `out`; on `failed` the StepError message is in `error`.
  Outcome apply(const CellView& value, CellValue& out, QString& error) const;

  // Steps whose every result is a vector of finite numbers of one width (one-hot, bag of
  // words, text length): that width; otherwise -1.
  qsizetype fixedWidth() const;
  // For those steps: the result written into `out` (fixedWidth() numbers), or false with the
  // message in `error`.
  bool applyInto(const CellView& value, double* out, QString& error) const;

  // The step applied, and the position of a text among its keys (categories or words), or -1:
  // what the family's apply functions read.
  const FittedStep& step() const { return step_; }
  int keyIndex(std::u16string_view units) const {
    const auto it = index_.find(units);
    return it == index_.end() ? -1 : it->second;
  }

 private:
  const FittedStep& step_;
  const StepFamily* family_ = nullptr;  // null: every value passes unchanged
  qsizetype width_ = -1;                // fixedWidth()
  std::unordered_map<std::u16string_view, int, UnitsHash> index_;
};

}  // namespace kelvora
