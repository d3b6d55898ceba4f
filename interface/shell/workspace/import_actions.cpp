#include "interface/shell/workspace/import_actions.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

#include "interface/data/import_limits.h"
#include "interface/data/utf8_decoder.h"
#include "interface/encoding/encoding_proposal.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_actions.h"
#include "interface/shell/workspace/workspace_writer.h"

namespace kelvora {

namespace {

constexpr int kErrorToastMs = 9000;

// What the worker thread brings back: never an exception, which must not cross threads.
struct ImportOutcome {
  bool readFailed = false;
  QString error;
  std::optional<ImportedDataset> imported;
};

ImportOutcome readAndImport(const QString& path, const QString& fileName) {
  ImportOutcome outcome;
  DataText text;
  QString fingerprint;  // taken while the file is read
  const auto outOfMemory = [&] {
    return QStringLiteral("Mémoire insuffisante pour importer « %1 ».").arg(fileName);
  };
  try {
    text = readTextFile(path, &fingerprint);
  } catch (const std::bad_alloc&) {
    outcome.readFailed = true;
    outcome.error = outOfMemory();
    return outcome;
  } catch (const std::exception& e) {
    outcome.readFailed = true;
    outcome.error = errorText(e);
    return outcome;
  }
  try {
    outcome.imported = importDataset(text, fileName, fingerprint);
  } catch (const std::bad_alloc&) {
    outcome.error = outOfMemory();
  } catch (const std::exception& e) {
    outcome.error = errorText(e);
  }
  return outcome;
}

// The file name without its last extension (the final dot and what follows it).
QString projectNameOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? fileName : fileName.left(dot);
}

}  // namespace

void installDataset(Workspace& workspace, ImportedDataset imported, bool keepEncoding) {
  const WorkspaceWriter members(workspace);
  members.importError().clear();
  members.dataset() = std::make_shared<const DatasetRecord>(std::move(imported.dataset));
  members.table() = std::make_shared<const Table>(std::move(imported.table));
  members.profiles() = std::make_shared<const std::vector<ColumnProfile>>(std::move(imported.profiles));
  // The encoding result no longer matches its data.
  members.encode().result.reset();
  members.encode().signature.clear();
  WorkspaceChanges changes =
      WorkspaceChange::Dataset | WorkspaceChange::ImportError | WorkspaceChange::Encode;
  if (!keepEncoding) {
    // A first plan for the new table, and a network to be rebuilt for its shape.
    members.encoding() = proposeEncoding(*workspace.table(), *workspace.profiles());
    members.model().reset();
    changes |= WorkspaceChange::Encoding | WorkspaceChange::Model;
  }
  workspace.markDirty();
  workspace.notify(changes);
}

void loadDataset(Workspace& workspace, const DataText& text, const QString& fileName, bool keepEncoding) {
  writable(workspace).importError().clear();
  ImportedDataset imported;
  try {
    imported = importDataset(text, fileName);
  } catch (const std::exception& e) {
    writable(workspace).importError() = errorText(e);
    workspace.notify(WorkspaceChange::ImportError);
    throw;
  }
  installDataset(workspace, std::move(imported), keepEncoding);
}

void importFile(Workspace& workspace, UiState& ui, const QString& path, std::function<void(bool)> finished) {
  auto finish = [finished](bool ok) {
    if (finished) finished(ok);
  };
  const QFileInfo info(path);
  const QString fileName = info.fileName();

  // 1. The size, before anything is read.
  if (info.size() > kImportLimits.bytes) {
    writable(workspace).importError() =
        QStringLiteral("« %1 » fait %2 Mo : la limite est 50 Mo.")
            .arg(fileName, QString::number(double(info.size()) / 1048576.0, 'f', 1));
    workspace.notify(WorkspaceChange::ImportError);
    ui.showToast(workspace.importError(), ToastKind::error);
    finish(false);
    return;
  }

  // A newer import replaces one still running: its result is never installed.
  using Watcher = QFutureWatcher<ImportOutcome>;
  if (auto* previous = qobject_cast<QFutureWatcherBase*>(workspace.runningImport().data())) {
    previous->disconnect();
    QObject::connect(previous, &QFutureWatcherBase::finished, previous, &QObject::deleteLater);
  }
  auto* watcher = new Watcher(&workspace);
  writable(workspace).runningImport() = watcher;
  QPointer<UiState> uiGuard(&ui);
  QObject::connect(
      watcher, &QFutureWatcherBase::finished, &workspace, [watcher, &workspace, uiGuard, fileName, finish] {
        watcher->deleteLater();
        writable(workspace).runningImport() = nullptr;
        ImportOutcome outcome = watcher->result();
        if (!uiGuard) return;
        UiState& ui = *uiGuard;
        // 2. A file that cannot be read leaves the workspace as it was.
        if (outcome.readFailed) {
          ui.showToast(outcome.error, ToastKind::error, kErrorToastMs);
          finish(false);
          return;
        }
        // 5. loadDataset, whose parsing already ran on the worker. A file that cannot be
        // parsed leaves the workspace as it was too, with the unsaved project it holds: only
        // the import error is shown, as for a file too large.
        if (!outcome.imported) {
          writable(workspace).importError() = outcome.error;
          workspace.notify(WorkspaceChange::ImportError);
          ui.showToast(outcome.error, ToastKind::error, kErrorToastMs);
          finish(false);
          return;
        }
        // 3-4. A new project named after the file; the current view stays.
        resetWorkspace(workspace, ui, false);
        workspace.setProjectName(projectNameOf(fileName));
        const qsizetype rows = outcome.imported->table.rowCount();
        const qsizetype columns = outcome.imported->table.columnCount();
        installDataset(workspace, std::move(*outcome.imported));
        // 6. Done: say so and show the data.
        ui.showToast(
            QStringLiteral("« %1 » importé : %2 lignes, %3 colonnes.").arg(fileName).arg(rows).arg(columns),
            ToastKind::ok);
        ui.setView(ViewId::donnees);
        finish(true);
      });
  // The worker gets its own copies of the path and name; the text never leaves it until done.
  watcher->setFuture(QtConcurrent::run(readAndImport, path, fileName));
}

}  // namespace kelvora
