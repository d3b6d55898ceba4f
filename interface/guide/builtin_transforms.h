// The ten transforms written in JavaScript that ship with the guided examples. Once an
// example is loaded they are ordinary transforms of the project, editable like any other.
#pragma once

#include <vector>

#include "interface/encoding/custom_transform.h"

namespace kelvora {

// All ten, version 1, each with its own tests, in catalogue order.
const std::vector<CustomTransform>& builtinTransforms();

// The built-in transform with this id, or nullptr.
const CustomTransform* findBuiltinTransform(const QString& id);

}  // namespace kelvora
