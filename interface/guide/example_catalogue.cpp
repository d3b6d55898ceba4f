/*
 * Builds the catalogue of guided examples as constant data held in memory; no data file is opened
 * here. Small helpers fill the split, training, transform and network parts, and one function per
 * example assembles a complete entry from them, taking its encoding plan and guide steps from
 * examplePreset and guidePath under the entry's own id. The first call to exampleCatalogue runs
 * all these functions and keeps the result, and findExample hands out pointers into that same
 * list. The two enum functions at the end turn a kind or a level into text.
 */
#include "interface/guide/example_catalogue.h"

#include <initializer_list>

#include "interface/guide/builtin_transforms.h"
#include "interface/guide/example_presets.h"
#include "interface/guide/guide_paths.h"

namespace kelvora {

namespace {

// The defaults every preset starts from, with the entry's own seed and stratification.
SplitSettings split(double seed, bool stratify) {
  // Only these two members differ between entries, so a changed default in SplitSettings alters
  // the split of every example at once.
  SplitSettings settings;
  settings.seed = seed;
  settings.stratify = stratify;
  return settings;
}

// Momentum and weight decay keep their defaults in every entry.
TrainingSettings training(const char* optimizer, double learningRate, double batchSize, double epochs,
                          double seed) {
  TrainingSettings settings;
  // The name is unwrapped without a fallback, so it must be one parseOptimizer accepts. Entries
  // here pass "sgd" or "adam".
  settings.optimizer = parseOptimizer(optimizer).value();
  settings.learningRate = learningRate;
  settings.batchSize = batchSize;
  settings.epochs = epochs;
  settings.seed = seed;
  return settings;
}

// Copies of the built-in transforms with these ids, in this order (an unknown id is skipped,
// which the catalogue's tests catch).
std::vector<CustomTransform> builtins(std::initializer_list<const char*> ids) {
  std::vector<CustomTransform> list;
  // Copying the transform makes each entry own its list, independent of the built-in table. Ids
  // are read as Latin-1, so keep them plain ASCII.
  for (const char* id : ids)
    if (const CustomTransform* t = findBuiltinTransform(QString::fromLatin1(id))) list.push_back(*t);
  return list;
}

// Units is a double, so the autoencoder's int input count converts implicitly when passed here.
// The designated initialisers must follow the declaration order of LayerSpec's members, and a
// member left out keeps its default.
LayerSpec dense(const char* id, double units, const char* activation) {
  return {.kind = "dense", .id = id, .units = units, .activation = activation};
}

// 2 -> 8 relu -> 3 softmax: small enough to follow one example through by hand.
ModelSpec fruitsNetwork() {
  // The input size is fixed, so the fruits encoding plan must yield exactly two numbers per row,
  // and the three softmax units match the three fruits. Leaving biases aside, that makes 2 × 8 + 8
  // × 3 = 40 weights.
  return {.inputSize = 2,
          .layers = {dense("cache-1", 8, "relu"), dense("sortie", 3, "softmax")},
          .loss = "crossEntropy"};
}

// inputs -> hidden tanh -> 2 linear -> hidden tanh -> inputs sigmoid: a code of two numbers
// that the latent map can draw.
ModelSpec autoencoder(int inputs, double hidden) {
  // The output layer repeats the input width because the target is the input itself. Its sigmoid
  // stays between 0 and 1, so encoded values outside that range could never be reproduced. With 36
  // inputs and 16 hidden units the widths run 36, 16, 2, 16, 36; the "code" layer is linear, so
  // the two latent numbers are not bounded.
  return {.inputSize = inputs,
          .layers = {dense("encodeur", hidden, "tanh"), dense("code", 2, "linear"),
                     dense("decodeur", hidden, "tanh"), dense("sortie", inputs, "sigmoid")},
          .loss = "mse"};
}

// The id is written three times: in .id, for examplePreset and for guidePath. All three must
// change together, here and in every entry below, and since projects store the id, renaming it
// also breaks the link from saved projects. This is the one entry trained with plain "sgd", at a
// rate of 0.1, and one of the three that bring their own network.
ExampleEntry fruitsExample() {
  return {
      .id = QStringLiteral("fruits"),
      .kind = ExampleKind::synthetique,
      .title = QStringLiteral("Reconnaître un fruit"),
      .task = Task::classification,
      .level = ExampleLevel::debutant,
      .duration = QStringLiteral("10 min"),
      .file = QStringLiteral("fruits.csv"),
      .source = std::nullopt,
      .summary = QStringLiteral("À partir du sucre et de l’acidité d’un jus, deviner s’il vient d’un citron, "
                                "d’une pomme ou d’un raisin."),
      .goal = QStringLiteral("Classification supervisée : comprendre entrées, prédictions, perte, gradients "
                             "et mise à jour des poids."),
      .split = split(7, true),
      .encoding = examplePreset(QStringLiteral("fruits")),
      .transforms = builtins({}),
      .model = fruitsNetwork(),
      .training = training("sgd", 0.1, 16, 40, 11),
      .steps = guidePath(QStringLiteral("fruits")),
  };
}

// No network is given, so one is proposed from the encoded data. The input width depends on how
// the plan encodes columns such as the district, and a size fixed here would have to follow each
// change to the plan. The price is a continuous target, hence no stratification.
ExampleEntry logementsExample() {
  return {
      .id = QStringLiteral("logements"),
      .kind = ExampleKind::synthetique,
      .title = QStringLiteral("Estimer le prix d’un logement"),
      .task = Task::regression,
      .level = ExampleLevel::intermediaire,
      .duration = QStringLiteral("15 min"),
      .file = QStringLiteral("logements.json"),
      .source = std::nullopt,
      .summary = QStringLiteral("Prédire un prix en euros à partir de la surface, du quartier, de l’année, "
                                "de l’étage et de l’ascenseur."),
      .goal = QStringLiteral("Régression supervisée : prédire une valeur numérique, mesurer l’erreur en "
                             "euros (MAE, RMSE) et le R²."),
      .split = split(21, false),
      .encoding = examplePreset(QStringLiteral("logements")),
      .transforms = builtins({}),
      .model = std::nullopt,
      .training = training("adam", 0.005, 32, 80, 5),
      .steps = guidePath(QStringLiteral("logements")),
  };
}

// The 36 inputs are the 6 × 6 pixels of one image, so the encoding must deliver exactly that many
// values, scaled between 0 and 1 for the sigmoid output. There is no label to stratify on.
ExampleEntry glyphesExample() {
  return {
      .id = QStringLiteral("glyphes"),
      .kind = ExampleKind::synthetique,
      .title = QStringLiteral("Compresser des images sans étiquette"),
      .task = Task::autoencoder,
      .level = ExampleLevel::intermediaire,
      .duration = QStringLiteral("10 min"),
      .file = QStringLiteral("glyphes.jsonl"),
      .source = std::nullopt,
      .summary = QStringLiteral("Un autoencodeur apprend à résumer des images de 6 × 6 pixels en 2 nombres, "
                                "puis à les reconstruire."),
      .goal = QStringLiteral("Apprentissage non supervisé : objectif de reconstruction, erreur de "
                             "reconstruction, espace latent."),
      .split = split(33, false),
      .encoding = examplePreset(QStringLiteral("glyphes")),
      .transforms = builtins({}),
      .model = autoencoder(36, 16),
      .training = training("adam", 0.01, 16, 60, 3),
      .steps = guidePath(QStringLiteral("glyphes")),
  };
}

// Stratification is on, as in every classification entry of the catalogue, to keep the share of
// each class similar across the parts of the split. The plan's custom step refers to
// "indices-spam" by name, so the id here and the one in the preset must agree.
ExampleEntry spamExample() {
  return {
      .id = QStringLiteral("spam"),
      .kind = ExampleKind::synthetique,
      .title = QStringLiteral("Filtrer les spams"),
      .task = Task::classification,
      .level = ExampleLevel::intermediaire,
      .duration = QStringLiteral("15 min"),
      .file = QStringLiteral("messages.csv"),
      .source = std::nullopt,
      .summary = QStringLiteral(
          "Détecter les messages indésirables à partir de leurs mots, de leur forme et de leur expéditeur."),
      .goal = QStringLiteral("Classification de texte : sac de mots, transformation JavaScript "
                             "personnalisée, précision et rappel."),
      .split = split(55, true),
      .encoding = examplePreset(QStringLiteral("spam")),
      .transforms = builtins({"indices-spam"}),
      .model = std::nullopt,
      .training = training("adam", 0.005, 32, 25, 8),
      .steps = guidePath(QStringLiteral("spam")),
  };
}

// ExampleSource is filled by position: name, author, address, licence, changes. All five are
// QString, so two swapped arguments would still compile and show a wrong attribution. Entries of
// kind reel carry a source; the others hold nullopt. With 5 574 messages in batches of 32, an
// epoch has at most 175 batches, so 12 epochs make at most 2 100 weight updates.
ExampleEntry smsReelsExample() {
  return {
      .id = QStringLiteral("sms-reels"),
      .kind = ExampleKind::reel,
      .title = QStringLiteral("Vrais SMS : spam ou pas ?"),
      .task = Task::classification,
      .level = ExampleLevel::intermediaire,
      .duration = QStringLiteral("15 min"),
      .file = QStringLiteral("reels/sms-spam.txt"),
      .source =
          ExampleSource{
              QStringLiteral("SMS Spam Collection"),
              QStringLiteral("Tiago A. Almeida, José María Gómez Hidalgo ; UCI Machine Learning Repository"),
              QStringLiteral("https://archive.ics.uci.edu/dataset/228/sms+spam+collection"),
              QStringLiteral("Creative Commons Attribution 4.0 (CC BY 4.0)"),
              QStringLiteral("Aucun : fichier d’origine, au format « étiquette, tabulation, texte ».")},
      .summary = QStringLiteral("5 574 vrais SMS en anglais, étiquetés « spam » ou « ham » (légitime). Le "
                                "pendant réel du parcours synthétique."),
      .goal = QStringLiteral("Classification de textes réels : un fichier texte brut, un sac de mots, et des "
                             "indices de forme calculés en JavaScript."),
      .split = split(228, true),
      .encoding = examplePreset(QStringLiteral("sms-reels")),
      .transforms = builtins({"signes-sms"}),
      .model = std::nullopt,
      .training = training("adam", 0.003, 32, 12, 4),
      .steps = guidePath(QStringLiteral("sms-reels")),
  };
}

// The file is small, which goes with a batch of 16 and more epochs: at most 22 batches for 344
// rows, or 880 updates over 40 epochs. "NA" stays in the file as text, so handling missing values
// is part of the exercise.
ExampleEntry manchotsExample() {
  return {
      .id = QStringLiteral("manchots"),
      .kind = ExampleKind::reel,
      .title = QStringLiteral("Trois espèces de manchots"),
      .task = Task::classification,
      .level = ExampleLevel::debutant,
      .duration = QStringLiteral("10 min"),
      .file = QStringLiteral("reels/manchots.csv"),
      .source =
          ExampleSource{QStringLiteral("Palmer Penguins"),
                        QStringLiteral("Allison Horst, Alison Hill, Kristen Gorman ; données recueillies par "
                                       "Kristen Gorman et le programme Palmer Station LTER"),
                        QStringLiteral("https://allisonhorst.github.io/palmerpenguins/"),
                        QStringLiteral("CC0 1.0 (domaine public)"),
                        QStringLiteral(
                            "En-têtes traduits en français ; valeurs d’origine conservées, « NA » compris.")},
      .summary = QStringLiteral("344 manchots de l’Antarctique : mesures du bec, des nageoires, masse, île "
                                "et sexe. Des valeurs manquantes à traiter."),
      .goal = QStringLiteral("Classification sur données réelles incomplètes : valeurs manquantes, "
                             "catégories, et une variable calculée en JavaScript."),
      .split = split(2007, true),
      .encoding = examplePreset(QStringLiteral("manchots")),
      .transforms = builtins({"forme-bec"}),
      .model = std::nullopt,
      .training = training("adam", 0.01, 16, 40, 7),
      .steps = guidePath(QStringLiteral("manchots")),
  };
}

// The intensities run from 0 to 16 in the file and have to be brought between 0 and 1 by the
// encoding, so a pixel of 8 becomes 0.5.
ExampleEntry chiffres8x8Example() {
  return {
      .id = QStringLiteral("chiffres-8x8"),
      .kind = ExampleKind::reel,
      .title = QStringLiteral("Chiffres manuscrits 8 × 8"),
      .task = Task::classification,
      .level = ExampleLevel::intermediaire,
      .duration = QStringLiteral("10 min"),
      .file = QStringLiteral("reels/chiffres-8x8.jsonl"),
      .source =
          ExampleSource{
              QStringLiteral("Optical Recognition of Handwritten Digits"),
              QStringLiteral("Ethem Alpaydin, Cenk Kaynak ; UCI Machine Learning Repository"),
              QStringLiteral(
                  "https://archive.ics.uci.edu/dataset/80/optical+recognition+of+handwritten+digits"),
              QStringLiteral("Creative Commons Attribution 4.0 (CC BY 4.0)"),
              QStringLiteral("Fichiers d’entraînement et de test réunis en JSON Lines : 64 intensités de 0 à "
                             "16, le chiffre, et l’origine du fichier.")},
      .summary = QStringLiteral(
          "5 620 chiffres écrits à la main, réduits à 8 × 8 pixels. Un vecteur de 64 nombres par image."),
      .goal = QStringLiteral("Classification d’images : un vecteur en entrée, ramené entre 0 et 1, et des "
                             "traits calculés en JavaScript."),
      .split = split(1998, true),
      .encoding = examplePreset(QStringLiteral("chiffres-8x8")),
      .transforms = builtins({"traits-chiffre"}),
      .model = std::nullopt,
      .training = training("adam", 0.003, 32, 15, 8),
      .steps = guidePath(QStringLiteral("chiffres-8x8")),
  };
}

// Reads the same file as the previous entry, so a change to that file affects both. The split seed
// is also the same, but stratification is off here because the digit is not a target; do not count
// on both examples placing the same rows in the same part. The 64 inputs are the 8 × 8 pixels,
// giving widths 64, 32, 2, 32, 64.
ExampleEntry chiffresLatentsExample() {
  return {
      .id = QStringLiteral("chiffres-latents"),
      .kind = ExampleKind::reel,
      .title = QStringLiteral("Chiffres : l’espace latent"),
      .task = Task::autoencoder,
      .level = ExampleLevel::avance,
      .duration = QStringLiteral("10 min"),
      .file = QStringLiteral("reels/chiffres-8x8.jsonl"),
      .source =
          ExampleSource{
              QStringLiteral("Optical Recognition of Handwritten Digits"),
              QStringLiteral("Ethem Alpaydin, Cenk Kaynak ; UCI Machine Learning Repository"),
              QStringLiteral(
                  "https://archive.ics.uci.edu/dataset/80/optical+recognition+of+handwritten+digits"),
              QStringLiteral("Creative Commons Attribution 4.0 (CC BY 4.0)"),
              QStringLiteral("Fichiers d’entraînement et de test réunis en JSON Lines.")},
      .summary = QStringLiteral("Le même jeu, sans étiquette : un autoencodeur résume chaque chiffre en 2 "
                                "nombres, puis le redessine."),
      .goal = QStringLiteral("Apprentissage non supervisé sur des images réelles : reconstruction, et carte "
                             "de l’espace latent."),
      .split = split(1998, false),
      .encoding = examplePreset(QStringLiteral("chiffres-latents")),
      .transforms = builtins({}),
      .model = autoencoder(64, 32),
      .training = training("adam", 0.005, 32, 30, 9),
      .steps = guidePath(QStringLiteral("chiffres-latents")),
  };
}

// The jury's mark is treated as a number rather than as one class per mark, so predicting 6 for a
// wine marked 7 costs less than predicting 3.
ExampleEntry vinsExample() {
  return {
      .id = QStringLiteral("vins"),
      .kind = ExampleKind::reel,
      .title = QStringLiteral("Noter un vin"),
      .task = Task::regression,
      .level = ExampleLevel::intermediaire,
      .duration = QStringLiteral("15 min"),
      .file = QStringLiteral("reels/vins.csv"),
      .source = ExampleSource{QStringLiteral("Wine Quality"),
                              QStringLiteral("Paulo Cortez, António Cerdeira, Fernando Almeida, Telmo Matos, "
                                             "José Reis ; UCI Machine Learning Repository"),
                              QStringLiteral("https://archive.ics.uci.edu/dataset/186/wine+quality"),
                              QStringLiteral("Creative Commons Attribution 4.0 (CC BY 4.0)"),
                              QStringLiteral("Rouges et blancs réunis dans un seul fichier, colonne « "
                                             "couleur » ajoutée, en-têtes traduits.")},
      .summary = QStringLiteral("6 497 vins portugais (vinho verde) : onze analyses de laboratoire et la "
                                "note d’un jury, de 0 à 10."),
      .goal = QStringLiteral(
          "Régression sur des mesures physico-chimiques réelles, et une variable dérivée en JavaScript."),
      .split = split(2009, false),
      .encoding = examplePreset(QStringLiteral("vins")),
      .transforms = builtins({"part-so2-libre"}),
      .model = std::nullopt,
      .training = training("adam", 0.003, 32, 40, 10),
      .steps = guidePath(QStringLiteral("vins")),
  };
}

// Two seeds share the value 1994: the one in the source text tells how the 6 000 rows were
// sampled, while the one given to split divides those rows for training. Changing the second
// leaves the shipped sample as it is.
ExampleEntry revenusExample() {
  return {
      .id = QStringLiteral("revenus"),
      .kind = ExampleKind::reel,
      .title = QStringLiteral("Revenus et équité"),
      .task = Task::classification,
      .level = ExampleLevel::avance,
      .duration = QStringLiteral("20 min"),
      .file = QStringLiteral("reels/revenus-adult.csv"),
      .source = ExampleSource{QStringLiteral("Adult (Census Income)"),
                              QStringLiteral("Barry Becker, Ronny Kohavi ; UCI Machine Learning Repository"),
                              QStringLiteral("https://archive.ics.uci.edu/dataset/2/adult"),
                              QStringLiteral("Creative Commons Attribution 4.0 (CC BY 4.0)"),
                              QStringLiteral("Échantillon reproductible de 6 000 personnes sur 32 561 "
                                             "(graine 1994), en-têtes traduits, « ? » d’origine conservés.")},
      .summary = QStringLiteral("6 000 personnes du recensement américain de 1994 : âge, études, profession, "
                                "heures… Revenu au-dessus de 50 000 $ ou non."),
      .goal = QStringLiteral("Classification sur données sociales : valeurs « ? », nombreuses catégories, et "
                             "une question d’équité."),
      .split = split(1994, true),
      .encoding = examplePreset(QStringLiteral("revenus")),
      .transforms = builtins({"capital-net"}),
      .model = std::nullopt,
      .training = training("adam", 0.003, 32, 15, 11),
      .steps = guidePath(QStringLiteral("revenus")),
  };
}

// The path must stay equal to annecySalesFile in dvf_preparation.h, since the file prepared there
// is the one this entry names. The source text describes the same reductions as that preparation,
// so a change to its filter or rounding must be carried over here. The 1 541 sales in the summary
// are fixed text, not a count taken from the file.
ExampleEntry annecyExample() {
  return {
      .id = QStringLiteral("annecy"),
      .kind = ExampleKind::reel,
      .title = QStringLiteral("Les prix de l’immobilier à Annecy"),
      .task = Task::regression,
      .level = ExampleLevel::intermediaire,
      .duration = QStringLiteral("15 min"),
      .file = QStringLiteral("reels/ventes-annecy-2024.csv"),
      .source =
          ExampleSource{
              QStringLiteral("Demandes de valeurs foncières (DVF), Annecy, 2024"),
              QStringLiteral("Direction générale des Finances publiques (DGFiP), publié sur data.gouv.fr"),
              QStringLiteral("https://www.data.gouv.fr/fr/datasets/demandes-de-valeurs-foncieres/"),
              QStringLiteral("Licence Ouverte 2.0 (Etalab)"),
              QStringLiteral("Ventes d’un seul logement (appartement ou maison), dépendances comptées ; sans "
                             "adresse, parcelle ni identifiant ; date réduite au mois, position arrondie à "
                             "environ 1 km. Toute tentative de réidentification des personnes est interdite "
                             "par les conditions de réutilisation des DVF.")},
      .summary = QStringLiteral("1 541 ventes de logements à Annecy en 2024 : surface, pièces, terrain, "
                                "quartier approximatif, mois de vente, prix."),
      .goal = QStringLiteral("Régression sur un vrai marché : prix très étalés, logarithme réversible, et "
                             "saisonnalité encodée en JavaScript."),
      .split = split(2024, false),
      .encoding = examplePreset(QStringLiteral("annecy")),
      .transforms = builtins({"saison"}),
      .model = std::nullopt,
      .training = training("adam", 0.003, 32, 60, 12),
      .steps = guidePath(QStringLiteral("annecy")),
  };
}

// The only entry of kind atelier, and the only one with several transforms; each of the three must
// match a custom step of the plan.
ExampleEntry atelierPiegesExample() {
  return {
      .id = QStringLiteral("atelier-pieges"),
      .kind = ExampleKind::atelier,
      .title = QStringLiteral("Atelier : un fichier piégé"),
      .task = Task::regression,
      .level = ExampleLevel::debutant,
      .duration = QStringLiteral("20 min"),
      .file = QStringLiteral("pieges/ventes-cafe-piegees.csv"),
      .source = std::nullopt,
      .summary = QStringLiteral("Des ventes de café saisies à la main : boutiques mal orthographiées, prix "
                                "en texte, températures « NA », « ? » ou « inf », lignes mal formées."),
      .goal = QStringLiteral("Repérer et réparer les défauts courants d’un fichier, avec des étapes "
                             "visuelles et trois petites fonctions JavaScript."),
      .split = split(42, false),
      .encoding = examplePreset(QStringLiteral("atelier-pieges")),
      .transforms = builtins({"jour-semaine", "boutique-normalisee", "prix-texte"}),
      .model = std::nullopt,
      .training = training("adam", 0.005, 16, 60, 13),
      .steps = guidePath(QStringLiteral("atelier-pieges")),
  };
}

}  // namespace

const std::vector<ExampleEntry>& exampleCatalogue() {
  // Built on the first call, once even if several threads arrive together, and unchanged
  // afterwards, so references and pointers into it stay valid while the program runs. The
  // functions called during this build must not call exampleCatalogue or findExample themselves:
  // re-entering the initialisation of a local static is undefined behaviour. The order written
  // here is the order of the cards.
  static const std::vector<ExampleEntry> catalogue = {
      fruitsExample(),   logementsExample(), glyphesExample(),     spamExample(),
      smsReelsExample(), manchotsExample(),  chiffres8x8Example(), chiffresLatentsExample(),
      vinsExample(),     revenusExample(),   annecyExample(),      atelierPiegesExample()};
  return catalogue;
}

// Compares ids exactly, case included: "fruits" is found, "Fruits" gives nullptr. The caller must
// test the result and must not delete it, as the catalogue owns the entry.
const ExampleEntry* findExample(const std::optional<QString>& id) {
  if (!id) return nullptr;
  for (const ExampleEntry& entry : exampleCatalogue())
    if (entry.id == *id) return &entry;
  return nullptr;
}

QString exampleKindName(ExampleKind kind) {
  // With no default case, compilers that check enum switches can warn when a new kind is left out.
  switch (kind) {
    case ExampleKind::synthetique:
      return QStringLiteral("synthetique");
    case ExampleKind::reel:
      return QStringLiteral("reel");
    case ExampleKind::atelier:
      return QStringLiteral("atelier");
  }
  // Reached only by a value outside the enumerators, which gives a null QString.
  return {};
}

// Accented text for display, unlike the plain ASCII names of the kinds, so it is a poor key for
// storing or comparing a level.
QString exampleLevelText(ExampleLevel level) {
  switch (level) {
    case ExampleLevel::debutant:
      return QStringLiteral("Débutant");
    case ExampleLevel::intermediaire:
      return QStringLiteral("Intermédiaire");
    case ExampleLevel::avance:
      return QStringLiteral("Avancé");
  }
  return {};
}

}  // namespace kelvora
