// The single-row path: the step-by-step trace of one value through a fitted field (the
// encoding view), and the encoding of a new row with a fitted encoding (prediction, saved
// models). Nothing is fitted again: means, categories and vocabularies are the training's.
#pragma once

#include <QFuture>
#include <vector>

#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encode_result.h"
#include "interface/encoding/sandbox_job.h"

namespace kelvora {

class SandboxClient;

// "Valeur d’origine", then one entry per step until the first error. A custom step whose
// transform is missing, or without a sandbox, stops with "transformation indisponible".
std::vector<TraceEntry> traceFieldNow(const FittedField& field, const CellValue& value, const NamedRow& row,
                                      const std::vector<CustomTransform>& transforms,
                                      const TransformRunner& runner = {});
QFuture<std::vector<TraceEntry>> traceField(const FittedField& field, const CellValue& value,
                                            const NamedRow& row,
                                            const std::vector<CustomTransform>& transforms,
                                            SandboxClient* sandbox);

// The input numbers of the row (the input fields' numbers one after the other), or the
// first field's reason why it cannot be encoded.
EncodedRow encodeRowNow(const FittedEncoding& fitted, const NamedRow& row,
                        const std::vector<CustomTransform>& transforms, const TransformRunner& runner = {});
QFuture<EncodedRow> encodeRow(const FittedEncoding& fitted, const NamedRow& row,
                              const std::vector<CustomTransform>& transforms, SandboxClient* sandbox);

}  // namespace kelvora
