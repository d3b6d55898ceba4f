// A stand-in for the workspace's encoding members in the view tests: the plan, the
// transforms and the last result, with the staleness rule (a signature of the plan and the
// transforms' id, version and code) and an asynchronous apply through the real builder.
#pragma once

#include <QFutureWatcher>

#include "interface/encoding/encoding_builder.h"
#include "interface/encoding/views/encoding_view.h"
#include "interface/shell/workspace.h"

namespace kelvora {

struct TestEncodingStore {
  EncodingSpec plan;
  std::vector<CustomTransform> transforms;
  std::optional<EncodeResult> result;
  QString signature;
  bool busy = false;
  QString error;

  QString currentSignature() const {
    Json t = Json::array();
    for (const CustomTransform& x : transforms)
      t.push_back(Json::array({x.id.toStdString(), x.version, x.code.toStdString()}));
    return QString::fromStdString(writeJson(Json{{"e", encodingSpecToJson(plan)}, {"t", t}}));
  }
  bool stale() const { return result && signature != currentSignature(); }

  EncodingAccess access(Workspace& workspace, SandboxClient& sandbox) {
    EncodingAccess a;
    a.plan = [this]() -> EncodingSpec& { return plan; };
    a.transforms = [this]() -> std::vector<CustomTransform>& { return transforms; };
    a.result = [this]() -> const EncodeResult* { return result ? &*result : nullptr; };
    a.busy = [this] { return busy; };
    a.error = [this] { return error; };
    a.stale = [this] { return stale(); };
    a.currentData = [this]() -> const EncodedData* {
      return result && result->data && !stale() ? &*result->data : nullptr;
    };
    a.apply = [this, &workspace, &sandbox] {
      busy = true;
      error.clear();
      const QString taken = currentSignature();
      workspace.notify(WorkspaceChange::Encode);
      auto* watcher = new QFutureWatcher<EncodeResult>(&workspace);
      QObject::connect(watcher, &QFutureWatcherBase::finished, &workspace, [this, watcher, taken, &workspace] {
        watcher->deleteLater();
        try {
          result = watcher->future().result();
          signature = taken;
        } catch (...) {
          result.reset();
          error = QStringLiteral("échec");
        }
        busy = false;
        workspace.notify(WorkspaceChange::Encode);
      });
      watcher->setFuture(buildEncoding(*workspace.table, plan, workspace.split, transforms, &sandbox));
    };
    a.cancel = [&sandbox] { sandbox.cancel(QStringLiteral("Encodage interrompu par l’utilisateur.")); };
    return a;
  }
};

}  // namespace kelvora
