/*
 * Builds one constant table of step descriptions on first use and answers every lookup from it.
 * The table is a function-local static filled by a lambda, so it is initialized once even when
 * several threads make the first call, and later calls return the same object. Label and
 * default-step lookups both go through stepTypeInfo, which uses the numeric value of the enum as
 * the index. The order of the add calls is therefore part of the contract: it must follow the
 * enum.
 */
#include "interface/encoding/step_catalogue.h"

namespace kelvora {

const std::vector<StepTypeInfo>& stepCatalogue() {
  static const std::vector<StepTypeInfo> catalogue = [] {
    std::vector<StepTypeInfo> list;
    // Each entry starts from a plain StepSpec, receives its type, and then setDefaults writes only
    // the parameters that differ. setDefaults is a bare function pointer, so the lambdas passed
    // here cannot capture anything. The two flags come in the order fitted, invertible.
    const auto add = [&list](StepType type, QString label, QString hint, bool fitted, bool invertible,
                             void (*setDefaults)(StepSpec&)) {
      StepSpec defaults;
      defaults.type = type;
      setDefaults(defaults);
      list.push_back({type, std::move(label), std::move(hint), fitted, invertible, std::move(defaults)});
    };
    add(StepType::impute, QStringLiteral("Compléter les valeurs manquantes"),
        QStringLiteral("Remplace une case vide par la moyenne, la médiane, la valeur la plus fréquente ou "
                       "une constante."),
        true, false, [](StepSpec& d) { d.strategy = ImputeStrategy::median; });
    add(StepType::number, QStringLiteral("Lire comme un nombre"),
        QStringLiteral("Convertit le texte en nombre (« 3,5 » et « 3.5 » acceptés). Un texte non numérique "
                       "est signalé."),
        false, true, [](StepSpec& d) { (void)d; });
    add(StepType::boolean, QStringLiteral("Oui / non → 1 / 0"),
        QStringLiteral("vrai, oui, yes, true, 1 deviennent 1 ; faux, non, no, false, 0 deviennent 0."), false,
        false, [](StepSpec& d) { (void)d; });
    add(StepType::standardize, QStringLiteral("Standardiser"),
        QStringLiteral("(x - moyenne) / écart-type : centre la colonne sur 0 avec une dispersion de 1. Les "
                       "réseaux apprennent mieux sur des valeurs de cette taille."),
        true, true, [](StepSpec& d) { (void)d; });
    add(StepType::minmax, QStringLiteral("Ramener entre 0 et 1"),
        QStringLiteral("(x - min) / (max - min), min et max mesurés sur l’entraînement."), true, true,
        [](StepSpec& d) { (void)d; });
    add(StepType::log1p, QStringLiteral("Logarithme ln(1 + x)"),
        QStringLiteral("Resserre les grandes valeurs : utile pour des prix ou des comptages très étalés."),
        false, true, [](StepSpec& d) { (void)d; });
    // Not fitted, because the bounds are parameters of the step and not measured; not invertible,
    // because with the default bounds 5 and 9 both become 1.
    add(StepType::clip, QStringLiteral("Borner"),
        QStringLiteral("Ramène les valeurs hors de [min, max] sur la borne la plus proche."), false, false,
        [](StepSpec& d) {
          d.min = 0;
          d.max = 1;
        });
    add(StepType::oneHot, QStringLiteral("One-hot (une colonne par catégorie)"),
        QStringLiteral("« rouge » devient [1, 0, 0], « vert » [0, 1, 0]… Les catégories viennent de "
                       "l’entraînement ; une inconnue donne que des zéros."),
        true, false, [](StepSpec& d) { d.maxCategories = 20; });
    add(StepType::bagOfWords, QStringLiteral("Sac de mots"),
        QStringLiteral("Une colonne par mot du vocabulaire (les plus fréquents à l’entraînement) : 1 si le "
                       "mot est présent, 0 sinon."),
        true, false, [](StepSpec& d) { d.vocabSize = 50; });
    add(StepType::textStats, QStringLiteral("Longueur du texte"),
        QStringLiteral("Deux nombres : le nombre de caractères et le nombre de mots."), false, false,
        [](StepSpec& d) { (void)d; });
    add(StepType::vector, QStringLiteral("Vecteur de nombres"),
        QStringLiteral("Utilise une liste de nombres telle quelle ; toutes doivent avoir la même longueur."),
        true, false, [](StepSpec& d) { (void)d; });
    add(StepType::custom, QStringLiteral("Transformation JavaScript"),
        QStringLiteral("Votre propre fonction, exécutée dans un bac à sable isolé."), false, false,
        [](StepSpec& d) { d.transformId = QString(); });
    return list;
  }();
  return catalogue;
}

// The index is not range-checked, so a new type needs its entry at the matching position; an entry
// inserted elsewhere would shift the label and defaults of the types after it.
const StepTypeInfo& stepTypeInfo(StepType type) {
  // The catalogue is in the order of the enum.
  return stepCatalogue()[size_t(type)];
}

QString stepLabel(StepType type) { return stepTypeInfo(type).label; }

// Returns a copy, so a caller can edit the parameters without touching the shared catalogue.
StepSpec defaultStep(StepType type) { return stepTypeInfo(type).defaults; }

}  // namespace kelvora
