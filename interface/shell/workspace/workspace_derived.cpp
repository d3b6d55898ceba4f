#include "interface/shell/workspace/workspace_derived.h"

#include "interface/guide/example_catalogue.h"
#include "interface/shell/core/json_text.h"
#include "interface/shell/workspace/model_actions.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

const ExampleEntry* currentGuide(const Workspace& workspace) { return findExample(workspace.project.guide); }

bool stageDone(const Workspace& workspace, ViewId view) {
  if (view == ViewId::donnees) return workspace.table != nullptr;
  if (view == ViewId::encodage) return currentEncodedData(workspace) != nullptr;
  if (view == ViewId::architecture) return architectureValid(workspace);
  if (view == ViewId::entrainement)
    return (workspace.currentSnapshot && workspace.currentSnapshot->samplesSeen >= 1) ||
           workspace.engine.loadedRun.has_value();
  if (view == ViewId::evaluation) return workspace.evaluations.test != nullptr;
  return false;
}

QString encodingSignature(const Workspace& workspace) {
  Json key = Json::object();
  key["d"] = workspace.dataset ? workspace.dataset->sha256.toStdString() : std::string();
  key["e"] = encodingSpecToJson(workspace.encoding);
  key["s"] = splitSettingsToJson(workspace.split);
  Json transforms = Json::array();
  for (const CustomTransform& t : workspace.transforms)
    transforms.push_back(Json::array({t.id.toStdString(), t.version, t.code.toStdString()}));
  key["t"] = std::move(transforms);
  return writeJsonText(key);
}

bool encodingStale(const Workspace& workspace) {
  return workspace.encode.result && workspace.encode.signature != encodingSignature(workspace);
}

std::shared_ptr<const EncodedData> currentEncodedData(const Workspace& workspace) {
  const auto& result = workspace.encode.result;
  if (!result || !result->data || encodingStale(workspace)) return nullptr;
  return std::shared_ptr<const EncodedData>(result, &*result->data);
}

std::optional<DataShape> dataShape(const Workspace& workspace) {
  const auto& result = workspace.encode.result;
  if (!result || !result->data) return std::nullopt;
  return DataShape{result->data->task, result->data->inputSize, result->data->outputSize};
}

}  // namespace kelvora
