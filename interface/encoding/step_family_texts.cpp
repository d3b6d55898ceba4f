// The families that turn a category or a text into a vector of fixed width: oneHot (one
// number per category), bagOfWords (one per word of the vocabulary) and textStats (the length
// in characters and in words).
#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>

#include "interface/encoding/step_family.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/per_thread.h"
#include "interface/shell/core/text.h"

namespace kelvora {

// ---- oneHot

namespace {

// Turns a category or a text into a row of doubles whose width is settled at fit time. For one-hot
// and bag of words, the fit picks the keys from the training values and their order fixes the
// columns; the family's keys function exposes that list, and keyIndex then finds a cell's column.
// Text statistics need no keys and fill two fixed columns. The writers set only the cells that
// differ from zero, or add to them, so the output row must hold zeros beforehand. Names, width and
// writer must agree on the column order.
FittedStep fitOneHot(const StepSpec& spec, const ValueList& train, const QString& label) {
  const qsizetype m = atLeastOne(spec.maxCategories.value_or(20));
  qsizetype distinct = 0;
  // The result holds at most m entries, while distinct counts the categories before that cut. With
  // 23 categories and m = 20, 20 are kept, other becomes true and the warning reports 3.
  const std::vector<ValueCount> top = mostFrequent(train, m, &distinct);
  // Missing values are not counted, so this also catches a column whose training cells are all
  // missing.
  if (distinct == 0) throw StepError(QStringLiteral("aucune catégorie à l’entraînement"));
  FittedStep fitted{spec, {}, {}, {}, {}};
  fitted.params.kind = StepParamsKind::categories;
  QStringList& categories = fitted.params.categories;
  for (const ValueCount& entry : top) categories.append(entry.text);
  // Frequency decided which categories stay; French order now decides their columns. The sort must
  // precede the names below, which follow the list position by position.
  std::sort(categories.begin(), categories.end(),
            [](const QString& a, const QString& b) { return frenchCompare(a, b, true) < 0; });
  fitted.params.other = distinct > m;
  if (fitted.params.other)
    fitted.warnings.append(
        QStringLiteral("%1 catégorie(s) rare(s) regroupée(s) dans « (autre) ».").arg(distinct - m));
  QStringList names;
  for (const QString& category : categories) names.append(label + QStringLiteral(" = ") + category);
  // Appended last because oneHotInto writes unknown categories at index categories.size(), just
  // after the kept ones.
  if (fitted.params.other) names.append(label + QStringLiteral(" = (autre)"));
  fitted.names = names;
  fitted.explanation = QStringLiteral("One-hot sur %1 catégorie(s) vue(s) à l’entraînement%2 : %3.")
                           .arg(QString::number(categories.size()),
                                fitted.params.other ? QStringLiteral(", plus « (autre) »") : QString(),
                                listedTexts(categories, 6));
  return fitted;
}

// A missing category is an error here, whereas bagOfWordsInto and textStatsInto accept a missing
// value and leave zeros.
bool oneHotInto(const StepApplier& applier, const CellView& value, double* out, QString& error) {
  if (isMissing(value)) {
    error = QStringLiteral("catégorie manquante (ajoutez « Compléter les valeurs manquantes »)");
    return false;
  }
  // The view in text may point into owned or wide, so both are declared outside the branches to
  // live until the lookup.
  QString owned;
  Utf16Buffer wide;
  QStringView text;
  if (value.kind == CellKind::text) {
    // The fit counted trimmed texts, so the cell is trimmed as well: « rouge » with spaces around
    // it still finds its column.
    text = trimmedView(utf16Text(value.text, wide));
  } else {
    owned = *cellText(value);
    text = owned;
  }
  const StepParams& p = applier.step().params;
  // With categories bleu and rouge plus the other column, rouge gives [0, 1, 0] and an unseen vert
  // gives [0, 0, 1]. Without the other column, vert leaves [0, 0].
  if (const int at = applier.keyIndex(unitsOf(text)); at >= 0)
    out[at] = 1;
  else if (p.other)
    out[p.categories.size()] = 1;
  return true;
}

}  // namespace

StepFamily oneHotFamily() {
  StepFamily f;
  f.info = catalogueEntry(StepType::oneHot, QStringLiteral("One-hot (une colonne par catégorie)"),
                          QStringLiteral("« rouge » devient [1, 0, 0], « vert » [0, 1, 0]… Les catégories "
                                         "viennent de l’entraînement ; une inconnue donne que des zéros."),
                          true, false, [](StepSpec& d) { d.maxCategories = 20; });
  f.fit = fitOneHot;
  f.params = StepParamsKind::categories;
  f.apply = applyFixedWidth;
  f.keys = [](const StepParams& p) { return &p.categories; };
  // The extra column exists exactly when fitOneHot grouped categories beyond the limit, which
  // matches the index used by oneHotInto.
  f.width = [](const FittedStep& s) { return s.params.categories.size() + (s.params.other ? 1 : 0); };
  f.applyInto = oneHotInto;
  return f;
}

// ---- bagOfWords

namespace {

// Document frequency: a word counts once per value however often it appears in it.
std::vector<ValueCount> wordCounts(const ValueList& train) {
  struct WordCount {
    qsizetype count = 0;
    // Starts at -1 because value indexes start at 0; otherwise words of the first value would look
    // already counted.
    qsizetype lastValue = -1;
  };
  // The map's keys are views into these strings. A deque leaves its elements in place when it
  // grows at the end, while a vector would move them and leave the keys dangling.
  std::deque<std::u16string> words;
  std::unordered_map<std::u16string_view, WordCount, UnitsHash> counts;
  qsizetype valueIndex = 0;
  QString lowered;
  for (size_t i = 0; i < train.size(); ++i) {
    const CellView value = train[i];
    if (isMissing(value)) continue;
    forEachWord(loweredPlainText(value, lowered), [&](QStringView word) {
      auto it = counts.find(unitsOf(word));
      if (it == counts.end()) {
        // The word is a view into a buffer rewritten for the next value, so a new word is copied
        // first and the map is keyed on the copy.
        words.emplace_back(unitsOf(word));
        it = counts.emplace(std::u16string_view(words.back()), WordCount{}).first;
      }
      // Counts the word on its first appearance in this value only: « le chat et le chien » adds 1
      // to « le », not 2.
      if (it->second.lastValue != valueIndex) {
        it->second.lastValue = valueIndex;
        ++it->second.count;
      }
    });
    ++valueIndex;
  }
  std::vector<ValueCount> entries;
  entries.reserve(counts.size());
  for (const auto& [word, count] : counts)
    entries.push_back({QString::fromUtf16(word.data(), qsizetype(word.size())), count.count});
  return entries;
}

FittedStep fitBagOfWords(const StepSpec& spec, const ValueList& train, const QString&) {
  std::vector<ValueCount> entries = wordCounts(train);
  if (entries.empty()) throw StepError(QStringLiteral("aucun mot à l’entraînement"));
  // Training may hold fewer words than the vocabulary size, and the partial sort must not be given
  // a middle past the end.
  const size_t kept = std::min(entries.size(), size_t(atLeastOne(spec.vocabSize.value_or(50))));
  // Only the first kept entries end up ordered, and only those are read afterwards. The French
  // order on equal counts also keeps the map's arbitrary iteration order from choosing among tied
  // words.
  std::partial_sort(entries.begin(), entries.begin() + long(kept), entries.end(),
                    [](const ValueCount& a, const ValueCount& b) {
                      if (a.count != b.count) return a.count > b.count;
                      return frenchCompare(a.text, b.text) < 0;
                    });
  FittedStep fitted{spec, {}, {}, {}, {}};
  fitted.params.kind = StepParamsKind::vocab;
  QStringList names;
  for (size_t i = 0; i < kept; ++i) {
    // Columns follow decreasing frequency, unlike the alphabetical categories of fitOneHot.
    fitted.params.words.append(entries[i].text);
    names.append(quotedText(entries[i].text));
  }
  fitted.names = names;
  fitted.explanation =
      QStringLiteral(
          "Sac de mots : présence (1) ou absence (0) des %1 mots les plus fréquents à l’entraînement (%2).")
          .arg(QString::number(kept), listedTexts(fitted.params.words, 8));
  return fitted;
}

bool bagOfWordsInto(const StepApplier& applier, const CellView& value, double* out, QString&) {
  if (isMissing(value)) return true;
  static PerThread<QString> scratch;
  forEachWord(loweredPlainText(value, scratch.get()), [&](QStringView word) {
    // Words outside the vocabulary are skipped, and a repeated word writes the same 1 again. With
    // the vocabulary chat, chien, the text « Chien chien » gives [0, 1].
    if (const int at = applier.keyIndex(unitsOf(word)); at >= 0) out[at] = 1;
  });
  return true;
}

}  // namespace

StepFamily bagOfWordsFamily() {
  StepFamily f;
  f.info = catalogueEntry(StepType::bagOfWords, QStringLiteral("Sac de mots"),
                          QStringLiteral("Une colonne par mot du vocabulaire (les plus fréquents à "
                                         "l’entraînement) : 1 si le mot est présent, 0 sinon."),
                          true, false, [](StepSpec& d) { d.vocabSize = 50; });
  f.fit = fitBagOfWords;
  f.params = StepParamsKind::vocab;
  f.apply = applyFixedWidth;
  f.keys = [](const StepParams& p) { return &p.words; };
  // Uses the words actually kept, which may be fewer than vocabSize.
  f.width = [](const FittedStep& s) { return s.params.words.size(); };
  f.applyInto = bagOfWordsInto;
  return f;
}

// ---- textStats

namespace {

FittedStep fitTextStats(const StepSpec& spec, const ValueList&, const QString& label) {
  FittedStep fitted =
      unfittedStep(spec, QStringLiteral("Remplacé par [nombre de caractères, nombre de mots]."));
  fitted.names = QStringList{label + QStringLiteral(" : caractères"), label + QStringLiteral(" : mots")};
  return fitted;
}

bool textStatsInto(const StepApplier&, const CellView& value, double* out, QString&) {
  if (isMissing(value)) return true;
  const QString text = plainText(value);
  // The text is not trimmed, so surrounding spaces count. QString measures UTF-16 units, so a
  // character stored as a surrogate pair adds 2.
  out[0] = double(text.size());
  // Adds to the cell directly, so out[1] must start at 0. « le chat » gives [7, 2].
  forEachWord(lowerCased(text), [out](QStringView) { out[1] += 1; });
  return true;
}

}  // namespace

StepFamily textStatsFamily() {
  StepFamily f;
  f.info = catalogueEntry(StepType::textStats, QStringLiteral("Longueur du texte"),
                          QStringLiteral("Deux nombres : le nombre de caractères et le nombre de mots."),
                          false, false);
  f.fit = fitTextStats;
  f.apply = applyFixedWidth;
  // Matches the two names set by fitTextStats and the two cells written by textStatsInto.
  f.width = [](const FittedStep&) { return qsizetype(2); };
  f.applyInto = textStatsInto;
  return f;
}

}  // namespace kelvora
