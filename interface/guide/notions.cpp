/*
 * Builds the fixed list of notions shown in the concepts view and decides which of them match a
 * typed search. The notions are written as plain literals in three themed builders, and each goes
 * through one helper that converts the text and applies French spacing to the prose. The list is
 * made once, on the first call for it, and then shared by reference, so its order stays the same
 * for the whole run. Code that keeps widgets by position depends on that order. The search works
 * on the same spaced texts, so it has to undo the no-break spaces before it compares.
 */
#include "interface/guide/notions.h"

#include "interface/guide/french_typography.h"
#include "interface/shell/core/text.h"

namespace kelvora {

namespace {

// One notion; its prose gets French spacing, the formulas stay exactly as written.
Notion notion(const char* id, const char* title, const char* simple, const char* detail,
              const char* math = nullptr, const char* view = nullptr, const char* label = nullptr) {
  // The id and view names are read as Latin-1 and serve as plain keys, while the prose and
  // formulas hold accents, Greek letters and superscripts and must be read as UTF-8.
  Notion n;
  n.id = QString::fromLatin1(id);
  n.title = withFrenchSpacing(QString::fromUtf8(title));
  n.simple = withFrenchSpacing(QString::fromUtf8(simple));
  n.detail = withFrenchSpacing(QString::fromUtf8(detail));
  // A null pointer leaves the optional empty, so the view adds no formula block. The formulas skip
  // the French spacing because their colons and runs of spaces are part of the layout.
  if (math) n.math = QString::fromUtf8(math);
  // The label is read only when a view is given, so a notion that names a view must pass its label
  // too. A notion with a link but no formula passes nullptr for the formula to reach these
  // arguments, as "repro" does.
  if (view) n.see = NotionLink{QString::fromLatin1(view), QString::fromUtf8(label)};
  return n;
}

// The neuron and the network it is built into.
std::vector<Notion> neuronNotions() {
  // Adjacent literals are joined with nothing between them, so a fragment that stops between two
  // words must carry its own trailing space. For the parameter count given under "reseau", a dense
  // layer with 3 inputs and 2 neurons has 3 × 2 = 6 weights and 2 biases, hence 8 parameters.
  return {
      notion("neurone", "Le neurone",
             "Une petite calculatrice : elle reçoit des nombres, donne plus ou moins d’importance à chacun, "
             "les additionne, puis décide de ce qu’elle transmet.",
             "Chaque entrée xᵢ est multipliée par un poids wᵢ. On ajoute un biais b, qui décale le résultat. "
             "Cette somme z passe ensuite par une fonction d’activation f qui donne la sortie a du neurone.",
             "z = Σᵢ wᵢ·xᵢ + b        a = f(z)", "inspection", "Voir un vrai calcul"),
      notion("activation", "La fonction d’activation",
             "Un robinet plus ou moins ouvert : après sa somme, chaque neurone décide de ce qu’il laisse "
             "passer.",
             "Sans elle, empiler des couches ne servirait à rien : elles se réduiraient à une seule "
             "multiplication. ReLU coupe les valeurs négatives, la sigmoïde ramène tout entre 0 et 1, tanh "
             "entre -1 et 1. En sortie, softmax change les scores en probabilités dont la somme vaut 1, et "
             "une sortie linéaire laisse la valeur libre, pour estimer un nombre.",
             "ReLU(z) = max(0, z)    σ(z) = 1/(1+e⁻ᶻ)    softmax(z)ⱼ = e^zⱼ / Σₖ e^zₖ"),
      notion(
          "reseau", "Couches et réseau",
          "Des neurones rangés en couches, comme une chaîne de montage : chaque couche travaille sur ce que "
          "la précédente lui passe.",
          "Chaque couche reçoit les sorties de la couche d’avant. Dans une couche dense, chaque neurone "
          "voit toutes ces sorties. Avec n entrées et m neurones, une couche a n × m poids et m biais : ce "
          "sont les paramètres que l’entraînement ajuste.",
          "a⁽ˡ⁾ = f(W⁽ˡ⁾·a⁽ˡ⁻¹⁾ + b⁽ˡ⁾)", "architecture", "Modifier un réseau"),
  };
}

// What the network learns from: the data as numbers, the loss and how training lowers it.
std::vector<Notion> learningNotions() {
  // The order matters to the reader: "retro" uses the cross-entropy from "perte" and the gradient
  // from the notion just before it. As a check on the claim about confident mistakes, -ln(p) is
  // about 0.11 when the right class gets 0.9, but about 4.6 when it gets 0.01.
  return {
      notion(
          "encodage", "Encoder les données",
          "Un réseau ne connaît que les nombres : tout ce qu’on lui donne doit d’abord être traduit.",
          "Une catégorie devient un vecteur one-hot, un texte un sac de mots, et un nombre est standardisé "
          "pour être de l’ordre de 1. Les moyennes, les catégories et le vocabulaire sont mesurés sur la "
          "partie d’entraînement seule, puis appliqués tels quels aux autres parties.",
          "standardisé = (x - moyenne_entraînement) / écart-type_entraînement", "encodage",
          "Composer un encodage"),
      notion(
          "perte", "La perte",
          "Un seul nombre qui dit à quel point le réseau s’est trompé sur un exemple. Apprendre, c’est le "
          "faire baisser.",
          "Pour des classes, on utilise l’entropie croisée : elle punit durement une mauvaise réponse "
          "donnée avec assurance. Pour des nombres, l’erreur quadratique moyenne (MSE) fait la moyenne des "
          "carrés des écarts. L’autoencodeur, lui, compare sa sortie à sa propre entrée.",
          "entropie croisée : L = -ln(p_bonne_classe)      MSE : L = (1/k)·Σ (ŷ - y)²"),
      notion("gradient", "Le gradient et la descente",
             "Dans le brouillard en montagne, on descend en suivant la pente sous ses pieds, un pas après "
             "l’autre.",
             "Pour chaque poids, le gradient indique dans quel sens la perte augmente ; on fait un pas dans "
             "l’autre sens. Le taux d’apprentissage η règle la longueur du pas : trop grand, la perte "
             "explose ; trop petit, rien ne bouge. Adam adapte le pas de chaque poids à l’historique de ses "
             "gradients.",
             "w ← w - η · ∂L/∂w", "entrainement", "Régler et observer"),
      notion("retro", "La rétropropagation",
             "On remonte la chaîne des responsabilités : de l’erreur finale jusqu’à chaque poids qui y a "
             "contribué.",
             "L’erreur part de la sortie (p - y pour softmax avec l’entropie croisée) et remonte couche par "
             "couche à travers les poids, multipliée à chaque fois par la dérivée de l’activation. Le "
             "gradient d’un poids est alors l’erreur de son neurone multipliée par l’entrée qui lui "
             "correspond.",
             "δ⁽ˡ⁾ = (W⁽ˡ⁺¹⁾ᵀ · δ⁽ˡ⁺¹⁾) ⊙ f′(z⁽ˡ⁾)      ∂L/∂W⁽ˡ⁾ = δ⁽ˡ⁾ · a⁽ˡ⁻¹⁾ᵀ"),
      notion("lot", "Lot et époque",
             "On ne corrige pas la copie après chaque question, mais après une petite série.",
             "Les poids sont mis à jour après un petit lot d’exemples, pas après chacun : les gradients du "
             "lot sont moyennés. Une époque est un passage complet sur les données d’entraînement. L’ordre "
             "des exemples est mélangé à chaque époque."),
  };
}

// Judging what was learnt: held-out parts, leaks, the tasks, the measures, repeating a run.
std::vector<Notion> judgingNotions() {
  // The 95 % example under "metriques" in numbers: if 5 messages out of 100 are spam and a model
  // calls all of them legitimate, it is right 95 times, yet its recall for spam is 0 / (0 + 5) =
  // 0.
  return {
      notion("validation", "Validation, test et surapprentissage",
             "Comme un élève qui apprend les réponses par cœur : il réussit les exercices déjà vus et échoue "
             "sur les nouveaux.",
             "La validation sert à régler les choix : architecture, taux, nombre d’époques. Le test, utilisé "
             "seulement à la fin, mesure la généralisation sur des exemples jamais vus. Quand la perte de "
             "validation remonte alors que celle de l’entraînement baisse, le réseau surapprend."),
      notion(
          "fuite", "La fuite de données",
          "Un examen dont on aurait vu le corrigé : la note est excellente, mais elle ne prouve rien.",
          "Quand une information du test s’infiltre dans l’entraînement, le score final est trop beau. Par "
          "exemple, une moyenne de standardisation calculée sur toutes les données, ou une ligne en double "
          "laissée à la fois dans l’entraînement et dans le test. Kelvora ajuste tout sur la partie "
          "d’entraînement seule et garde ensemble les doublons exacts."),
      notion(
          "taches", "Classification, régression, autoencodeur",
          "Trois questions : quelle catégorie ? quel nombre ? ou comment tout résumer puis reconstruire, "
          "sans aucune réponse fournie ?",
          "Classer et estimer un nombre sont des tâches supervisées : chaque exemple vient avec la réponse "
          "attendue. L’autoencodeur ne reçoit aucune réponse : il apprend à reconstruire son entrée à "
          "travers un goulot étroit, et découvre ainsi la structure des données."),
      notion(
          "metriques", "Mesurer la qualité",
          "Le bon chiffre dépend de la question posée : « 95 % de bonnes réponses » ne veut rien dire "
          "quand 95 % des messages sont légitimes.",
          "En classification, la précision dit si le modèle a raison quand il annonce une classe, le "
          "rappel s’il retrouve tous les exemples de cette classe, et la matrice de confusion qui est pris "
          "pour qui. En régression, la MAE et la RMSE s’expriment dans l’unité de la cible, et le R² "
          "compare le modèle à une prédiction constante : 1 est parfait, 0 ne fait pas mieux que la "
          "moyenne.",
          "précision = VP / (VP + FP)    rappel = VP / (VP + FN)    R² = 1 - Σ(ŷ-y)² / Σ(y-ȳ)²", "evaluation",
          "Évaluer un modèle"),
      notion(
          "repro", "La reproductibilité",
          "Refaire la même expérience doit donner le même résultat, au chiffre près.",
          "Kelvora enregistre la graine aléatoire (tirage des poids, mélange des exemples), l’empreinte des "
          "données, la version du code des transformations et les poids obtenus. Quand un modèle est "
          "rechargé, ses prédictions sont comparées à celles qui avaient été enregistrées : un écart "
          "signale que quelque chose a changé.",
          nullptr, "experiences", "Comparer des expériences"),
  };
}

// The notions in the order the guide lists them.
std::vector<Notion> makeNotions() {
  // The three builders share one signature, so the braced list becomes a list of function
  // pointers. Their order here is the display order: 3, then 5, then 5 notions, which gives the
  // thirteen that the header promises. A new theme has to be added to this list to appear.
  std::vector<Notion> notions;
  for (auto theme : {neuronNotions, learningNotions, judgingNotions}) {
    // The result is kept in a local because begin() and end() must come from the same vector;
    // calling the builder once for each would mix iterators of two different temporaries.
    const std::vector<Notion> part = theme();
    notions.insert(notions.end(), part.begin(), part.end());
  }
  return notions;
}

}  // namespace

const std::vector<Notion>& notionCatalogue() {
  // A function-local static is initialised once, even if several threads make the first call
  // together, and lives until the program ends. Callers may therefore keep references to the list
  // and its elements.
  static const std::vector<Notion> notions = makeNotions();
  return notions;
}

// Plain substring search, so a query may match in the middle of a word and several words must
// appear side by side in that order. For example " Taux " becomes "taux" and finds both "gradient"
// and "validation", whose explanations contain it.
bool notionMatches(const Notion& notion, const QString& query) {
  // The texts carry no-break spaces where a typed query has ordinary ones: both read the same.
  QString needle = lowerCased(trimmed(query));
  // A query made only of spaces counts as empty here, so it shows every notion instead of looking
  // for a space.
  if (needle.isEmpty()) return true;
  // The needle is converted as well as the haystack, since a query pasted from a displayed text
  // can itself contain no-break spaces.
  needle.replace(QChar(0x00A0), QLatin1Char(' '));
  // The joining spaces keep the last word of one part from fusing with the first word of the next:
  // without them "Le neurone" and "Une petite" would read "neuroneune". A query such as "neurone
  // une" can therefore match across the title and the intuition.
  QString haystack =
      lowerCased(notion.title + QLatin1Char(' ') + notion.simple + QLatin1Char(' ') + notion.detail);
  // Without this step, typing "nombres : tout" with ordinary spaces would miss the encoding
  // notion, whose text has a no-break space before the colon.
  haystack.replace(QChar(0x00A0), QLatin1Char(' '));
  return haystack.contains(needle);
}

}  // namespace kelvora
