// The text reader: one row per non-blank line; when every line holds a tab, the part before
// the first tab is a label.
#include "interface/data/cell_value.h"
#include "interface/data/data_readers.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/text.h"

namespace kelvora::readers {

namespace {

// Calls fn(line start, line length) for each non-blank line from `start`, split at LF or CR LF.
template <typename Fn>
void forEachLine(const DataText& text, qsizetype start, Fn&& fn) {
  for (qsizetype pos = start; pos < text.size();) {
    qsizetype end = text.indexOf(u'\n', pos);
    if (end < 0) end = text.size();
    qsizetype length = end - pos;
    if (length > 0 && text.at(end - 1) == u'\r') --length;
    if (trimmedCellText(text.rawMid(pos, length)).size() != 0) fn(pos, length);
    pos = end + 1;
  }
}

// The first tab of a line, or -1.
qsizetype tabIn(const DataText& text, qsizetype pos, qsizetype length) {
  const qsizetype tab = text.indexOf(u'\t', pos, pos + length);
  return tab < 0 ? -1 : tab - pos;
}

}  // namespace

Table readText(const DataText& text, qsizetype start, const QString& fileName) {
  // Counted first, so that a file of millions of lines is refused before anything is stored.
  qsizetype rows = 0;
  bool everyLineHasTab = true;
  forEachLine(text, start, [&](qsizetype pos, qsizetype length) {
    ++rows;
    everyLineHasTab = everyLineHasTab && tabIn(text, pos, length) >= 0;
  });
  if (rows == 0) throw ImportError(QStringLiteral("Le fichier texte est vide."));
  const qsizetype columnCount = everyLineHasTab ? 2 : 1;
  checkTable(rows, columnCount);

  auto cells = std::make_shared<TableCells>(text, columnCount);
  // Trimmed parts are still slices of the text.
  auto storeTrimmed = [&](qsizetype column, qsizetype pos, qsizetype length) {
    const QAnyStringView part = text.rawMid(pos, length);
    const QAnyStringView t = trimmedCellText(part);
    const qsizetype offset = (static_cast<const char*>(t.data()) - static_cast<const char*>(part.data())) /
                             (isUtf16Text(part) ? 2 : 1);
    cells->setSourceText(column, pos + offset, t.size());
  };
  forEachLine(text, start, [&](qsizetype pos, qsizetype length) {
    cells->beginRow();
    if (everyLineHasTab) {
      const qsizetype tab = tabIn(text, pos, length);
      storeTrimmed(0, pos, tab);
      storeTrimmed(1, pos + tab + 1, length - tab - 1);
    } else {
      storeTrimmed(0, pos, length);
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
