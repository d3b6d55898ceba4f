// avis.txt: short product reviews, one per line as "label, tab, text", half positive and
// half negative, built from templates.
#include "exemples/generator/generator_support.h"

namespace kelvora::examples {

namespace {

// The name starts with a capitalised article, ready to open a sentence; place lowers it elsewhere.
// The flag settles the agreement of the endings and pronouns in the templates.
struct Product {
  QString name;
  bool feminine;
};

const std::vector<Product> kProducts = {
    {QStringLiteral("Ce casque"), false},      {QStringLiteral("Cette bouilloire"), true},
    {QStringLiteral("Ce sac à dos"), false},   {QStringLiteral("Cette lampe"), true},
    {QStringLiteral("Ce grille-pain"), false}, {QStringLiteral("Cette montre"), true},
    {QStringLiteral("Ce livre"), false},       {QStringLiteral("Cette chaise"), true},
    {QStringLiteral("Ce chargeur"), false},    {QStringLiteral("Cette poêle"), true},
};

// %1 is the product; {e} the feminine ending and {le} the pronoun that agree with it.
const std::vector<QString> kPositive = {
    QStringLiteral("%1 est parfait{e}, je {le} recommande."),
    QStringLiteral("%1 fonctionne très bien depuis des semaines."),
    QStringLiteral("Très contente : %1 est solide et joli{e}."),
    QStringLiteral("%1 correspond exactement à la description, livraison rapide."),
    QStringLiteral("Excellent rapport qualité-prix, %1 vaut le coup."),
    QStringLiteral("Ravi de mon achat, %1 est pratique au quotidien."),
    QStringLiteral("%1 dépasse mes attentes, bravo."),
};

// Same placeholders as kPositive: one %1 per pattern, while {e} may stand several times.
const std::vector<QString> kNegative = {
    QStringLiteral("%1 est tombé{e} en panne au bout de deux jours."),
    QStringLiteral("Déçu : %1 ne ressemble pas du tout à la photo."),
    QStringLiteral("%1 est fragile, je ne {le} recommande pas."),
    QStringLiteral("Livraison très lente et %1 est arrivé{e} abîmé{e}."),
    QStringLiteral("Trop cher pour ce que c'est, %1 ne vaut pas le prix."),
    QStringLiteral("%1 fait un bruit insupportable, renvoyé{e}."),
    QStringLiteral("Mauvaise qualité, %1 s'est cassé{e} tout de suite."),
};

// The product in the sentence, with a lower-case article unless it opens it.
QString place(QString pattern, const Product& product) {
  // Replaces every occurrence, so "Cette lampe" turns "arrivé{e} abîmé{e}" into "arrivée abîmée";
  // a masculine product leaves nothing in its place.
  pattern.replace(QStringLiteral("{e}"), product.feminine ? QStringLiteral("e") : QString());
  pattern.replace(QStringLiteral("{le}"), product.feminine ? QStringLiteral("la") : QStringLiteral("le"));
  // Tested before arg, since %1 is gone from the text afterwards.
  if (pattern.startsWith(QStringLiteral("%1"))) return pattern.arg(product.name);
  QString inner = product.name;
  inner[0] = inner[0].toLower();
  return pattern.arg(inner);
}

}  // namespace

// Each review draws its template, its product and then the chance of a closing phrase from one
// generator, so a draw added, removed or moved changes the lines after it.
GeneratedFile avisFile() {
  Rng rng(3001);
  // Exactly 150 of the 300 flags are true; drawing each label separately would only come near
  // half.
  const std::vector<char> positive = shuffledFlags(rng, 300, 150);
  QStringList lines;
  for (bool p : positive) {
    const QString& pattern = pick(rng, p ? kPositive : kNegative);
    QString text = place(pattern, pick(rng, kProducts));
    if (rng.next() < 0.15) text += p ? QStringLiteral(" Merci !") : QStringLiteral(" À éviter.");
    // No template, product or closing phrase holds a tab, so the first tab ends the label and the
    // text needs no quoting.
    lines << (p ? QStringLiteral("positif\t") : QStringLiteral("negatif\t")) + text;
  }
  return {QStringLiteral("avis.txt"), joinLines(lines, "\n")};
}

}  // namespace kelvora::examples
