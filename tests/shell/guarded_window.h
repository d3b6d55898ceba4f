// The window with a project that has data and unsaved changes, which the shell's tests share.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "interface/data/dataset_record.h"
#include "interface/documents/document_store.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "src/command_bridge.h"

namespace kelvora {

inline std::shared_ptr<const DatasetRecord> sampleDataset() {
  return std::make_shared<DatasetRecord>(
      makeDatasetRecord(QStringLiteral("a,b\n1,2\n"), QStringLiteral("t.csv"), QStringLiteral("csv")));
}

// A window with a project that has a dataset and unsaved changes, saving through the real
// store into a temporary data folder. A data folder that cannot be created makes saves fail.
struct GuardedWindow {
  QTemporaryDir dir;
  Workspace workspace;
  UiState ui;
  int saves = 0;  // save outcomes shown, success or failure
  std::unique_ptr<CommandBridge> bridge;
  std::unique_ptr<DocumentStore> store;
  std::unique_ptr<ProjectActions> actions;
  std::unique_ptr<MainWindow> window;

  GuardedWindow() {
    QObject::connect(&ui, &UiState::toastsChanged, &ui, [this] {
      for (const Toast& t : ui.toasts()) {
        if (t.id <= lastToast_) continue;
        lastToast_ = t.id;
        if (t.text.startsWith(QStringLiteral("Enregistrement impossible")) ||
            t.text.endsWith(QStringLiteral(" enregistré.")))
          ++saves;
      }
    });
    useDataFolder(dir.filePath(QStringLiteral("donnees")));
    window->installCloseGuard();
    window->show();
    workspace.dataset = sampleDataset();
    workspace.markDirty();
  }

  void failSaves() {
    // A plain file where the data folder should be: its folders cannot be created.
    QFile blocker(dir.filePath(QStringLiteral("bloque")));
    EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
    bridge = std::make_unique<CommandBridge>(blocker.fileName() + QStringLiteral("/donnees"));
    store = std::make_unique<DocumentStore>(*bridge);
    actions = std::make_unique<ProjectActions>(workspace, ui, *store, nullptr);
    // The window keeps a reference to the actions: build it again on the new ones.
    window.reset();
    window = std::make_unique<MainWindow>(workspace, ui, *actions);
    window->installCloseGuard();
    window->show();
  }

 private:
  void useDataFolder(const QString& folder) {
    bridge = std::make_unique<CommandBridge>(folder);
    store = std::make_unique<DocumentStore>(*bridge);
    actions = std::make_unique<ProjectActions>(workspace, ui, *store, nullptr);
    window = std::make_unique<MainWindow>(workspace, ui, *actions);
  }
  int lastToast_ = 0;
};

}  // namespace kelvora
