// New custom transforms and tests as the program creates them: ids made from the current
// time, and the starting code a learner edits.
#pragma once

#include <QStringList>

#include "interface/encoding/custom_transform.h"

namespace kelvora {

// The code of a new transform: two comment lines, then a transform(value, row) that returns
// [length of the value's text, number of words separated by white space] (a missing value
// counts as empty text).
QString defaultTransformCode();

// `prefix` + the current time in milliseconds in base 36 ("js-lx3k9a2b", "tlx3k9a2c").
// When that id is already in `taken` (two creations within one millisecond), the next
// milliseconds are tried, so ids stay unique.
QString timeId(const QString& prefix, const QStringList& taken = {});

// A new transform: id "js-" + time, name "Transformation {existingCount + 1}", version 1,
// no tests, the default code.
CustomTransform newCustomTransform(int existingCount, const QStringList& takenIds = {});

// A new test of `transform` with the given JSON texts and a unique id "t" + time.
TransformTest newTransformTest(const CustomTransform& transform, QString value, QString row,
                               QString expected);

}  // namespace kelvora
