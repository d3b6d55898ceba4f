// The transform editor's tests: "Tests : entrée → sortie attendue" with its two ways of adding
// one, and a table of the tests (value, row and expected output as JSON fields, what the last
// run obtained, a button to remove the test). It holds no transform: the editor gives the
// tests and the results, and applies what the learner does here.
#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <array>
#include <vector>

#include "interface/encoding/custom_transform.h"
#include "interface/encoding/sandbox_types.h"

class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvora {

class TransformTestsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TransformTestsPanel(QWidget* parent = nullptr);

  // Redraws the rows when the tests are others (returns true, with these results), else only
  // the texts that changed, so that a field being typed in keeps its cursor.
  bool showTests(const std::vector<TransformTest>& tests, const QHash<QString, TransformTestResult>& results);
  // Redraws the "Obtenu" column from these results (by test id; a test without one was not run).
  void showResults(const QHash<QString, TransformTestResult>& results);
  // "Test vide" and "Depuis la ligne 1".
  void setAddingEnabled(bool empty, bool fromFirstRow);

 signals:
  void emptyTestRequested();
  void firstRowTestRequested();
  void removeRequested(const QString& testId);
  // One field of a test typed in: 0 the value, 1 the row, 2 the expected output.
  void testEdited(const QString& testId, int field, const QString& text);

 private:
  void addTestRow(const TransformTest& test, int row);
  QWidget* makeObtainedCell(const TransformTestResult* result);

  QPushButton* emptyTestButton_ = nullptr;
  QPushButton* rowTestButton_ = nullptr;
  QLabel* noTestsLabel_ = nullptr;
  QFrame* testsCard_ = nullptr;
  QGridLayout* testsGrid_ = nullptr;
  QStringList shownTestIds_;
  QHash<QString, std::array<QLineEdit*, 3>> testEdits_;
  QHash<QString, QWidget*> obtainedCells_;
};

}  // namespace kelvora
