/*
 * Writes the comparison of two runs as Markdown, collected as a list of lines and joined at the
 * end. An empty string in the list becomes a blank line, which separates headings, paragraphs and
 * tables. The settings table takes its rows from comparisonRows, followed by one on how each
 * training ended. The loss per epoch and the encoding of each run are read directly from the runs.
 */
#include "interface/documents/run_report.h"

#include <QStringList>

#include "interface/documents/run_texts.h"
#include "interface/shell/core/format.h"

namespace kelvora {

namespace {

// A table cell: a pipe would end it and a line break would end the row.
QString cell(QString text) {
  // Backslashes must be doubled before pipes are escaped. "a|b" becomes "a\|b"; in the reverse
  // order the added backslash would be doubled and the pipe would end the cell again.
  text.replace(u'\\', QStringLiteral("\\\\"));
  text.replace(u'|', QStringLiteral("\\|"));
  text.replace(u'\n', u' ');
  return text;
}

QString lossText(const std::optional<double>& v) { return v ? formatNumber(*v, 4) : QStringLiteral("-"); }

// Early stopping is tested first, because such a run may also have `completed` false and would
// then read as merely interrupted. Epochs are stored from 0 and shown from 1, so a stored 7 reads
// as 8.
QString stopText(const Run& r) {
  if (r.earlyStop)
    return QStringLiteral("arrêt anticipé après l’époque %1, poids de l’époque %2")
        .arg(r.earlyStop->stoppedAfter + 1)
        .arg(r.earlyStop->bestEpoch + 1);
  return r.completed ? QStringLiteral("toutes les époques prévues") : QStringLiteral("arrêté avant la fin");
}

}  // namespace

QString comparisonReport(const QString& projectName, const Run& a, const Run& b, const QString& image,
                         const QString& imageAlternative) {
  QStringList out;
  out << QStringLiteral("# Comparaison de deux expériences : %1 et %2").arg(a.name, b.name) << QString();
  out << QStringLiteral("Projet « %1 ». A : %2 (%3) · B : %4 (%5).")
             .arg(projectName, a.name, runDateText(a), b.name, runDateText(b))
      << QString();

  out << QStringLiteral("## Réglages et résultats") << QString();
  out << QStringLiteral("| | A : %1 | B : %2 |").arg(cell(a.name), cell(b.name))
      << QStringLiteral("|---|---|---|");
  for (const ComparisonRow& row : comparisonRows(a, b)) {
    // Only the label turns bold; the two values are written the same way whether they differ or
    // not.
    const QString label = row.differs() ? QStringLiteral("**%1**").arg(cell(row.label)) : cell(row.label);
    out << QStringLiteral("| %1 | %2 | %3 |").arg(label, cell(row.a), cell(row.b));
  }
  out << QStringLiteral("| Fin de l’entraînement | %1 | %2 |").arg(cell(stopText(a)), cell(stopText(b)));
  out << QString() << QStringLiteral("En gras : ce qui diffère entre les deux expériences.") << QString();

  out << QStringLiteral("## Perte par époque") << QString();
  // The PNG is mentioned only along with the main image: without `image`, the alternative is
  // ignored and the section holds just the table.
  if (!image.isEmpty()) {
    out << QStringLiteral("![Perte par époque de %1 et %2](%3)").arg(a.name, b.name, image) << QString();
    if (!imageAlternative.isEmpty())
      out << QStringLiteral("La même figure en PNG : %1.").arg(imageAlternative) << QString();
  }
  // Each name fills two column headings, since arg replaces every occurrence of its place marker.
  out << QStringLiteral(
             "| Époque | %1 (entraînement) | %1 (validation) | %2 (entraînement) | %2 (validation) |")
             .arg(cell(a.name), cell(b.name))
      << QStringLiteral("|---|---|---|---|---|");
  // The table is as long as the longer history. With 3 epochs against 5 it has 5 rows, and the
  // shorter run shows "-" in the last two.
  const size_t epochs = std::max(a.epochs.size(), b.epochs.size());
  for (size_t e = 0; e < epochs; ++e) {
    const auto train = [e](const Run& r) {
      return e < r.epochs.size() ? formatNumber(r.epochs[e].trainLoss, 4) : QStringLiteral("-");
    };
    // A dash here has two causes: the run has no such epoch, or the epoch has no validation loss.
    const auto validation = [e](const Run& r) {
      return e < r.epochs.size() ? lossText(r.epochs[e].valLoss) : QStringLiteral("-");
    };
    out << QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
               .arg(e + 1)
               .arg(train(a), validation(a), train(b), validation(b));
  }
  out << QString();

  // Looping over addresses lets `r == &a` tell A from B even when the two runs have equal content.
  for (const Run* r : {&a, &b}) {
    out << QStringLiteral("## Encodage de %1").arg(r == &a ? QStringLiteral("A") : QStringLiteral("B"))
        << QString();
    for (const QString& line : r->encodingSummary) out << QStringLiteral("- ") + line;
    out << QString();
  }
  // The last entry is empty, so the joined text ends with a line break.
  return out.join(u'\n');
}

}  // namespace kelvora
