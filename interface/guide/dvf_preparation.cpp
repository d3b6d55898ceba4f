/*
 * Turns the geolocated DVF file into a small CSV with one line for each sale of a single dwelling.
 * prepareDvf decodes the bytes, readRecords splits them, Columns finds the needed columns by name,
 * mutationsOf groups the rows by sale, and saleLine reduces a group to one line or rejects it.
 * Input that is unusable as a whole raises a KelvoraError with a message for the user, while a
 * sale that does not qualify is left out silently. The output keeps the order in which the sales
 * first appear.
 */
#include "interface/guide/dvf_preparation.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <optional>

#include "interface/shell/core/errors.h"
#include "interface/shell/core/number_text.h"

namespace kelvora {

namespace {

// The Columns constructor demands all of these, and an error message names the missing ones in
// this order.
const QStringList kRequired = {QStringLiteral("id_mutation"),
                               QStringLiteral("date_mutation"),
                               QStringLiteral("nature_mutation"),
                               QStringLiteral("valeur_fonciere"),
                               QStringLiteral("code_commune"),
                               QStringLiteral("type_local"),
                               QStringLiteral("surface_reelle_bati"),
                               QStringLiteral("nombre_pieces_principales"),
                               QStringLiteral("surface_terrain"),
                               QStringLiteral("longitude"),
                               QStringLiteral("latitude")};

// The optional columns that tell two pieces of land apart.
const QStringList kLandKeys = {QStringLiteral("id_parcelle"), QStringLiteral("code_nature_culture"),
                               QStringLiteral("nature_culture")};

// The last error message of prepareDvf spells out this commune and the year below, so the text has
// to change along with these constants.
const QString kAnnecy = QStringLiteral("74010");
const QString kYear = QStringLiteral("2024-");

// Records of a comma-separated text: fields may be quoted ("" inside quotes is one quote, and
// a quoted field may hold commas and line breaks); CRLF and LF both end a record; blank lines
// are skipped.
QList<QStringList> readRecords(const QString& text) {
  QList<QStringList> records;
  QStringList fields;
  QString field;
  // any records that the current record has begun, even if its field is empty: a text ending in
  // "a," without a line break still gives the two fields "a" and "".
  bool quoted = false, any = false;
  const auto endField = [&] {
    fields << field;
    field.clear();
  };
  const auto endRecord = [&] {
    endField();
    // A record made of one empty field is what a blank line leaves, and it is dropped; a line
    // holding a single comma has two fields and is kept.
    if (fields.size() > 1 || !fields.front().isEmpty()) records << fields;
    fields.clear();
    any = false;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < text.size() && text[i + 1] == u'"') {
          field += u'"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
    } else if (c == u'"' && field.isEmpty()) {
      // A quote opens a quoted field only while the field is still empty; further on, as in 5"x,
      // it is an ordinary character.
      quoted = true;
      any = true;
    } else if (c == u',') {
      endField();
      any = true;
    } else if (c == u'\n' || c == u'\r') {
      // Steps over the line feed of a CRLF so that the pair ends one record; a carriage return
      // alone ends one too.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      endRecord();
    } else {
      field += c;
      any = true;
    }
  }
  // Closes a last record that has no line break after it.
  if (any || !field.isEmpty()) endRecord();
  return records;
}

std::optional<double> number(const QString& cell) {
  QString text = cell.trimmed();
  // Accepts a decimal comma: "12,5" becomes 12.5. With both marks, "1,234.5" turns into "1.234.5",
  // which fails to parse and counts as no number.
  text.replace(u',', u'.');
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

QString numberText(const QString& cell) {
  const auto value = number(cell);
  return value ? canonicalNumber(*value) : QString();
}

// Two decimals, the double's exact value correctly rounded (an exact half to the even
// hundredth), whatever the process locale; never "-0.00".
QString hundredth(double degrees) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, degrees, std::chars_format::fixed, 2);
  QString out = QString::fromLatin1(text, written.ptr - text);
  // -0.004 is written as "-0.00" and loses its sign here; 45.899 gives "45.90" and passes
  // unchanged.
  if (out == QLatin1String("-0.00")) out.remove(0, 1);
  return out;
}

bool isMonthDate(const QString& date) {
  // The length is tested first, so the index reads below stay inside the text. In "2024-07-15"
  // positions 0 to 3 are the year and 5 and 6 the month; the day is not examined.
  if (date.size() < 7 || date[4] != u'-') return false;
  for (int i : {0, 1, 2, 3, 5, 6})
    if (!date[i].isDigit()) return false;
  const int month = date.mid(5, 2).toInt();
  return month >= 1 && month <= 12;
}

QString quotedList(const QStringList& names) {
  QStringList quoted;
  for (const QString& n : names) quoted << QStringLiteral("« %1 »").arg(n);
  return quoted.join(QStringLiteral(", "));
}

// The columns of the header by name; every column the preparation reads must be there.
class Columns {
 public:
  explicit Columns(const QStringList& header) {
    // When a name occurs twice in the header, the later column replaces the earlier one.
    for (int i = 0; i < header.size(); ++i) column_.insert(header[i].trimmed(), i);
    QStringList missing;
    for (const QString& name : kRequired)
      if (!column_.contains(name)) missing << name;
    if (missing.isEmpty()) return;
    // The header was split at commas, so it is joined again to count the bars across all of it.
    // Five or more choose the message about the raw edition.
    const bool raw = header.join(u',').count(u'|') >= 5;
    throw KelvoraError(
        (raw ? QStringLiteral(
                   "Ce fichier est l’édition brute des DVF (colonnes séparées par « | »), sans positions. ")
             : QStringLiteral("Ce fichier n’est pas l’édition géolocalisée des DVF. ")) +
        QStringLiteral("Il y manque %1 %2. Choisissez le fichier CSV des DVF géolocalisées du département "
                       "ou de la commune.")
            .arg(missing.size() == 1 ? QStringLiteral("la colonne") : QStringLiteral("les colonnes"),
                 quotedList(missing)));
  }

  // The trimmed cell of a record in the named column (empty where the record is short).
  QString operator()(const QStringList& record, const QString& name) const {
    // A column absent from the header also reads as empty, which is what lets the land columns be
    // optional.
    const int i = column_.value(name, -1);
    return i >= 0 && i < record.size() ? record[i].trimmed() : QString();
  }

 private:
  QHash<QString, int> column_;
};

// The rows of each mutation, in the order the mutations first appear.
struct Mutations {
  QStringList order;
  QHash<QString, QList<qsizetype>> rowsOf;
};

Mutations mutationsOf(const QList<QStringList>& records, const Columns& cell) {
  Mutations mutations;
  // Record 0 is the header, so the rows start at 1.
  for (qsizetype r = 1; r < records.size(); ++r) {
    const QString id = cell(records[r], QStringLiteral("id_mutation"));
    if (id.isEmpty()) continue;
    auto found = mutations.rowsOf.find(id);
    if (found == mutations.rowsOf.end()) {
      mutations.order << id;
      found = mutations.rowsOf.insert(id, {});
    }
    // Every listed mutation gets at least one row here, and saleLine depends on that when it calls
    // rows.front().
    found->append(r);
  }
  return mutations;
}

// The land of the sale: each piece once, though the geolocated file repeats it on the row of
// every premises that stands on it.
double landOf(const QList<QStringList>& records, const QList<qsizetype>& rows, const Columns& cell) {
  QSet<QString> pieces;
  double land = 0;
  for (qsizetype r : rows) {
    const QString area = cell(records[r], QStringLiteral("surface_terrain"));
    const auto value = number(area);
    if (!value || *value <= 0) continue;
    // Rows with the same area text and the same land columns count as one piece. If 500 appears
    // twice for one parcel and 300 once for another, the land is 800 and not 1300. The separator
    // keeps neighbouring parts from running together into an equal key.
    QStringList key = {area};
    for (const QString& name : kLandKeys) key << cell(records[r], name);
    if (pieces.contains(key.join(u'\x1f'))) continue;
    pieces.insert(key.join(u'\x1f'));
    land += *value;
  }
  return land;
}

// The line of one mutation, or nothing when it is not the sale of one dwelling at Annecy in the
// year with a price and a position.
std::optional<QString> saleLine(const QList<QStringList>& records, const QList<qsizetype>& rows,
                                const Columns& cell) {
  // The nature of the sale is read from the first row only; the commune, date, price and position
  // come from the dwelling's row.
  const QStringList& first = records[rows.front()];
  if (cell(first, QStringLiteral("nature_mutation")) != QLatin1String("Vente")) return std::nullopt;
  // One dwelling and nothing but outbuildings beside it.
  int dwellings = 0, outbuildings = 0, otherPremises = 0;
  qsizetype dwelling = -1;
  for (qsizetype r : rows) {
    const QString type = cell(records[r], QStringLiteral("type_local"));
    if (type == QLatin1String("Appartement") || type == QLatin1String("Maison")) {
      ++dwellings;
      dwelling = r;
    } else if (type == QStringLiteral("Dépendance")) {
      ++outbuildings;
    } else if (!type.isEmpty()) {
      ++otherPremises;
    }
  }
  // One house with two outbuildings passes, two flats do not, nor does a flat sold with a shop.
  // Rows without a type are not counted here but may still add land. From here on dwelling is a
  // valid row index.
  if (dwellings != 1 || otherPremises != 0) return std::nullopt;
  const QStringList& home = records[dwelling];
  if (cell(home, QStringLiteral("code_commune")) != kAnnecy) return std::nullopt;
  const QString date = cell(home, QStringLiteral("date_mutation"));
  if (!date.startsWith(kYear) || !isMonthDate(date)) return std::nullopt;
  const auto price = number(cell(home, QStringLiteral("valeur_fonciere")));
  const auto latitude = number(cell(home, QStringLiteral("latitude")));
  const auto longitude = number(cell(home, QStringLiteral("longitude")));
  // A price must be above zero, whereas a coordinate only has to be readable, so a longitude of 0
  // is accepted.
  if (!price || *price <= 0 || !latitude || !longitude) return std::nullopt;
  const double land = landOf(records, rows, cell);
  // The order must match the header line in prepareDvf. "2024-07-15" is cut to "2024-07"; an
  // unreadable surface or room count, or a land total of zero, leaves an empty cell and does not
  // reject the sale.
  return QStringList{date.left(7),
                     cell(home, QStringLiteral("type_local")),
                     numberText(cell(home, QStringLiteral("surface_reelle_bati"))),
                     numberText(cell(home, QStringLiteral("nombre_pieces_principales"))),
                     land > 0 ? canonicalNumber(land) : QString(),
                     QString::number(outbuildings),
                     hundredth(*latitude),
                     hundredth(*longitude),
                     canonicalNumber(*price)}
      .join(u',');
}

}  // namespace

PreparedDvf prepareDvf(const QByteArray& bytes) {
  // Tested on the raw bytes, because decoding as UTF-8 would not preserve this gzip signature.
  if (bytes.startsWith("\x1f\x8b"))
    throw KelvoraError(
        QStringLiteral("Ce fichier est compressé (gzip) : décompressez-le d’abord, puis choisissez le "
                       "fichier .csv obtenu."));
  QString text = QString::fromUtf8(bytes);
  // A byte order mark left in place would become part of the first column's name, and that column
  // would not be found.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  const QList<QStringList> records = readRecords(text);
  if (records.isEmpty())
    throw KelvoraError(
        QStringLiteral("Le fichier est vide : il y manque l’en-tête des DVF géolocalisées (%1).")
            .arg(quotedList(kRequired)));
  // Throws when a required column is missing, before any row is grouped.
  const Columns cell(records.front());
  const Mutations mutations = mutationsOf(records, cell);

  QStringList lines = {QStringLiteral(
      "mois_vente,type_logement,surface_m2,pieces,terrain_m2,dependances,latitude,longitude,prix_euros")};
  for (const QString& id : mutations.order)
    if (auto line = saleLine(records, mutations.rowsOf[id], cell)) lines << *line;
  // The header is always in the list, so a size of 1 means that no sale was kept.
  if (lines.size() == 1)
    throw KelvoraError(QStringLiteral(
        "Aucune vente d’un seul logement à Annecy (code commune 74010) en 2024 dans ce fichier : "
        "choisissez les DVF géolocalisées de 2024 de la Haute-Savoie ou d’Annecy."));
  // The text ends with a line break, and the count leaves out the header.
  return {(lines.join(u'\n') + u'\n').toUtf8(), int(lines.size() - 1)};
}

}  // namespace kelvora
