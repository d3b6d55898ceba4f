// The first screen, where a project begins: an introduction to the laboratory, the guided
// examples by kind, the library of example files, the learner's own data and the saved
// projects. Its own state (the library panel's opening, the deletion awaiting confirmation)
// lasts as long as the program.
#pragma once

#include <QFuture>
#include <QList>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QGridLayout;

namespace kelvora {

class ExampleCard;
class LibraryPanel;
class OwnDataPanel;
class ProjectActions;
class SavedProjectsPanel;
class UiState;
class Workspace;

class HomeView : public QWidget {
  Q_OBJECT

 public:
  // Examples and library files are loaded through the workspace's actions; saved projects are
  // opened and deleted through `projects`.
  HomeView(Workspace& workspace, UiState& ui, ProjectActions& projects, QWidget* parent = nullptr);

  // Everything that replaces the open project (an example, a library file, an empty project, a
  // saved project) goes through the guard, which may first ask about unsaved work; without one
  // it happens at once.
  // `opening` names what replaces the project (an example, a file, a saved project), empty for
  // an empty project: the question about unsaved work is worded after it.
  using ReplaceGuard = std::function<void(const QString& opening, std::function<void()> replace)>;
  void setReplaceGuard(ReplaceGuard guard) { guard_ = std::move(guard); }

  OwnDataPanel* ownData() const { return ownData_; }
  SavedProjectsPanel* savedProjects() const { return saved_; }
  LibraryPanel* library() const { return library_; }

  // The DVF file at `path` prepared into the data folder as the Annecy example's file, off the
  // window's thread: the card (the Annecy one when none is given) then starts the example, and
  // a toast says how many sales were kept; a file of another layout is refused in a toast that
  // names what it lacks. The future gives the toast's text ("!" first for a refusal).
  QFuture<QString> prepareDvfFile(const QString& path, ExampleCard* card = nullptr);

 signals:
  // A data file or a project file to bring in: the window decides whether the open project may
  // be replaced first.
  void importRequested(const QString& path);
  void projectFileRequested(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildIntro();
  QWidget* buildExamples();
  // "Choisir le fichier DVF…": asks for the file, then prepareDvfFile.
  void chooseDvfFile(ExampleCard* card);
  void placeCards(int columns);
  void refresh();

  ReplaceGuard guard_ = [](const QString&, std::function<void()> replace) { replace(); };
  Workspace& workspace_;
  UiState& ui_;
  ProjectActions& projects_;
  LibraryPanel* library_ = nullptr;
  ExampleCard* dvfCard_ = nullptr;  // the Annecy card
  OwnDataPanel* ownData_ = nullptr;
  SavedProjectsPanel* saved_ = nullptr;
  // Each section's grid with its cards: every section has as many columns as the page holds.
  struct CardGrid {
    QGridLayout* grid;
    QList<ExampleCard*> cards;
  };
  QList<CardGrid> grids_;
  int columns_ = 0;
  QBoxLayout* panels_ = nullptr;
  quint64 shownDocuments_ = ~quint64(0);
};

}  // namespace kelvora
