/*
 * Supplies the French step texts of the guided examples, with the small rules for moving through
 * them. guidePath looks an example id up in a table of builder functions and runs the one that
 * matches; the builder lists its steps through step, which converts the literals and applies the
 * French spacing. The result is a plain vector, built anew on each call, whose order is the order
 * of the guide. A position in it is an index, which currentStepIndex brings back into range, while
 * firstStepForView goes from a screen to its step. Calls share nothing but the constant table.
 */
#include "interface/guide/guide_paths.h"

#include <algorithm>

#include "interface/guide/french_typography.h"

namespace kelvora {

namespace {

// One step; the texts are written with ordinary spaces and get their French spacing here.
GuideStep step(const char* view, const char* title, const char* what, const char* why,
               const char* tryIt = nullptr) {
  GuideStep s;
  // The view is a key, not a text: firstStepForView compares it character by character. It stays
  // plain ASCII, without French spacing, because fromLatin1 reads one byte as one character and
  // would turn a UTF-8 "é" into two wrong ones that match nothing.
  s.view = QString::fromLatin1(view);
  // The texts hold accents and guillemets, which take several bytes in UTF-8, hence fromUtf8.
  // Spacing comes after the conversion because it works on characters: in "Des « ? » partout" the
  // two spaces inside the guillemets become no-break, and the two outside stay ordinary so the
  // line can still wrap there.
  s.title = withFrenchSpacing(QString::fromUtf8(title));
  s.what = withFrenchSpacing(QString::fromUtf8(what));
  s.why = withFrenchSpacing(QString::fromUtf8(why));
  // A step without an experiment to suggest passes no fifth argument, and tryIt then keeps the
  // value GuideStep gives it.
  if (tryIt) s.tryIt = withFrenchSpacing(QString::fromUtf8(tryIt));
  return s;
}

// The one path with an "inspection" step, so firstStepForView finds that view for "fruits" alone.
// Its figures describe a 2-8-3 network: 2 × 8 weights and 8 biases make 24, 8 × 3 weights and 3
// biases make 27, together the 51 parameters quoted. They are typed into the text and computed
// nowhere here, so a change to the example's inputs, hidden layer or classes has to be carried
// over by hand.
std::vector<GuideStep> fruitsPath() {
  // Adjacent literals are joined with nothing between them, so the space between two words has to
  // be written at the end of the first fragment. The guillemets cut in the "encodage" step show
  // it: "« Standardiser " followed by "». " reads as one phrase, and withFrenchSpacing, which
  // receives the joined text, still finds the space before the closing guillemet.
  return {
      step(
          "donnees", "Découvrir les données",
          "Chaque ligne décrit un jus : son sucre (« sucre_brix »), son acidité (« acidite_ph ») et le fruit "
          "dont il vient, la cible. Cliquez sur chaque colonne pour voir son histogramme, et lisez les "
          "valeurs invalides que l’import a signalées.",
          "Un apprentissage supervisé part d’exemples dont on connaît la réponse. Avant tout calcul, on "
          "regarde les données : leurs plages, leurs trous, leurs erreurs de saisie."),
      step("encodage", "Transformer en nombres",
           "Chaque mesure passe par deux étapes : « Compléter les valeurs manquantes », puis « Standardiser "
           "». "
           "Cliquez sur « Appliquer l’encodage » et lisez le résultat : deux entrées, trois classes, et les "
           "lignes écartées avec leur motif.",
           "Un réseau n’apprend bien que sur des nombres de taille comparable. La médiane, la moyenne et "
           "l’écart-type sont mesurés sur l’entraînement seul, puis appliqués tels quels aux autres lignes."),
      step("architecture", "Observer le réseau",
           "Le dessin montre les 2 entrées, une couche cachée de 8 neurones ReLU et une sortie de 3 neurones "
           "softmax, un par fruit. Chaque trait entre deux neurones est un poids que l’entraînement va "
           "ajuster.",
           "2 × 8 poids et 8 biais, puis 8 × 3 poids et 3 biais : 51 paramètres en tout. Softmax change les "
           "trois scores de sortie en probabilités dont la somme vaut 1."),
      step("entrainement", "Entraîner pas à pas",
           "Appuyez plusieurs fois sur « Étape » : la liste « Pas à pas » suit un exemple de la passe avant "
           "au calcul de la perte, puis de la passe arrière à la mise à jour des poids. Lancez ensuite "
           "l’entraînement complet et suivez les courbes de perte.",
           "Apprendre, c’est répéter ce cycle : prédire, mesurer l’erreur, calculer le gradient, puis "
           "corriger chaque poids d’un petit pas.",
           "Passez le taux d’apprentissage de 0,1 à 2, puis à 0,001 : la perte s’emballe, ou n’avance "
           "presque plus. Comparez les trois expériences."),
      step("inspection", "Vérifier un calcul",
           "Choisissez un exemple, puis cliquez sur un neurone du dessin. La somme pondérée, l’activation et "
           "l’erreur du neurone sont lues dans le moteur ; le recalcul à partir des poids affiche « ✓ » "
           "quand il retrouve la même valeur.",
           "Un neurone ne fait rien de mystérieux : une somme de produits, un biais, une fonction. La "
           "rétropropagation lui attribue ensuite sa part de l’erreur.",
           "Gardez un neurone sélectionné, avancez d’un lot avec le bouton « Lot » du panneau « Pas à pas », "
           "puis revenez : « Dernière mise à jour de ce neurone » montre chaque poids avant et après."),
      step(
          "evaluation", "Évaluer sur le test",
          "Le taux de bonnes réponses, la matrice de confusion et la carte de décision portent sur le test : "
          "des jus que le réseau n’a jamais vus. Sur la carte, les points cerclés sont des erreurs.",
          "Réussir sur l’entraînement ne prouve rien : seul le test, qui n’a servi à aucun réglage, mesure "
          "ce que le modèle sait faire sur des exemples nouveaux.",
          "Réduisez la couche cachée à 2 neurones, réentraînez, puis comparez les deux expériences."),
  };
}

// A regression on nested JSON: the quoted column names such as « adresse.quartier » are the
// flattened ones, parent and field joined by a dot, and must be written as the data screen shows
// them. The rate of 0,005 and the batches of 32 are repeated from the example's training settings,
// so both places have to change together.
std::vector<GuideStep> logementsPath() {
  // Applying the encoding is asked for before the "architecture" step, because the proposed
  // network depends on the number of encoded inputs. That is also why the text gives no layer
  // sizes and commits itself only to one linear output, which a single unbounded price needs.
  return {
      step("donnees", "Un fichier JSON imbriqué",
           "Chaque logement est un objet JSON ; son adresse, elle-même un objet, devient les colonnes "
           "« adresse.quartier » et « adresse.ville ». La tâche est « Estimer un nombre », et la cible "
           "« prix_euros ».",
           "Une régression prédit une valeur numérique plutôt qu’une classe. Aplatir les objets imbriqués "
           "donne une table : une ligne par exemple, une colonne par champ."),
      step("encodage", "Des colonnes de natures différentes",
           "Chaque colonne a ses étapes : les nombres sont standardisés, « ascenseur » passe par « Oui / non "
           "→ 1 / 0 », le quartier par un one-hot, et les étages manquants sont complétés par la médiane. "
           "Appliquez l’encodage.",
           "Chaque nature de donnée a sa traduction en nombres. La cible aussi est standardisée : "
           "l’évaluation la ramènera en euros.",
           "Retirez « Standardiser » de « surface_m2 », réappliquez et entraînez : comparez la courbe de "
           "perte des deux expériences."),
      step(
          "architecture", "Une architecture proposée",
          "Aucun réseau n’est imposé : Kelvora en propose un d’après le nombre d’entrées de l’encodage, avec "
          "un seul neurone de sortie, linéaire, pour le prix. « Pourquoi cette proposition » en donne les "
          "raisons.",
          "Une sortie linéaire laisse la valeur libre, sans la borner comme le ferait une sigmoïde : c’est "
          "ce qu’il faut pour estimer un prix.",
          "Cliquez sur « Insérer une couche cachée », entraînez, puis comparez avec le réseau proposé."),
      step("entrainement", "Entraîner avec Adam",
           "L’optimiseur est Adam, avec un taux de 0,005 et des lots de 32 logements. Lancez l’entraînement "
           "et suivez la RMSE de validation, en euros.",
           "Adam adapte le pas de chaque poids à l’historique de ses gradients : il demande moins de "
           "réglages que la descente de gradient simple.",
           "Choisissez SGD avec le même taux, relancez, et comparez les deux expériences."),
      step(
          "evaluation", "Erreur en euros",
          "L’erreur absolue moyenne et la RMSE sont en euros ; le nuage « Prédit en fonction du réel » place "
          "chaque logement du test, et « Les plus grosses erreurs » les liste.",
          "La MAE dit de combien on se trompe en moyenne, la RMSE pèse davantage les grosses erreurs, et "
          "le R² compare le modèle à une prédiction constante."),
  };
}

// An autoencoder shaped 36, 16, 2, 16, 36. The output has as many neurons as the input because the
// loss compares them pixel by pixel, and the code has two so that an image can be placed on a flat
// map. There is no "encodage" step: the request to apply the encoding sits in "donnees", and
// firstStepForView returns -1 for that view.
std::vector<GuideStep> glyphesPath() {
  // The architecture experiment changes the code layer alone, to 1 or 8 neurons. The two ends must
  // stay at 36, since the expected answer for an image is the image itself.
  return {
      step("donnees", "Des images sans réponse",
           "Chaque ligne porte 36 pixels, une image de 6 × 6. La tâche est « Compresser et reconstruire » : "
           "« forme » est ignorée et il n’y a pas de cible. Appliquez ensuite l’encodage, où les pixels "
           "entrent tels quels, en vecteur.",
           "Sans étiquette, le réseau ne peut apprendre qu’à partir des données elles-mêmes : c’est "
           "l’apprentissage non supervisé."),
      step("architecture", "Le goulot d’étranglement",
           "Le réseau passe de 36 entrées à 16 neurones, puis à 2, remonte à 16 et finit sur 36 sorties "
           "sigmoïdes. La couche « code », au milieu, n’a que deux neurones.",
           "Pour reconstruire 36 pixels à partir de 2 nombres, le réseau doit trouver ce qui distingue "
           "vraiment les images : c’est une compression apprise.",
           "Passez la couche « code » à 1 neurone, puis à 8 : comparez l’erreur de reconstruction des "
           "expériences."),
      step("entrainement", "Apprendre à reconstruire",
           "La perte est l’erreur quadratique moyenne entre chaque image et sa reconstruction. Lancez "
           "l’entraînement et regardez-la baisser, époque après époque.",
           "La réponse attendue pour chaque exemple est l’exemple lui-même : l’objectif est de reconstruire, "
           "pas de classer."),
      step("evaluation", "Reconstructions et espace latent",
           "Les images du test sont montrées à côté de leur reconstruction, des mieux aux moins bien "
           "reconstruites. La carte de l’espace latent place chaque image à ses deux nombres de code.",
           "Des images semblables tombent près les unes des autres dans l’espace latent, sans que personne "
           "n’ait dit au réseau ce qu’elles représentent."),
  };
}

// The « message » column is encoded twice, and the two encodings add up: 80 word inputs, plus the
// clues computed by the transformation, plus the channel and the sender. The title says "près de
// 90" and sends the reader to the « Entrées » card for the exact count, because the one-hot part
// depends on how many channels the data hold. Going from 80 to 20 words, as the experiment
// proposes, removes 60 inputs.
std::vector<GuideStep> spamPath() {
  // The last experiment drops the second encoding of « message » and compares the recall, so it
  // depends on the order told in the "encodage" step: bag of words first, transformation second.
  // Swapping them there would make the reader remove the words instead.
  return {
      step("donnees", "Des messages à trier",
           "Chaque message a un texte, un canal, un expéditeur connu ou non, et une catégorie : la cible. "
           "Les valeurs les plus fréquentes de « categorie » montrent la part des spams, et quelques "
           "étiquettes sont fausses, comme dans la vie.",
           "Quand une classe est rare, un modèle qui répond toujours l’autre paraît déjà bon : il faut le "
           "savoir avant d’évaluer."),
      step("encodage", "Deux lectures du même texte",
           "La colonne « message » est encodée deux fois : en sac de mots (les 80 mots les plus fréquents à "
           "l’entraînement), puis par la transformation « Indices de spam », qui compte entre autres les "
           "liens, les « ! » et les majuscules. Ouvrez-la dans l’éditeur, lancez ses tests, puis appliquez "
           "l’encodage.",
           "Le sac de mots dit quels mots sont présents, pas comment le message est écrit. Une "
           "transformation écrite à la main ajoute ce que l’étape visuelle ne voit pas.",
           "Réduisez le vocabulaire de 80 à 20 mots, réappliquez et entraînez : comparez les deux "
           "expériences."),
      step("architecture", "Un réseau à près de 90 entrées",
           "Le dessin montre les entrées : le canal en one-hot, l’expéditeur, les 80 mots et les indices "
           "calculés. La carte « Entrées » en donne le compte exact.",
           "Le nombre d’entrées du réseau est fixé par l’encodage : une entrée par nombre produit, quelle "
           "que soit la colonne d’origine."),
      step("entrainement", "Entraîner",
           "Lancez l’entraînement : 25 époques avec Adam. Suivez la perte de validation et le taux de "
           "bonnes réponses.",
           "Si la perte de validation remonte pendant que celle de l’entraînement baisse, le réseau apprend "
           "les messages par cœur au lieu de généraliser."),
      step("evaluation", "Les erreurs qui comptent",
           "Lisez la précision et le rappel, puis la matrice de confusion : un spam laissé passer et un vrai "
           "message jeté ne sont pas la même erreur.",
           "La précision dit si l’on a raison quand on crie au spam ; le rappel, si l’on trouve tous les "
           "spams. Le bon compromis dépend de ce que coûte chaque erreur.",
           "Retirez le second encodage de « message », réentraînez, et comparez le rappel des deux "
           "expériences."),
  };
}

// The text column gives 150 word inputs and five clues (length, digits, capitals, bait words,
// currency sign), so 155 in all; the list in the text has to keep matching the five it announces.
// This path has four steps and no "architecture", so "evaluation" is at index 3 here and at 4 in
// the spam path: an index means nothing without its example.
std::vector<GuideStep> smsReelsPath() {
  // The final step compares accuracy with the share of legitimate messages for a reason that
  // numbers make plain: if 90 messages of 100 are legitimate, a model that always answers so is
  // right 90 % of the time and has a spam recall of 0.
  return {
      step("donnees", "Un simple fichier texte",
           "Le fichier n’a ni en-tête ni virgules : chaque ligne est une étiquette, une tabulation, puis le "
           "SMS. L’import en fait deux colonnes, « etiquette » et « texte ». Les valeurs les plus fréquentes "
           "de « etiquette » montrent que les spams sont minoritaires.",
           "Les jeux réels arrivent souvent dans des formats bruts : les lire correctement est la première "
           "étape de tout apprentissage."),
      step("encodage", "Les mots et les signes",
           "Le texte est lu deux fois : un sac de 150 mots, et la transformation « Signes d’un SMS "
           "d’appât », qui calcule cinq indices : longueur, part de chiffres, part de majuscules, mots "
           "d’appât comme « free » ou « win », symbole monétaire. Appliquez l’encodage.",
           "Un spam se reconnaît autant à sa forme qu’à son vocabulaire : les indices de forme complètent "
           "les mots.",
           "Dans l’éditeur de la transformation, essayez-la sur les 8 premières lignes : vous lisez les cinq "
           "nombres de chaque SMS."),
      step("entrainement", "Entraîner",
           "Lancez l’entraînement : 12 époques suffisent sur plus de 5 000 messages. Regardez aussi la "
           "vitesse, en exemples par seconde.",
           "Plus il y a d’exemples, plus chaque époque compte de mises à jour des poids : quelques passages "
           "suffisent."),
      step("evaluation", "Lire les bonnes métriques",
           "Comparez le taux de bonnes réponses à la part de SMS légitimes, puis lisez le rappel de la "
           "classe « spam » dans le tableau sous la matrice de confusion.",
           "Avec des classes déséquilibrées, un taux de bonnes réponses élevé peut cacher un modèle qui rate "
           "une bonne part des spams.",
           "Réentraînez sans le second encodage de « texte », puis comparez le rappel des deux "
           "expériences."),
  };
}

// The reference path: every other one follows its pattern.
std::vector<GuideStep> manchotsPath() {
  // Missing measures meet two treatments here. The median fills them in the ordinary encoding,
  // while « Forme du bec » raises an error when its measure is absent, and one error is enough to
  // set the whole row aside. A row without a beak measure is therefore lost although the median
  // could have filled it, and removing that transformation, as the experiment suggests, keeps it.
  // The texts on dropped rows hold only while the plan has both.
  return {
      step("donnees", "Des données de terrain",
           "Les colonnes de mesure et « sexe » contiennent des « NA » : des valeurs que les chercheurs n’ont "
           "pas pu relever.",
           "Une valeur manquante n’est pas un zéro. Il faut décider quoi en faire, et le dire."),
      step("encodage", "Compléter, ou écarter",
           "Les mesures manquantes sont complétées par la médiane de l’entraînement. La transformation "
           "« Forme du bec », elle, lève une erreur sans mesure : ces lignes-là sont écartées, et le rapport "
           "donne le motif.",
           "Compléter garde des exemples mais invente une valeur ; écarter est honnête mais perd des "
           "données. Les deux choix sont visibles ici.",
           "Remplacez « médiane » par « moyenne », ou retirez « forme du bec », et regardez combien de "
           "lignes restent."),
      step("architecture", "Un réseau proposé",
           "Le réseau est généré à partir des dimensions de l’encodage : une entrée par mesure, par "
           "catégorie et par indice.",
           "Comptez les entrées : les one-hot de l’île et du sexe en ajoutent plusieurs."),
      step("entrainement", "Entraîner", "Lancez l’entraînement.",
           "Sur 344 exemples, l’entraînement prend une fraction de seconde : idéal pour multiplier les "
           "essais."),
      step("evaluation", "Qui est confondu avec qui",
           "Regardez la matrice de confusion et les erreurs les plus sûres d’elles.",
           "Deux espèces partagent une île et des mesures proches : c’est entre elles que les erreurs ont le "
           "plus de chances d’apparaître."),
  };
}

// The 67 inputs are the 64 pixels of an 8 × 8 image plus the three features of « Encre et
// symétries », and the 10 classes are the digits. Removing the second encoding, as the experiment
// asks, brings the inputs back to 64, so the figure in the text describes the plan before that
// change.
std::vector<GuideStep> chiffres8x8Path() {
  // The range from 0 to 16 given in the first step prepares the second, where the pixels are
  // brought between 0 and 1; without it the reader would not know why scaling is needed.
  return {
      step(
          "donnees", "Une image, un vecteur",
          "La colonne « pixels » contient pour chaque image une liste de 64 intensités, de 0 à 16. "
          "La colonne « chiffre » est la cible, et « origine » dit de quel fichier d’origine vient la ligne.",
          "Pour un réseau dense, une image n’est qu’une liste de nombres : chaque pixel a sa place, mais "
          "rien ne lui dit que deux pixels sont voisins."),
      step("encodage", "Pixels et traits",
           "« Vecteur de nombres » garde les 64 pixels et « Ramener entre 0 et 1 » les met à l’échelle ; la "
           "transformation « Encre et symétries » ajoute trois traits. Appliquez l’encodage : 67 entrées, "
           "10 classes.",
           "Des entrées à la même échelle aident la descente de gradient ; des traits calculés à la main "
           "résument ce que les pixels ne disent que séparément.",
           "Retirez le second encodage « traits », réappliquez, entraînez, et comparez les deux "
           "expériences."),
      step("entrainement", "Entraîner",
           "Lancez l’entraînement et suivez le taux de bonnes réponses de validation, époque par époque.",
           "Dix classes, 64 pixels : le réseau doit apprendre quelles combinaisons de pixels font un « 3 » "
           "plutôt qu’un « 8 ».",
           "Doublez la taille de lot, relancez, et comparez la durée et la perte finale des deux "
           "expériences."),
      step("evaluation", "Les chiffres qui se ressemblent",
           "Dans la matrice de confusion, cherchez les cases les plus remplies hors de la diagonale, puis "
           "lisez les erreurs les plus sûres d’elles.",
           "Les confusions ne sont pas dues au hasard : elles suivent les ressemblances de forme entre "
           "chiffres, celles qu’un humain pourrait faire aussi."),
  };
}

// Starts directly at "architecture": with no "donnees" or "encodage" step, firstStepForView
// returns -1 for both. The reminder to apply the encoding is therefore placed in the first step,
// ahead of the training that needs it. The network is 64, 32, 2, 32, 64, so each image goes
// through two numbers, one for 32 pixels.
std::vector<GuideStep> chiffresLatentsPath() {
  // Scaling and output layer depend on each other: a sigmoid stays between 0 and 1, so it can
  // redraw scaled pixels but could not reach a raw intensity of 16. Widening the code to 8 neurons
  // improves the drawing at the cost of the map, which shows two of the eight numbers.
  return {
      step("architecture", "64 → 2 → 64",
           "Le réseau est fixé : 64 pixels, 32 neurones tanh, un code de 2 nombres, 32 neurones tanh, puis "
           "64 sorties sigmoïdes. Appliquez l’encodage dans l’écran « Encodage » avant d’entraîner : le "
           "réseau attend 64 pixels ramenés entre 0 et 1.",
           "Le réseau ne voit jamais le chiffre : il doit résumer chaque image en deux nombres qui suffisent "
           "à la redessiner.",
           "Passez la couche « code » de 2 à 8 neurones : la reconstruction s’améliore, mais la carte ne "
           "montre plus que deux des huit nombres."),
      step("entrainement", "Apprendre à redessiner",
           "Lancez l’entraînement : la perte est l’erreur de reconstruction, pixel par pixel, sur des images "
           "ramenées entre 0 et 1.",
           "Des sorties sigmoïdes, entre 0 et 1, ont exactement l’échelle des pixels encodés."),
      step("evaluation", "La carte du code",
           "Regardez les chiffres redessinés à côté des originaux, puis la carte de l’espace latent : chaque "
           "image du test y est placée à ses deux nombres de code.",
           "Sans avoir jamais vu les étiquettes, l’autoencodeur rapproche souvent les images d’un même "
           "chiffre : cette structure vient des données seules."),
  };
}

// The derived input is « so2_libre » divided by « so2_total »: 30 over 120 gives 0.25. The target
// is standardised for training, yet the texts speak of errors in points, because the evaluation is
// reported in the unit of the original column.
std::vector<GuideStep> vinsPath() {
  // The score is an integer treated as a number, so that distance counts: under a squared error,
  // being one point off costs 1 and four points off costs 16, where a classifier would count both
  // as one mistake. It also explains the columns of points in the last step, one per score.
  return {
      step("donnees", "Des analyses et une note",
           "Onze mesures de laboratoire, la couleur du vin, et « qualite », la note donnée par un jury : "
           "c’est la cible, un nombre à estimer.",
           "La note est un entier, mais on la traite comme un nombre : se tromper d’un point est moins grave "
           "que de quatre."),
      step(
          "encodage", "Une variable dérivée",
          "La transformation « Part de SO₂ libre » divise « so2_libre » par « so2_total » pour chaque vin ; "
          "la cible est lue comme un nombre puis standardisée. Appliquez l’encodage.",
          "Un rapport entre deux colonnes est difficile à découvrir pour un petit réseau : le calculer "
          "soi-même, c’est lui donner une connaissance du domaine.",
          "Dans « Tester sur un exemple », suivez la valeur d’un vin à travers chaque étape, jusqu’au nombre "
          "que reçoit le réseau."),
      step("entrainement", "Entraîner",
           "Lancez l’entraînement et suivez la RMSE de validation, exprimée en points de note.",
           "Avec un taux de 0,003 et des lots de 32, la perte baisse régulièrement ; un taux trop grand la "
           "ferait osciller.",
           "Réglez la régularisation L2 à 0,001, relancez, et comparez les deux expériences."),
      step("evaluation", "Une erreur en points de note",
           "La MAE et la RMSE sont en points de note ; dans « Prédit en fonction du réel », les points "
           "s’alignent en colonnes, une par note du jury.",
           "Les notes extrêmes sont rares : le modèle ramène ses prédictions vers le milieu, et le R² mesure "
           "ce qu’il gagne sur une prédiction constante."),
  };
}

// The caps quoted in "encodage", 20 categories per column and 8 for « pays », limit the width of
// the network: a column of 40 distinct values would otherwise add 40 inputs. The rarer values are
// grouped under « (autre) ». These caps belong to the encoding plan, and the text has to follow
// them if they change.
std::vector<GuideStep> revenusPath() {
  // The first two steps depend on each other: « ? » is read as missing at import, which is what
  // lets the encoding replace it by the most frequent value. Read as ordinary text, it would
  // become one more category with its own input.
  return {
      step("donnees", "Des « ? » partout",
           "Dans « statut_emploi », « profession » et « pays », les valeurs inconnues sont écrites « ? ». "
           "Kelvora les lit comme manquantes : le profil de ces colonnes les compte parmi les "
           "« Manquantes ».",
           "Une valeur inconnue n’est pas une catégorie comme une autre : il faut choisir comment la "
           "compléter, et ce choix a des effets."),
      step("encodage", "Beaucoup de catégories",
           "Les catégories manquantes prennent la valeur la plus fréquente, puis chaque catégorie devient un "
           "one-hot (20 au plus par colonne, 8 pour « pays »). La transformation « Capital net (échelle "
           "log) » réunit gain et perte en capital en un seul nombre.",
           "Un one-hot ajoute une entrée par catégorie : au-delà du plafond, les catégories rares sont "
           "regroupées dans « (autre) » pour ne pas multiplier les entrées.",
           "Passez « sexe » et « origine » en « Ignorée » dans l’écran Données, réappliquez et entraînez : "
           "comparez les deux expériences."),
      step("entrainement", "Entraîner",
           "Lancez l’entraînement : 15 époques sur les personnes de l’entraînement.",
           "Le réseau apprend les régularités du recensement de 1994, y compris ses inégalités."),
      step("evaluation", "La question de l’équité",
           "Lisez la précision et le rappel de chaque classe, puis les erreurs les plus sûres d’elles.",
           "Un modèle entraîné sur des données inégales reproduit ces inégalités ; retirer une colonne ne "
           "suffit pas toujours, car d’autres colonnes la reflètent.",
           "Dans « Essayer le modèle sur vos propres valeurs », remplissez avec une ligne, puis changez "
           "seulement « sexe » : comparez les deux prédictions."),
  };
}

// The logarithm makes the loss relative: 200 000 against 220 000 euros and 400 000 against 440 000
// both differ by about ln(1.1) = 0.095, though the gaps in euros are 20 000 and 40 000. Since ln(1
// + x) can be inverted, the evaluation step can still speak in euros.
std::vector<GuideStep> annecyPath() {
  // The month needs two numbers because one cannot close the circle: 12 and 1 are 11 apart as
  // numbers, while December and January are neighbours among twelve points on a circle.
  return {
      step("donnees", "Un vrai marché",
           "Chaque ligne est une vente : type de logement, surface, pièces, terrain, position arrondie, mois "
           "de vente et prix. L’histogramme de « prix_euros » s’étire loin vers la droite.",
           "Quelques ventes très chères pèsent lourd dans une erreur au carré : sans précaution, le réseau "
           "s’épuise à les rattraper."),
      step(
          "encodage", "Logarithme et cercle",
          "Le prix et la surface passent par « Logarithme ln(1 + x) » avant d’être standardisés ; la "
          "transformation « Mois sur un cercle » place le mois de vente sur un cercle, en deux nombres. "
          "Appliquez l’encodage.",
          "Le logarithme est réversible : l’évaluation ramène les prédictions en euros. Sur un cercle, "
          "décembre est voisin de janvier, ce que le numéro du mois ne dit pas.",
          "Retirez le logarithme de la cible, réappliquez et entraînez : comparez l’erreur en euros des deux "
          "expériences."),
      step("entrainement", "Entraîner",
           "Lancez l’entraînement et suivez la perte par époque, sur l’entraînement et sur la validation.",
           "La perte est calculée sur le logarithme du prix : elle mesure des écarts relatifs plutôt que des "
           "euros."),
      step("evaluation", "Les ventes mal estimées",
           "« Les plus grosses erreurs » liste les ventes du test les plus mal estimées, en euros ; survolez "
           "une ligne pour lire la vente d’origine.",
           "L’état du logement, la vue ou l’adresse exacte ne sont pas dans le fichier : une part du prix "
           "reste imprévisible avec ces seules colonnes."),
  };
}

// The three transformations are quoted by name because the reader has to open them in the editor,
// so renaming one in the example means renaming it here. Rows they cannot repair are set aside
// with a reason, which is why the step ends on reading the dropped rows.
std::vector<GuideStep> atelierPiegesPath() {
  // The order goes from inspection to repair to verification, and the last step returns to the
  // data: a large error is to be traced to a misread row before the model is blamed.
  return {
      step("donnees", "Inspecter avant d’apprendre",
           "Lisez les avertissements de l’import, puis chaque colonne : boutiques écrites de plusieurs "
           "façons, prix en texte avec « € », températures « NA », « ? » ou « inf ». Le profil de chaque "
           "colonne compte ses manquantes, ses invalides et ses non finies.",
           "Un réseau apprend les erreurs aussi bien que le reste : un fichier se comprend avant de "
           "s’encoder.",
           "Cliquez sur « boutique » : les valeurs les plus fréquentes montrent combien d’orthographes "
           "désignent la même boutique."),
      step("encodage", "Réparer en JavaScript",
           "Trois transformations font ce que les étapes visuelles ne savent pas faire : « Jour de la "
           "semaine », « Boutique normalisée » et « Prix écrit en texte ». Ouvrez chacune dans l’éditeur, "
           "lancez ses tests, puis appliquez l’encodage et lisez les lignes écartées, par motif.",
           "Une ligne qu’on ne sait pas réparer est écartée avec son motif plutôt que devinée : le rapport "
           "dit exactement ce qui a été perdu."),
      step("entrainement", "Entraîner",
           "Lancez l’entraînement sur les lignes réparées et suivez la perte par époque.",
           "Un petit fichier s’entraîne en un instant : c’est le moment de mesurer l’effet de chaque "
           "réparation."),
      step("evaluation", "Vérifier",
           "Lisez la MAE en cafés vendus, puis les plus grosses erreurs : survolez-les pour voir si une "
           "ligne mal lue en est la cause.",
           "L’évaluation contrôle aussi les données : une erreur énorme trahit souvent une valeur mal lue "
           "plutôt qu’un mauvais modèle."),
  };
}

}  // namespace

// The id is matched exactly and with its case: "sms-reels" finds its path, "SMS-reels" or
// "smsReels" does not. The caller owns the vector it receives.
std::vector<GuideStep> guidePath(const QString& exampleId) {
  using Maker = std::vector<GuideStep> (*)();
  // Built once and holding only pointers to literals and functions. A new example needs its
  // builder above and a row here; without the row its guide comes back empty. The search stops at
  // the first match, so a repeated id would hide the later row.
  static const struct {
    const char* id;
    // A pointer rather than a finished vector, so that only the requested path is converted and
    // spaced, not the texts of all the examples.
    Maker make;
  } paths[] = {{"fruits", fruitsPath},
               {"logements", logementsPath},
               {"glyphes", glyphesPath},
               {"spam", spamPath},
               {"sms-reels", smsReelsPath},
               {"manchots", manchotsPath},
               {"chiffres-8x8", chiffres8x8Path},
               {"chiffres-latents", chiffresLatentsPath},
               {"vins", vinsPath},
               {"revenus", revenusPath},
               {"annecy", annecyPath},
               {"atelier-pieges", atelierPiegesPath}};
  for (const auto& path : paths)
    if (exampleId == QLatin1String(path.id)) return path.make();
  // An unknown id is not an error: with the empty path, currentStepIndex gives 0 and
  // firstStepForView gives -1.
  return {};
}

// Brings a position back inside a path whose length may differ from the one it was taken in: with
// 4 steps, 5 becomes 3 and -2 becomes 0.
int currentStepIndex(int guideStep, int stepCount) {
  // Must come before the clamp: with no steps the upper bound would be -1, below the lower one,
  // and std::clamp is undefined for such bounds. The 0 returned here is not a usable index, so a
  // caller has to check for an empty path before reading a step.
  if (stepCount <= 0) return 0;
  return std::clamp(guideStep, 0, stepCount - 1);
}

// Tells which step to show for a screen. In the "spam" path "evaluation" gives 4; in "vins", which
// has no "architecture" step, that view gives -1.
int firstStepForView(const std::vector<GuideStep>& steps, const QString& view) {
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (steps[i].view == view) return int(i);
  // Test for this value before indexing, and before calling currentStepIndex, which would turn -1
  // into 0 and show the first step as if it belonged to the view.
  return -1;
}

// Gives the name of a column for one example and an empty string for the others, "glyphes"
// included although its guide also shows a latent map.
QString latentColourColumn(const std::optional<QString>& exampleId) {
  // An empty optional compares unequal to a string, so having no example open needs no test of its
  // own. The name returned must match the column of the data exactly; it is the digit label, which
  // the network of that example does not receive.
  return exampleId == QStringLiteral("chiffres-latents") ? QStringLiteral("chiffre") : QString();
}

}  // namespace kelvora
