// The interface's only way into the backend: a command is called by name with one JSON object
// of named arguments, and answers with its JSON result or one French error text.
//
// The bridge checks the arguments before anything runs: an unknown command, a missing argument
// or one of the wrong type is refused with the bridge's own message. doc_list, doc_save and
// doc_load run on the global thread pool and may overlap (saves are taken one at a time, see
// call()); doc_delete, export_file, data_location and open_data_folder run on the GUI thread.
// Whatever the command, `done` is called later from the event loop, never inside call().
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

#include "src/command_json.h"

namespace kelvora {

struct CommandOutcome {
  bool ok = false;
  Json result;    // the command's result when ok (null for the commands that return nothing)
  QString error;  // the French text when not ok
};

class CommandBridge : public QObject {
  Q_OBJECT

 public:
  // `dataFolder` is the data folder chosen at start; it never changes afterwards.
  explicit CommandBridge(QString dataFolder, QObject* parent = nullptr);

  const QString& dataFolder() const { return dataFolder_; }

  // The seven commands: doc_list, doc_save, doc_load, doc_delete, export_file, data_location,
  // open_data_folder.
  static const QStringList& commandNames();

  // Runs the command and calls `done` with its outcome on the GUI thread, in `context`'s event
  // loop; no call when `context` is destroyed first (a null context means the bridge itself).
  // Arguments are taken by value so that a large document text can be moved in. Saves run one
  // after another, in the order they were asked: two saves never share the temporary file of
  // one document, and two new documents of the same name never get the same id.
  void call(const QString& name, Json args, QObject* context, std::function<void(CommandOutcome)> done);

 private:
  using Work = std::function<CommandOutcome()>;
  struct PendingSave {
    Work work;
    QPointer<QObject> context;
    std::function<void(CommandOutcome)> done;
  };

  void deliverLater(QObject* context, std::function<void(CommandOutcome)> done, CommandOutcome outcome);
  void runInPool(Work work, QObject* context, std::function<void(CommandOutcome)> done);
  void startNextSave();

  const QString dataFolder_;
  std::deque<PendingSave> saves_;
  bool saving_ = false;
};

}  // namespace kelvora
