/*
 * Turns each store operation into a named bridge command with JSON arguments, then checks the
 * shape of the reply before passing a typed StoreReply to the caller's callback. A failed command
 * keeps its own error text, while a success whose result has the wrong JSON type becomes a general
 * error. The QString forms of saving and exporting convert their text and delegate to the UTF-8
 * forms. The callbacks capture only the caller's function and not the store, so operations share
 * no state here and the store itself imposes no order on them.
 */
#include "interface/documents/document_store.h"

namespace kelvora {

namespace {

const QString unexpectedReply = QStringLiteral("réponse inattendue du programme");

// T appears only in the return type, so callers have to name it. The empty value is what makes
// ok() false.
template <class T>
StoreReply<T> failure(QString error) {
  return {std::nullopt, std::move(error)};
}

// A text result; the error of the outcome, or an unexpected-reply error for another result.
StoreReply<QString> textReply(const CommandOutcome& outcome) {
  if (!outcome.ok) return failure<QString>(outcome.error);
  if (!outcome.result.is_string()) return failure<QString>(unexpectedReply);
  return {QString::fromStdString(outcome.result.get_ref<const std::string&>()), {}};
}

// The result is ignored, since success is the whole answer; the Nothing value is there so that
// ok() is true.
StoreReply<Nothing> nothingReply(const CommandOutcome& outcome) {
  if (!outcome.ok) return failure<Nothing>(outcome.error);
  return {Nothing{}, {}};
}

// The two levels carry different answers: an empty outer optional means a wrong type, an empty
// inner one means that the value is legitimately missing. Null gives a present but empty text,
// "abc" gives the text, and 5 gives none.
std::optional<std::optional<QString>> optionalText(const Json& value) {
  // The inner type is spelled out because returning nullopt here would mean a wrong type, and
  // entryFromJson would refuse the entry.
  if (value.is_null()) return std::optional<QString>();
  if (value.is_string())
    return std::optional<QString>(QString::fromStdString(value.get_ref<const std::string&>()));
  return std::nullopt;
}

}  // namespace

// Only a reference is kept, so the bridge must outlive the store.
DocumentStore::DocumentStore(CommandBridge& bridge) : bridge_(bridge) {}

QString DocumentStore::kind() const { return QStringLiteral("desktop"); }

// All or nothing: one member of the wrong type refuses the entry. The id, name, size and
// modification time are required, while savedAt, task, guide and runs may be null or missing.
std::optional<DocumentEntry> DocumentStore::entryFromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  // The explicit return type keeps this a reference into `json`. A missing member gives a static
  // null, which outlives the lambda call and fails the type tests of the required members.
  const auto member = [&](const char* name) -> const Json& {
    static const Json absent;
    const auto it = json.find(name);
    return it == json.end() ? absent : *it;
  };
  const Json& id = member("id");
  const Json& name = member("name");
  const Json& bytes = member("bytes");
  const Json& modifiedMs = member("modifiedMs");
  const Json& runs = member("runs");
  const auto savedAt = optionalText(member("savedAt"));
  const auto task = optionalText(member("task"));
  const auto guide = optionalText(member("guide"));
  // The numbers must be JSON integers: 12 passes but 12.0 is refused. These tests also protect the
  // reads below, as get_ref throws on another type and the three optionals are dereferenced
  // without a further check.
  if (!id.is_string() || !name.is_string() || !bytes.is_number_integer() || !modifiedMs.is_number_integer() ||
      !(runs.is_null() || runs.is_number_integer()) || !savedAt || !task || !guide) {
    return std::nullopt;
  }
  DocumentEntry entry;
  entry.id = QString::fromStdString(id.get_ref<const std::string&>());
  entry.name = QString::fromStdString(name.get_ref<const std::string&>());
  entry.bytes = bytes.get<qint64>();
  entry.savedAt = *savedAt;
  entry.modifiedMs = modifiedMs.get<qint64>();
  entry.task = *task;
  entry.guide = *guide;
  // A null leaves `runs` empty, which stays distinct from a count of 0.
  if (!runs.is_null()) entry.runs = runs.get<qint64>();
  return entry;
}

void DocumentStore::list(DocumentKind kind, QObject* context,
                         std::function<void(StoreReply<QList<DocumentEntry>>)> done) {
  Json args = {{"kind", wireName(kind).toStdString()}};
  bridge_.call("doc_list", std::move(args), context, [done = std::move(done)](CommandOutcome outcome) {
    if (!outcome.ok) return done(failure<QList<DocumentEntry>>(outcome.error));
    if (!outcome.result.is_array()) return done(failure<QList<DocumentEntry>>(unexpectedReply));
    QList<DocumentEntry> entries;
    entries.reserve(qsizetype(outcome.result.size()));
    for (const Json& item : outcome.result) {
      auto entry = entryFromJson(item);
      // One bad entry fails the whole listing, so the caller does not get a partial list that
      // looks complete. Returning here also keeps `done` to a single call.
      if (!entry) return done(failure<QList<DocumentEntry>>(unexpectedReply));
      entries.push_back(std::move(*entry));
    }
    done({std::move(entries), {}});
  });
}

// The conversion to UTF-8 runs on the calling thread before the command starts, a cost that grows
// with the document.
void DocumentStore::save(DocumentKind kind, std::optional<QString> id, const QString& json, QObject* context,
                         std::function<void(StoreReply<QString>)> done) {
  saveUtf8(kind, std::move(id), json.toStdString(), context, std::move(done));
}

void DocumentStore::saveUtf8(DocumentKind kind, std::optional<QString> id, std::string json, QObject* context,
                             std::function<void(StoreReply<QString>)> done) {
  Json args = Json::object();
  args["kind"] = wireName(kind).toStdString();
  // A missing id is sent as an explicit null, so the command receives the member in both cases.
  args["id"] = id ? Json(id->toStdString()) : Json(nullptr);
  // Moving hands the string's buffer to the JSON value, which avoids a second copy of a large
  // document.
  args["json"] = std::move(json);
  bridge_.call("doc_save", std::move(args), context,
               [done = std::move(done)](CommandOutcome outcome) { done(textReply(outcome)); });
}

void DocumentStore::load(DocumentKind kind, const QString& id, QObject* context,
                         std::function<void(StoreReply<QString>)> done) {
  Json args = {{"kind", wireName(kind).toStdString()}, {"id", id.toStdString()}};
  bridge_.call("doc_load", std::move(args), context,
               [done = std::move(done)](CommandOutcome outcome) { done(textReply(outcome)); });
}

// Does not go through textReply, which would convert the text to UTF-16.
void DocumentStore::loadUtf8(DocumentKind kind, const QString& id, QObject* context,
                             std::function<void(StoreReply<std::string>)> done) {
  Json args = {{"kind", wireName(kind).toStdString()}, {"id", id.toStdString()}};
  bridge_.call("doc_load", std::move(args), context, [done = std::move(done)](CommandOutcome outcome) {
    if (!outcome.ok) return done(failure<std::string>(outcome.error));
    if (!outcome.result.is_string()) return done(failure<std::string>(unexpectedReply));
    // The outcome is taken by value, so its string can be moved out through a non-const reference;
    // the outcome must not be read afterwards.
    done({std::move(outcome.result.get_ref<std::string&>()), {}});
  });
}

void DocumentStore::remove(DocumentKind kind, const QString& id, QObject* context,
                           std::function<void(StoreReply<Nothing>)> done) {
  Json args = {{"kind", wireName(kind).toStdString()}, {"id", id.toStdString()}};
  bridge_.call("doc_delete", std::move(args), context,
               [done = std::move(done)](CommandOutcome outcome) { done(nothingReply(outcome)); });
}

void DocumentStore::exportFile(const QString& name, const QString& content, QObject* context,
                               std::function<void(StoreReply<QString>)> done) {
  exportFileUtf8(name, content.toStdString(), context, std::move(done));
}

void DocumentStore::exportFileUtf8(const QString& name, std::string content, QObject* context,
                                   std::function<void(StoreReply<QString>)> done) {
  Json args = Json::object();
  args["name"] = name.toStdString();
  args["content"] = std::move(content);
  bridge_.call("export_file", std::move(args), context,
               [done = std::move(done)](CommandOutcome outcome) { done(textReply(outcome)); });
}

// The size is passed explicitly because an image can contain zero bytes, and a string built from
// the pointer alone would stop at the first one. The resulting JSON string may not be valid UTF-8,
// so these arguments must not go through nlohmann's dump with its default settings, which throws
// on such text.
void DocumentStore::exportFileBytes(const QString& name, const QByteArray& bytes, QObject* context,
                                    std::function<void(StoreReply<QString>)> done) {
  // The bridge hands the content to the file as bytes; nothing reads it as text on the way.
  exportFileUtf8(name, std::string(bytes.constData(), size_t(bytes.size())), context, std::move(done));
}

// The command takes no arguments and is given an empty object, not null.
void DocumentStore::dataLocation(QObject* context, std::function<void(StoreReply<QString>)> done) {
  bridge_.call("data_location", Json::object(), context,
               [done = std::move(done)](CommandOutcome outcome) { done(textReply(outcome)); });
}

void DocumentStore::openDataFolder(QObject* context, std::function<void(StoreReply<Nothing>)> done) {
  bridge_.call("open_data_folder", Json::object(), context,
               [done = std::move(done)](CommandOutcome outcome) { done(nothingReply(outcome)); });
}

}  // namespace kelvora
