// The interface's single access to the saved documents and the data folder. Every operation is
// asynchronous: it calls the backend through the command bridge and answers later, on the GUI
// thread, with its value or the command's French error text (no answer when `context` is
// destroyed first). The program always runs with its backend, so the store is the desktop one.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "src/command_bridge.h"
#include "src/document_kind.h"

namespace kelvora {

// One saved document as the listing shows it.
struct DocumentEntry {
  QString id;
  QString name;
  qint64 bytes = 0;
  std::optional<QString> savedAt;
  qint64 modifiedMs = 0;
  std::optional<QString> task;
  std::optional<QString> guide;
  std::optional<qint64> runs;
};

// A value, or the error text when there is none.
template <class T>
struct StoreReply {
  std::optional<T> value;
  QString error;
  bool ok() const { return value.has_value(); }
};

struct Nothing {};

class DocumentStore {
 public:
  explicit DocumentStore(CommandBridge& bridge);

  // Always "desktop" (the interface compares it with "navigateur").
  QString kind() const;

  // The kind's documents, most recently written first.
  void list(DocumentKind kind, QObject* context, std::function<void(StoreReply<QList<DocumentEntry>>)> done);
  // Saves under `id`, or under a new id made from the document's name when none; yields the id.
  void save(DocumentKind kind, std::optional<QString> id, const QString& json, QObject* context,
            std::function<void(StoreReply<QString>)> done);
  // The same with a UTF-8 text, moved in: a large document is never converted on this thread.
  void saveUtf8(DocumentKind kind, std::optional<QString> id, std::string json, QObject* context,
                std::function<void(StoreReply<QString>)> done);
  // The document's text.
  void load(DocumentKind kind, const QString& id, QObject* context,
            std::function<void(StoreReply<QString>)> done);
  // The same as the UTF-8 bytes read: a large document is never converted on this thread.
  void loadUtf8(DocumentKind kind, const QString& id, QObject* context,
                std::function<void(StoreReply<std::string>)> done);
  void remove(DocumentKind kind, const QString& id, QObject* context,
              std::function<void(StoreReply<Nothing>)> done);
  // Writes the content into the data folder's exports; yields the written file's path.
  void exportFile(const QString& name, const QString& content, QObject* context,
                  std::function<void(StoreReply<QString>)> done);
  void exportFileUtf8(const QString& name, std::string content, QObject* context,
                      std::function<void(StoreReply<QString>)> done);
  // The same with bytes (an image): they reach the file as they are.
  void exportFileBytes(const QString& name, const QByteArray& bytes, QObject* context,
                       std::function<void(StoreReply<QString>)> done);
  // The data folder's path for display.
  void dataLocation(QObject* context, std::function<void(StoreReply<QString>)> done);
  // Shows the data folder in the system's file manager.
  void openDataFolder(QObject* context, std::function<void(StoreReply<Nothing>)> done);

  // A listing entry from its JSON form; none when the members are not what doc_list gives.
  static std::optional<DocumentEntry> entryFromJson(const Json& entry);

 private:
  CommandBridge& bridge_;
};

}  // namespace kelvora
