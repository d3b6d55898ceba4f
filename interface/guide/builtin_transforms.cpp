/*
 * Holds JavaScript sources as raw strings and wraps each one with an id, a name, version 1 and
 * tests whose values and results are written as JSON text. The scripts share the signature
 * transform(value, row) and return a number or a list of fixed length; most throw on input they
 * cannot read, while the two spam scripts treat a missing value as empty text. The list is built
 * once, at the first call of builtinTransforms, and findBuiltinTransform searches that same list,
 * so the pointers it returns stay valid.
 */
#include "interface/guide/builtin_transforms.h"

namespace kelvora {

namespace {

// Numbers may arrive as text (cells are read as the data view shows them), so the scripts
// convert them; they never use a facility the sandbox lacks (Date, Math.random).

const char* const kSignesSms = R"JS(// Cinq indices de forme d'un SMS (en anglais), calculés sur son texte.
// 1. sa longueur divisée par 160 (la taille d'un SMS) ;
// 2. la part de chiffres ; 3. la part de majuscules parmi les lettres ;
// 4. le nombre de mots d'appât (free, win, won, prize, claim, cash, urgent, txt) ;
// 5. 1 si le texte contient un symbole monétaire (£, $ ou €), sinon 0.
function transform(value, row) {
  const texte = value === null || value === undefined ? '' : String(value);
  const longueur = texte.length;
  const chiffres = (texte.match(/[0-9]/g) || []).length;
  const lettres = (texte.match(/[A-Za-z]/g) || []).length;
  const majuscules = (texte.match(/[A-Z]/g) || []).length;
  const appats = (texte.toLowerCase().match(/\b(free|win|won|prize|claim|cash|urgent|txt)\b/g) || []).length;
  const monnaie = /[£$€]/.test(texte) ? 1 : 0;
  return [
    longueur / 160,
    chiffres / Math.max(1, longueur),
    lettres > 0 ? majuscules / lettres : 0,
    appats,
    monnaie,
  ];
}
)JS";

// The script ignores value and reads two columns of the row by name, so its result does not depend
// on the column it is attached to. The test is written !(x > 0) rather than x <= 0 because NaN
// fails every comparison: an empty cell, "NA", 0 and a negative measure are all refused. The texts
// "40" and "20" give 2.
const char* const kFormeBec =
    R"JS(// Rapport longueur / profondeur du bec : un bec long et fin, ou court et épais.
// Une ligne sans mesure lève une erreur : elle sera écartée, avec ce motif.
function transform(value, row) {
  // Une cellule vide n'est pas une mesure (Number('') et Number(null) donneraient 0).
  const nombre = (x) => (x === null || x === undefined || String(x).trim() === '' ? NaN : Number(x));
  const longueur = nombre(row.longueur_bec_mm);
  const profondeur = nombre(row.profondeur_bec_mm);
  if (!(longueur > 0) || !(profondeur > 0)) throw new Error('mesure du bec manquante');
  return longueur / profondeur;
}
)JS";

// Each pixel is compared with its mirror image, so a pair counts twice, and dividing by 64 gives a
// mean per pixel. Intensities of 0 to 16 are first brought to 0 to 1, which keeps the three
// results in that range. An image whose left half is 16 and right half 0 gives [0.5, 1, 0]: half
// inked, fully asymmetric from left to right, identical from top to bottom.
const char* const kTraitsChiffre =
    R"JS(// Trois traits calculés sur l'image 8 × 8 (64 intensités de 0 à 16, ligne par ligne) :
// - l'encre : l'intensité moyenne ;
// - l'écart gauche-droite : l'écart moyen entre chaque pixel et son reflet dans un miroir vertical ;
// - l'écart haut-bas : de même avec un miroir horizontal.
// Un 0 ou un 8 bien dessiné est presque symétrique ; un 7 ne l'est pas.
function transform(value, row) {
  if (!Array.isArray(value) || value.length !== 64) throw new Error('64 pixels attendus');
  const p = value.map((x) => Number(x) / 16);
  let encre = 0;
  let gaucheDroite = 0;
  let hautBas = 0;
  for (let y = 0; y < 8; y++) {
    for (let x = 0; x < 8; x++) {
      const v = p[y * 8 + x];
      encre += v;
      gaucheDroite += Math.abs(v - p[y * 8 + (7 - x)]);
      hautBas += Math.abs(v - p[(7 - y) * 8 + x]);
    }
  }
  return [encre / 64, gaucheDroite / 64, hautBas / 64];
}
)JS";

// !(total > 0) holds for NaN as well as for zero and negative totals, so the division never has a
// zero below it. The texts "11" and "44" give 0.25.
const char* const kPartSo2Libre =
    R"JS(// Part du dioxyde de soufre encore libre : un ratio entre deux colonnes.
// so2_libre divisé par so2_total ; un total nul ou absent lève une erreur.
function transform(value, row) {
  // Une cellule vide n'est pas un nombre (Number('') et Number(null) donneraient 0).
  const nombre = (x) => (x === null || x === undefined || String(x).trim() === '' ? NaN : Number(x));
  const libre = nombre(row.so2_libre);
  const total = nombre(row.so2_total);
  if (!(total > 0)) throw new Error('SO2 total nul ou manquant');
  return libre / total;
}
)JS";

// Adding 1 before the logarithm sends a net of 0 to 0 instead of minus infinity, and the sign is
// put back afterwards. A gain of 9999 gives log10(10000) = 4; a loss of 99 gives -log10(100) = -2.
// One unreadable column is enough to make the difference NaN, which the isFinite test then
// refuses.
const char* const kCapitalNet =
    R"JS(// Gain et perte en capital réunis en un seul nombre signé, sur une échelle logarithmique :
// net = gain_capital − perte_capital, puis signe(net) × log10(1 + |net|).
// Des montants de 0 à 99 999 deviennent des nombres de -5 à 5, comparables entre eux.
function transform(value, row) {
  // Une cellule vide n'est pas un nombre (Number('') et Number(null) donneraient 0).
  const nombre = (x) => (x === null || x === undefined || String(x).trim() === '' ? NaN : Number(x));
  const net = nombre(row.gain_capital) - nombre(row.perte_capital);
  if (!Number.isFinite(net)) throw new Error('capital illisible');
  return Math.sign(net) * Math.log10(1 + Math.abs(net));
}
)JS";

// The month is taken by position, so the text must start with the year: "2024-04" gives "04", then
// 4, then a quarter turn and [0, 1]. That cosine is 0 only up to floating-point rounding. A text
// of five characters or fewer gives an empty slice, which Number turns into 0, and the lower bound
// refuses it.
const char* const kSaison =
    R"JS(// Le mois de vente placé sur un cercle : décembre est à côté de janvier, ce que le nombre
// du mois (1 à 12) ne montre pas. Le mois est lu dans « AAAA-MM » (6e et 7e caractères)
// et devient [cos, sin] de l'angle 2π × (mois − 1) / 12.
function transform(value, row) {
  const texte = value === null || value === undefined ? '' : String(value);
  const mois = Number(texte.slice(5, 7));
  if (!Number.isInteger(mois) || mois < 1 || mois > 12) throw new Error('mois illisible : ' + texte);
  const angle = (2 * Math.PI * (mois - 1)) / 12;
  return [Math.cos(angle), Math.sin(angle)];
}
)JS";

// Trace for 2025-12-29: 2025 + 506 - 20 + 5 + 4 + 29 = 2549, and 2549 % 7 = 1, a Monday. The
// formula counts from Sunday, so (j + 6) % 7 shifts Monday to case 0 and Sunday to case 6. Month
// and day fall back to 0 when the pattern does not match, so the single test below covers both a
// bad format and a value out of range.
const char* const kJourSemaine =
    R"JS(// Le jour de la semaine d'une date « AAAA-MM-JJ », sans objet Date (absent du bac à sable,
// qui n'a pas d'horloge) : méthode de Sakamoto.
// Sortie : 7 cases, lundi d'abord, avec un 1 dans la case du jour.
function transform(value, row) {
  const texte = (value === null || value === undefined ? '' : String(value)).trim();
  const date = /^(\d{4})-(\d{2})-(\d{2})$/.exec(texte);
  const mois = date ? Number(date[2]) : 0;
  const jour = date ? Number(date[3]) : 0;
  if (!date || mois < 1 || mois > 12 || jour < 1 || jour > 31) throw new Error('date illisible : ' + texte);
  const decalages = [0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4];
  let annee = Number(date[1]);
  if (mois < 3) annee -= 1;  // janvier et février comptent avec l'année précédente
  const j =
    (annee + Math.floor(annee / 4) - Math.floor(annee / 100) + Math.floor(annee / 400) +
      decalages[mois - 1] + jour) % 7;  // 0 pour dimanche, 1 pour lundi, … 6 pour samedi
  const sortie = [0, 0, 0, 0, 0, 0, 0];
  sortie[(j + 6) % 7] = 1;
  return sortie;
}
)JS";

// The empty text needs its own test because Number('') is 0, which would pass for a free item.
// Only the first comma becomes a point, so a text with two commas still fails to convert and is
// refused. The \s class also removes the no-break space often placed before the euro sign.
const char* const kPrixTexte = R"JS(// « 3,70 € » devient 3.7 : virgule décimale, symbole et espaces retirés.
// Un texte qui ne donne pas de nombre lève une erreur.
function transform(value, row) {
  const texte = value === null || value === undefined ? '' : String(value);
  const nettoye = texte.replace(/€/g, '').replace(/\s/g, '').replace(',', '.');
  const prix = Number(nettoye);
  if (nettoye === '' || !Number.isFinite(prix)) throw new Error('prix illisible : ' + texte);
  return prix;
}
)JS";

// The order of the three names fixes the meaning of each output: " NORD" is trimmed and lowered to
// "nord", found at 0, and gives [1, 0, 0]. Adding a shop lengthens the output, and so widens what
// the encoding produces.
const char* const kBoutiqueNormalisee =
    R"JS(// « NORD », « nord » et « Nord » sont la même boutique : on nettoie avant le one-hot.
// Espaces autour retirés et minuscules, puis une case par boutique : nord, sud, gare.
// Une boutique inconnue lève une erreur.
function transform(value, row) {
  const texte = value === null || value === undefined ? '' : String(value);
  const boutiques = ['nord', 'sud', 'gare'];
  const i = boutiques.indexOf(texte.trim().toLowerCase());
  if (i < 0) throw new Error('boutique inconnue : ' + texte);
  return boutiques.map((b, k) => (k === i ? 1 : 0));
}
)JS";

// compter measures how much shorter the text gets once the matches are removed. It therefore needs
// patterns with the g flag, or only the first match would count, and patterns of one character, or
// the difference would no longer be a number of matches. In "On se voit à 18h ?" there are 10
// letters and 1 capital, hence 0.1.
const char* const kIndicesSpam = R"JS(// Indices typiques d'un spam, calculés sur le texte du message.
// value : le texte du message ; row : toute la ligne ({ canal, expediteur_connu, ... }).
// Doit rendre un nombre ou une liste de nombres, toujours de la même longueur.
// Sortie : [liens, points d'exclamation, part de majuscules, montant en euros (0 ou 1)].
function transform(value, row) {
  const texte = value === null || value === undefined ? '' : String(value);
  // Nombre de caractères retirés du texte par un motif d'un caractère (sans créer de liste).
  const compter = (motif) => texte.length - texte.replace(motif, '').length;
  // Liens : « http:// », « https:// », « www. » et les raccourcisseurs bit.ly et tinyurl.com.
  const liens = (texte.match(/https?:\/\/|www\.|bit\.ly|tinyurl\.com/gi) || []).length;
  const exclamations = compter(/!/g);
  const lettres = compter(/[A-Za-zÀ-ÖØ-öø-ÿ]/g);
  const majuscules = compter(/[A-ZÀ-ÖØ-Þ]/g);
  const montant = /\d+([.,]\d+)?\s?(€|euros?)/i.test(texte) ? 1 : 0;
  return [liens, exclamations, lettres > 0 ? majuscules / lettres : 0, montant];
}
)JS";

// The texts are decoded as UTF-8 because the tests contain accents and the euro sign. Values and
// expected results are JSON, so a text value keeps its own quotes inside the raw string.
TransformTest test(const char* id, const char* value, const char* row, const char* expected) {
  return {QString::fromUtf8(id), QString::fromUtf8(value), QString::fromUtf8(row),
          QString::fromUtf8(expected)};
}

// The fields are filled by position: id, name, version, code, tests. The 1 is the version that
// each built-in starts with.
CustomTransform transform(const char* id, const char* name, const char* code,
                          std::vector<TransformTest> tests) {
  return {QString::fromUtf8(id), QString::fromUtf8(name), 1, QString::fromUtf8(code), std::move(tests)};
}

std::vector<CustomTransform> makeBuiltinTransforms() {
  // The ids are the keys that the example catalogue looks up, so renaming one here makes it vanish
  // from its example without an error there. Expected results follow the scripts by hand: "Ok lar"
  // has 6 characters, 6 / 160 = 0.0375, no digit, and 1 capital among 5 letters, 0.2. The second
  // text has 28 characters, 5 of them digits, 7 capitals among 17 letters and 4 bait words.
  return {
      transform("signes-sms", "Signes d’un SMS d’appât", kSignesSms,
                {test("t1", R"("Ok lar")", "", "[0.0375, 0, 0.2, 0, 0]"),
                 test("t2", R"("FREE prize: txt WIN to 80086")", "",
                      "[0.175, 0.17857142857142858, 0.4117647058823529, 4, 0]")}),
      transform("forme-bec", "Forme du bec", kFormeBec,
                {test("t1", "40", R"({"longueur_bec_mm": "40", "profondeur_bec_mm": "20"})", "2"),
                 test("t2", "45", R"({"longueur_bec_mm": 45, "profondeur_bec_mm": 15})", "3")}),
      transform("traits-chiffre", "Encre et symétries", kTraitsChiffre,
                {test("t1",
                      "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
                      "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]",
                      "", "[0, 0, 0]"),
                 test("t2",
                      "[16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,"
                      "16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,"
                      "16,16,16,16,16,16,16,16,16,16,16,16,16,16,16,16]",
                      "", "[1, 0, 0]")}),
      transform("part-so2-libre", "Part de SO₂ libre", kPartSo2Libre,
                {test("t1", "11", R"({"so2_libre": "11", "so2_total": "44"})", "0.25")}),
      transform("capital-net", "Capital net (échelle log)", kCapitalNet,
                {test("t1", "9999", R"({"gain_capital": 9999, "perte_capital": 0})", "4"),
                 test("t2", "0", R"({"gain_capital": 0, "perte_capital": 99})", "-2")}),
      transform("saison", "Mois sur un cercle", kSaison,
                {test("t1", R"("2024-01")", "", "[1, 0]"), test("t2", R"("2024-04")", "", "[0, 1]")}),
      transform("jour-semaine", "Jour de la semaine", kJourSemaine,
                {test("lundi", R"("2025-12-29")", "", "[1, 0, 0, 0, 0, 0, 0]"),
                 test("dimanche", R"("2025-06-15")", "", "[0, 0, 0, 0, 0, 0, 1]")}),
      transform("prix-texte", "Prix écrit en texte", kPrixTexte,
                {test("t1", R"("3,70 €")", "", "3.7"), test("t2", R"("12 €")", "", "12")}),
      transform("boutique-normalisee", "Boutique normalisée", kBoutiqueNormalisee,
                {test("t1", R"(" NORD")", "", "[1, 0, 0]"), test("t2", R"("gare")", "", "[0, 0, 1]")}),
      transform("indices-spam", "Indices de spam", kIndicesSpam,
                {test("t1", R"("GAGNEZ 500 € MAINTENANT !!! TOUT SUR WWW.GAGNANT-FACILE.FR")",
                      R"({"canal": "sms", "expediteur_connu": "non"})", "[1, 3, 1, 1]"),
                 test("t2", R"("On se voit à 18h ?")", R"({"canal": "sms", "expediteur_connu": "oui"})",
                      "[0, 0, 0.1, 0]")}),
  };
}

}  // namespace

const std::vector<CustomTransform>& builtinTransforms() {
  // A local static is built at the first call, so the catalogue can use this list while building
  // its own, whatever the order of initialisation between files.
  static const std::vector<CustomTransform> transforms = makeBuiltinTransforms();
  return transforms;
}

// The match is exact, case included. The pointer leads into the shared constant list: the caller
// does not own it and must copy the transform to edit it.
const CustomTransform* findBuiltinTransform(const QString& id) {
  for (const CustomTransform& t : builtinTransforms())
    if (t.id == id) return &t;
  return nullptr;
}

}  // namespace kelvora
