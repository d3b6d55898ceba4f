// A learner's own encoding step: JavaScript that defines transform(value, row), with the
// known cases that check it. Saved in projects, experiments and models.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace kelvora {

struct TransformTest {
  QString id;        // the editor makes "t" + current time in milliseconds in base 36
  QString value;     // JSON text of the value
  QString row;       // JSON text of an object from column name to cell; empty counts as "{}"
  QString expected;  // JSON text of the expected output

  bool operator==(const TransformTest&) const = default;
};

struct CustomTransform {
  QString id;       // unique within a project; the editor makes "js-" + time in ms in base 36
  QString name;     // shown in lists, explanations and drop reasons
  int version = 1;  // grows by one each time changed code is run from the editor
  QString code;     // must define a function transform(value, row)
  std::vector<TransformTest> tests;

  bool operator==(const CustomTransform&) const = default;
};

// The transform of that id among `transforms`, or none (an absent id stands for the id "").
inline const CustomTransform* findTransform(const std::vector<CustomTransform>& transforms,
                                            const std::optional<QString>& id) {
  const QString wanted = id.value_or(QString());
  for (const CustomTransform& t : transforms)
    if (t.id == wanted) return &t;
  return nullptr;
}

}  // namespace kelvora
