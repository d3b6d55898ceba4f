/*
 * Turns a named command with JSON arguments into one CommandOutcome, handed to a callback from the
 * event loop. call() first has refusal() check the arguments against the table in argumentsOf();
 * the helpers that read arguments rely on that check and do not repeat it. Listing, loading and
 * saving go through runInPool(), with saves first waiting in saves_, while the other commands run
 * inside call() and only their outcome is queued by deliverLater(). Each command body is wrapped
 * in guarded(), so failures reach the callback as text. The queue and its saving_ flag are touched
 * only on the bridge's own thread, so they need no lock.
 */
#include "src/command_bridge.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>
#include <new>
#include <optional>

#include "src/command_error.h"
#include "src/document_commands.h"
#include "src/document_kind.h"
#include "src/export_commands.h"

namespace kelvora {

namespace {

// Kind is a string that documentKindFromWire() accepts. TextOrNull still has to be present: null
// is a value, a missing member is an error.
enum class ArgType { Kind, Text, TextOrNull };

struct ArgSpec {
  const char* name;
  ArgType type;
};

// Null means an unknown command, an empty list a known one without arguments, so callers must not
// treat the two alike. The lists are static, which keeps the returned pointer valid.
const std::vector<ArgSpec>* argumentsOf(const QString& command) {
  static const std::vector<ArgSpec> none;
  static const std::vector<ArgSpec> list = {{"kind", ArgType::Kind}};
  static const std::vector<ArgSpec> save = {
      {"kind", ArgType::Kind}, {"id", ArgType::TextOrNull}, {"json", ArgType::Text}};
  static const std::vector<ArgSpec> loadOrDelete = {{"kind", ArgType::Kind}, {"id", ArgType::Text}};
  static const std::vector<ArgSpec> exportFile = {{"name", ArgType::Text}, {"content", ArgType::Text}};
  if (command == "doc_list") return &list;
  if (command == "doc_save") return &save;
  if (command == "doc_load" || command == "doc_delete") return &loadOrDelete;
  if (command == "export_file") return &exportFile;
  if (command == "data_location" || command == "open_data_folder") return &none;
  return nullptr;
}

QString quoted(const QString& text) { return QStringLiteral("« ") + text + QStringLiteral(" »"); }

// The bridge's refusal of the call, or nothing when the command may run.
std::optional<QString> refusal(const QString& command, Json& args) {
  const std::vector<ArgSpec>* specs = argumentsOf(command);
  if (!specs) return QStringLiteral("commande inconnue ") + quoted(command);
  // A null value counts as no arguments, so data_location accepts it, while doc_list goes on to
  // fail with "kind" missing.
  if (args.is_null()) args = Json::object();
  if (!args.is_object()) {
    return QStringLiteral("arguments invalides pour la commande ") + quoted(command) +
           QStringLiteral(" : un objet JSON est attendu");
  }
  // The first failing argument in table order is the one reported; members that the table does not
  // name are ignored. For doc_save with a valid kind and neither id nor json, the answer names
  // only id.
  for (const ArgSpec& spec : *specs) {
    const QString argName = QString::fromLatin1(spec.name);
    const auto it = args.find(spec.name);
    if (it == args.end()) {
      return QStringLiteral("argument ") + quoted(argName) + QStringLiteral(" manquant pour la commande ") +
             quoted(command);
    }
    QString expected;
    switch (spec.type) {
      case ArgType::Kind:
        // The string test must come first, because get_ref throws on a value of another type.
        if (!it->is_string() || !documentKindFromWire(it->get_ref<const std::string&>())) {
          expected = QStringLiteral("« project » ou « model » attendu");
        }
        break;
      case ArgType::Text:
        if (!it->is_string()) expected = QStringLiteral("texte attendu");
        break;
      case ArgType::TextOrNull:
        if (!it->is_string() && !it->is_null()) expected = QStringLiteral("texte ou null attendu");
        break;
    }
    if (!expected.isEmpty()) {
      return QStringLiteral("argument ") + quoted(argName) + QStringLiteral(" invalide pour la commande ") +
             quoted(command) + QStringLiteral(" : ") + expected;
    }
  }
  return std::nullopt;
}

// Runs one command body; every failure becomes the outcome's text, so that nothing thrown
// leaves the thread that ran it.
template <class Body>
CommandOutcome guarded(Body&& body) noexcept {
  // CommandError and bad_alloc derive from std::exception, so their handlers must stay above the
  // general one or their own messages would be lost.
  try {
    return {true, body(), {}};
  } catch (const CommandError& e) {
    return {false, nullptr, e.message()};
  } catch (const std::bad_alloc&) {
    return {false, nullptr, QStringLiteral("mémoire insuffisante pour cette opération")};
  } catch (const std::exception& e) {
    return {false, nullptr, QStringLiteral("erreur interne : ") + QString::fromLocal8Bit(e.what())};
  } catch (...) {
    return {false, nullptr, QStringLiteral("erreur interne")};
  }
}

// Call only after refusal() has accepted the arguments: the optional is dereferenced unchecked,
// and reading an absent member of a const JSON object is undefined.
DocumentKind kindArg(const Json& args) {
  return *documentKindFromWire(args["kind"].get_ref<const std::string&>());
}

QString textArg(const Json& args, const char* name) {
  return QString::fromStdString(args[name].get_ref<const std::string&>());
}

// Moves a (possibly very large) text argument out of the arguments.
std::string takeText(Json& args, const char* name) { return std::move(args[name].get_ref<std::string&>()); }

}  // namespace

CommandBridge::CommandBridge(QString dataFolder, QObject* parent)
    : QObject(parent), dataFolder_(std::move(dataFolder)) {}

const QStringList& CommandBridge::commandNames() {
  // A new command needs an entry here, another in argumentsOf() and a branch in call(); without
  // the branch it would fall into the last else and open the data folder.
  static const QStringList names = {"doc_list",    "doc_save",      "doc_load",        "doc_delete",
                                    "export_file", "data_location", "open_data_folder"};
  return names;
}

void CommandBridge::call(const QString& name, Json args, QObject* context,
                         std::function<void(CommandOutcome)> done) {
  // Done before the refusal, which already needs an object to deliver to.
  if (!context) context = this;
  if (const auto refused = refusal(name, args)) {
    deliverLater(context, std::move(done), {false, nullptr, *refused});
    return;
  }
  const QString folder = dataFolder_;

  if (name == "doc_list") {
    const DocumentKind kind = kindArg(args);
    // The outer lambda copies what it needs because it runs after call() has returned; the inner
    // one may capture by reference because guarded() runs it at once.
    runInPool([folder, kind] { return guarded([&] { return docList(folder, kind); }); }, context,
              std::move(done));
  } else if (name == "doc_load") {
    const DocumentKind kind = kindArg(args);
    const QString id = textArg(args, "id");
    runInPool([folder, kind, id] { return guarded([&] { return Json(docLoad(folder, kind, id)); }); },
              context, std::move(done));
  } else if (name == "doc_save") {
    const DocumentKind kind = kindArg(args);
    // A null id asks docSave() to choose one for a new document; a text names the document to
    // write.
    const std::optional<QString> id =
        args["id"].is_null() ? std::nullopt : std::optional(textArg(args, "id"));
    // The text is moved into the closure, which keeps it alive for the string_view that docSave()
    // takes.
    Work work = [folder, kind, id, json = takeText(args, "json")] {
      return guarded([&] { return Json(docSave(folder, kind, id, json).toStdString()); });
    };
    saves_.push_back({std::move(work), QPointer<QObject>(context), std::move(done)});
    startNextSave();
  } else if (name == "doc_delete") {
    // The deletion happens here, before call() returns; only the news of it waits for the event
    // loop.
    deliverLater(context, std::move(done), guarded([&] {
                   docDelete(folder, kindArg(args), textArg(args, "id"));
                   return Json(nullptr);
                 }));
  } else if (name == "export_file") {
    deliverLater(context, std::move(done), guarded([&] {
                   const std::string content = takeText(args, "content");
                   return Json(exportFile(folder, textArg(args, "name"), content).toStdString());
                 }));
  } else if (name == "data_location") {
    deliverLater(context, std::move(done), guarded([&] { return Json(dataLocation(folder).toStdString()); }));
  } else {  // open_data_folder
    deliverLater(context, std::move(done), guarded([&] {
                   openDataFolder(folder);
                   return Json(nullptr);
                 }));
  }
}

void CommandBridge::deliverLater(QObject* context, std::function<void(CommandOutcome)> done,
                                 CommandOutcome outcome) {
  // Queued even on the GUI thread, so that every caller sees the same order of events; a
  // destroyed context drops the call with its pending events.
  QMetaObject::invokeMethod(
      context, [done = std::move(done), outcome = std::move(outcome)] { done(outcome); },
      Qt::QueuedConnection);
}

void CommandBridge::runInPool(Work work, QObject* context, std::function<void(CommandOutcome)> done) {
  // A watcher owned by the context: its "finished" always arrives as an event, even for work
  // that is already over, and it dies with the context, taking the answer with it.
  auto* watcher = new QFutureWatcher<CommandOutcome>(context);
  // Connected before setFuture(), so that work finishing at once cannot signal before anyone
  // listens. Destroying the watcher does not cancel the work, which still runs to its end.
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
    CommandOutcome outcome = watcher->future().takeResult();
    // Deferred because this code runs inside the watcher's own signal.
    watcher->deleteLater();
    done(std::move(outcome));
  });
  watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void CommandBridge::startNextSave() {
  // Called both when a save is added and when one ends; whichever call finds the queue idle and
  // not empty starts the next save.
  if (saving_ || saves_.empty()) return;
  PendingSave next = std::move(saves_.front());
  saves_.pop_front();
  saving_ = true;
  // The bridge owns the watcher, so the queue moves on even when the caller's context has
  // gone; the caller hears of the outcome only while its context lives.
  runInPool(std::move(next.work), this,
            [this, context = next.context, done = std::move(next.done)](CommandOutcome outcome) {
              // With saves A and B waiting, A's end clears the flag, B starts and sets it again,
              // and only then is A's callback run. A save requested by that callback therefore
              // lines up behind B.
              saving_ = false;
              startNextSave();
              if (context) done(std::move(outcome));
            });
}

}  // namespace kelvora
