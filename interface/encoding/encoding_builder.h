// The builder of the numeric dataset: checks the plan, divides the usable rows, fits every
// step on the training part, applies it to every row, drops the rows that cannot be encoded
// with their reasons, and assembles the flat matrices the engine trains on.
#pragma once

#include <QFuture>
#include <QStringList>
#include <memory>
#include <vector>

#include "interface/data/table.h"
#include "interface/encoding/custom_transform.h"
#include "interface/encoding/encode_result.h"
#include "interface/encoding/encoding_spec.h"
#include "interface/encoding/sandbox_job.h"
#include "interface/encoding/split.h"

namespace kelvora {

class SandboxClient;

// The plan's errors, in order; empty when the plan is acceptable.
QStringList validateEncoding(const Table& table, const EncodingSpec& spec,
                             const std::vector<CustomTransform>& transforms);

// For each output k, the target's invertible steps with their parameters for k (the first
// component's when the step has fewer), in order.
std::vector<std::vector<TargetStep>> targetInverseSteps(const FittedField& target, int outputSize);

// One build, on copies of its inputs taken at construction: edits made meanwhile do not
// reach it. advance() fails only with "Proportions de séparation invalides", a sandbox
// failure, "Bac à sable JavaScript indisponible." (a custom step without sandbox) or an
// unexpected internal error; every other problem ends up in the result's report.
class EncodingBuild : public SandboxJob<EncodeResult> {
 public:
  // The fields encoded by their FieldEncoder (fast), or by encodeFieldReference.
  enum class BuildPath { fast, reference };
  EncodingBuild(Table table, EncodingSpec spec, SplitSettings split, std::vector<CustomTransform> transforms,
                bool sandboxAvailable, BuildPath path = BuildPath::fast);
  ~EncodingBuild() override;

  std::optional<SandboxRequest> advance() override;
  void provide(TransformRunResult result) override;
  EncodeResult takeResult() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole build on this thread; custom steps go to `runner` (none: no sandbox).
EncodeResult buildEncodingNow(const Table& table, const EncodingSpec& spec, const SplitSettings& split,
                              const std::vector<CustomTransform>& transforms,
                              const TransformRunner& runner = {});

// The whole build with each field encoded by the plain rules (field_encoding_reference.h): the
// definition buildEncodingNow is tested against, for plans without custom steps.
EncodeResult buildEncodingReference(const Table& table, const EncodingSpec& spec, const SplitSettings& split);

// The build as the program runs it: the computing parts on a worker thread, the custom steps
// through `sandbox` (may be null: a plan with a custom step then fails), the result on the
// GUI thread. Call on the GUI thread.
QFuture<EncodeResult> buildEncoding(const Table& table, const EncodingSpec& spec, const SplitSettings& split,
                                    const std::vector<CustomTransform>& transforms, SandboxClient* sandbox);

}  // namespace kelvora
