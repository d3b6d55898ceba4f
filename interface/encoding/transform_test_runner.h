// The known cases of a custom transform: what is sent to the sandbox, and how each output
// is judged against its expected value.
#pragma once

#include "interface/encoding/custom_transform.h"
#include "interface/encoding/sandbox_types.h"

namespace kelvora {

// One item per test, in order. Throws KelvoraError "Valeur : JSON invalide ({début})" or
// "Ligne : JSON invalide ({début})" ({début}: the text's first 40 characters).
std::vector<SandboxItem> transformTestItems(const CustomTransform& transform);

// Two numbers match when |a - b| <= 1e-9 * max(1, |b|) (b expected); two lists when they have
// the same length and every element matches; nothing else matches.
bool outputMatches(const TransformOutput& output, const Json& expected);

// One result per test: the item's error, an unreadable expected value, "Conforme", or
// "Attendu {attendu}".
std::vector<TransformTestResult> judgeTransformTests(const std::vector<TransformTest>& tests,
                                                     const TransformRunResult& run);

}  // namespace kelvora
