/*
 * Answers from the workspace's members which stages are done and whether the last encoding still
 * fits the current inputs. The signature is the centre: encodingStale compares a fresh one with
 * the one stored beside the result, currentEncodedData hands out data only when they agree, and
 * the encoding stage counts as done only when it does. Nothing here changes the workspace; the
 * only state kept is the memo of the last signature.
 */
#include "interface/shell/workspace/workspace_derived.h"

#include <optional>
#include <vector>

#include "interface/guide/example_catalogue.h"
#include "interface/shell/core/json_text.h"
#include "interface/shell/core/per_thread.h"
#include "interface/shell/workspace/model_actions.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

const ExampleEntry* currentGuide(const Workspace& workspace) {
  return findExample(workspace.project().guide);
}

bool stageDone(const Workspace& workspace, ViewId view) {
  if (view == ViewId::donnees) return workspace.table() != nullptr;
  if (view == ViewId::encodage) return currentEncodedData(workspace) != nullptr;
  if (view == ViewId::architecture) return architectureValid(workspace);
  // A reloaded run counts as training done even when no snapshot has seen a sample.
  if (view == ViewId::entrainement)
    return (workspace.currentSnapshot() && workspace.currentSnapshot()->samplesSeen >= 1) ||
           workspace.engine().loadedRun.has_value();
  // Only the test part counts; a validation result alone leaves the stage open.
  if (view == ViewId::evaluation) return workspace.evaluations().test != nullptr;
  return false;
}

namespace {

// The inputs of the last signature and the signature itself. Every view that shows whether
// the encoding is current asks for it at every change of the workspace, a key typed in the
// transform editor included; comparing the inputs costs far less than writing a plan of
// hundreds of fields out again each time.
struct SignatureMemo {
  QString dataset;
  EncodingSpec encoding;
  SplitSettings split;
  std::vector<CustomTransform> transforms;
  QString signature;
};

}  // namespace

QString encodingSignature(const Workspace& workspace) {
  static PerThread<std::optional<SignatureMemo>> memos;
  std::optional<SignatureMemo>& memo = memos.get();
  const QString dataset = workspace.dataset() ? workspace.dataset()->sha256 : QString();
  // The inputs are compared by value, so the memo needs no reset when the workspace changes. The
  // short digest is tested first and the plan last, so a changed dataset is noticed without
  // comparing the plan.
  if (memo && memo->dataset == dataset && memo->split == workspace.split() &&
      memo->transforms == workspace.transforms() && memo->encoding == workspace.encoding())
    return memo->signature;
  Json key = Json::object();
  key["d"] = workspace.dataset() ? workspace.dataset()->sha256.toStdString() : std::string();
  key["e"] = encodingSpecToJson(workspace.encoding());
  key["s"] = splitSettingsToJson(workspace.split());
  Json transforms = Json::array();
  for (const CustomTransform& t : workspace.transforms())
    transforms.push_back(Json::array({t.id.toStdString(), t.version, t.code.toStdString()}));
  key["t"] = std::move(transforms);
  // The memo keeps its own copies because the workspace's settings are edited in place; a
  // reference would always compare equal to itself.
  memo = SignatureMemo{dataset, workspace.encoding(), workspace.split(), workspace.transforms(),
                       writeJsonText(key)};
  return memo->signature;
}

// False also when there is no result at all, so a false answer does not prove that an encoding
// exists.
bool encodingStale(const Workspace& workspace) {
  return workspace.encode().result && workspace.encode().signature != encodingSignature(workspace);
}

std::shared_ptr<const EncodedData> currentEncodedData(const Workspace& workspace) {
  const auto& result = workspace.encode().result;
  if (!result || !result->data || encodingStale(workspace)) return nullptr;
  // This shared_ptr constructor points at the data but shares ownership of the whole result, so
  // nothing encoded is copied.
  return std::shared_ptr<const EncodedData>(result, &*result->data);
}

// Skips the signature check: after an edit of the plan it still gives the shape of the previous
// encoding, while currentEncodedData gives nullptr.
std::optional<DataShape> dataShape(const Workspace& workspace) {
  const auto& result = workspace.encode().result;
  if (!result || !result->data) return std::nullopt;
  return DataShape{result->data->task, result->data->inputSize, result->data->outputSize};
}

}  // namespace kelvora
