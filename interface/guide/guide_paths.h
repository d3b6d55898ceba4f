// The guided paths of the example catalogue: for each example, the steps that the guide panel
// walks through, with what happens on each screen, why it matters and what to try.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "interface/guide/guide_step.h"

namespace kelvora {

// The steps of the example with this id, in order; empty for an id outside the catalogue.
// Texts follow French typography: a no-break space before « : ; ? ! » and inside « ».
std::vector<GuideStep> guidePath(const QString& exampleId);

// Index of the current step for a stored `guideStep`: the step itself, or the last one when
// the stored index is beyond the end (0 for an empty path).
int currentStepIndex(int guideStep, int stepCount);

// Index of the first step about this view (a view id such as "inspection"), or -1.
int firstStepForView(const std::vector<GuideStep>& steps, const QString& view);

// The column that colours the latent map when the example's evaluation step is shown (the
// digit, on chiffres-latents: the lesson is that the digits group by themselves); empty: the
// first column offered.
QString latentColourColumn(const std::optional<QString>& exampleId);

}  // namespace kelvora
