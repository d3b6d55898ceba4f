// "Projets enregistrés" on the home view: the project documents of the data folder in the
// store's order, each opened by a click, deleted after a second click on "Supprimer"; and the
// opening of a project file from anywhere.
#pragma once

#include <QFrame>
#include <QList>
#include <functional>
#include <optional>

#include "interface/documents/document_store.h"

class QVBoxLayout;

namespace kelvora {

// The second line of a saved project: "{date} · {runs} expérience(s) · {size} Ko", the date
// being savedAt (or else the file's modification time) as a French medium date with a short
// time, in local time.
QString projectLineDetails(const DocumentEntry& entry);

class SavedProjectsPanel : public QFrame {
  Q_OBJECT

 public:
  explicit SavedProjectsPanel(QWidget* parent = nullptr);

  // Shows these entries (the workspace's documents) again; a confirmation awaiting for an
  // entry that is gone is forgotten.
  void setDocuments(const QList<DocumentEntry>& documents);
  // The id whose deletion awaits confirmation.
  const std::optional<QString>& pendingDeletion() const { return pending_; }
  // Replaces the file chooser, which returns the chosen path or nothing (tests).
  void setFileChooser(std::function<QString(QWidget*)> chooser);

 signals:
  void openRequested(const QString& id);
  void deleteRequested(const QString& id);
  void projectFileRequested(const QString& path);

 private:
  void rebuild();
  QWidget* buildLine(const DocumentEntry& entry);

  std::function<QString(QWidget*)> chooser_;
  QList<DocumentEntry> documents_;
  std::optional<QString> pending_;
  QVBoxLayout* lines_ = nullptr;
};

}  // namespace kelvora
