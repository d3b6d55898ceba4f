// The text reader: one row per non-blank line; when every line holds a tab, the part before
// the first tab is a label.
#include "interface/data/data_readers.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/text.h"

namespace kelvora::readers {

namespace {

// Calls fn(line) for each non-blank line, split at LF or CR LF.
template <typename Fn>
void forEachLine(QStringView text, Fn&& fn) {
  for (qsizetype pos = 0; pos < text.size();) {
    qsizetype end = text.indexOf(u'\n', pos);
    if (end < 0) end = text.size();
    qsizetype length = end - pos;
    if (length > 0 && text[end - 1] == u'\r') --length;
    const QStringView line = text.mid(pos, length);
    if (!trimmedView(line).isEmpty()) fn(line);
    pos = end + 1;
  }
}

}  // namespace

Table readText(const QString& text, qsizetype start, const QString& fileName) {
  const QStringView all(text);
  // Counted first, so that a file of millions of lines is refused before anything is stored.
  qsizetype rows = 0;
  bool everyLineHasTab = true;
  forEachLine(all.mid(start), [&](QStringView line) {
    ++rows;
    everyLineHasTab = everyLineHasTab && line.contains(u'\t');
  });
  if (rows == 0) throw ImportError(QStringLiteral("Le fichier texte est vide."));
  const qsizetype columnCount = everyLineHasTab ? 2 : 1;
  checkTable(rows, columnCount);

  auto cells = std::make_shared<TableCells>(text, columnCount);
  // Trimmed parts are still slices of the text.
  auto storeTrimmed = [&](qsizetype column, QStringView part) {
    const QStringView t = trimmedView(part);
    cells->setSourceText(column, t.utf16() - all.utf16(), t.size());
  };
  forEachLine(all.mid(start), [&](QStringView line) {
    cells->beginRow();
    if (everyLineHasTab) {
      const qsizetype tab = line.indexOf(u'\t');
      storeTrimmed(0, line.left(tab));
      storeTrimmed(1, line.mid(tab + 1));
    } else {
      storeTrimmed(0, line);
    }
  });
  cells->finish();
  QStringList columns = everyLineHasTab ? QStringList{QStringLiteral("etiquette"), QStringLiteral("texte")}
                                        : QStringList{QStringLiteral("texte")};
  QStringList warnings;
  if (everyLineHasTab)
    warnings.append(
        QStringLiteral("Chaque ligne contient une tabulation : la partie gauche est lue comme étiquette."));
  return Table(fileName, QStringLiteral("text"), std::move(columns), std::move(cells), std::move(warnings));
}

}  // namespace kelvora::readers
