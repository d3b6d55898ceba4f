// messages.csv: French text messages and e-mails to sort into spam and legitimate ones. Each
// message is a variant of a template (filled names and days, added clues, punctuation,
// capitals); some legitimate messages carry a link or an amount too, and about 3 % of the
// labels are wrong, as they are in any set labelled by hand. With the spam preset, validation
// loss falls until about the seventh of its 25 epochs, then rises as the wrong labels are
// learnt; without the "Indices de spam" transform, fewer spams are found (the path test checks
// both).
#include "exemples/generator/generator_support.h"

namespace kelvora::examples {

namespace {

// Half of the spam carries one clue, a third two, the rest three; a legitimate message carries
// a link, an amount or an exclamation mark, each 3 times in 100.
constexpr double kOneClue = 0.5, kTwoClues = 0.35, kLegitClue = 0.03;

// A message is an ordinary sentence, drawn from a list that spam and legitimate messages share
// (a parcel, an order, an account, an appointment: phishing copies the wording of real
// messages), to which its writer adds clues: a link, an amount, exclamation marks, capitals, a
// hook word. A spam carries one to three of them, a legitimate message now and then one; so no
// word of the sentence gives the class away, and what does, links, "!", capitals and amounts,
// is what the "Indices de spam" transform measures. Each clue being rare, the network learns
// its weight over several epochs rather than in one.
const QStringList kSmsSentences = {
    QStringLiteral("votre colis est arrivé au point relais"), QStringLiteral("on se retrouve à {heure} devant la gare ?"),
    QStringLiteral("votre commande est prête"), QStringLiteral("je serai en retard de 10 minutes"),
    QStringLiteral("votre rendez-vous est confirmé {jour} à {heure}"), QStringLiteral("tu peux acheter du pain en rentrant ?"),
    QStringLiteral("votre compte a été mis à jour"), QStringLiteral("merci pour hier soir, c'était super"),
    QStringLiteral("votre livraison est prévue {jour}"), QStringLiteral("on mange ensemble {jour} midi ?"),
    QStringLiteral("un message vous attend"), QStringLiteral("n'oublie pas la réunion {jour} à {heure}"),
    QStringLiteral("votre dossier a bien été reçu"), QStringLiteral("je suis arrivé, je t'appelle ce soir"),
    QStringLiteral("votre abonnement se termine bientôt"), QStringLiteral("bon anniversaire {prenom}"),
    QStringLiteral("votre remboursement est en cours"), QStringLiteral("le rendez-vous chez le dentiste est décalé à {jour}"),
    QStringLiteral("vous avez un nouveau message"), QStringLiteral("ton colis est chez la voisine"),
    QStringLiteral("votre carte arrive à expiration"), QStringLiteral("regarde ça, c'est pour {jour}"),
};

const QStringList kEmailSentences = {
    QStringLiteral("Bonjour {prenom}, vous trouverez ci-joint le compte rendu de la réunion de {jour}."),
    QStringLiteral("Bonjour, votre commande n° {commande} a bien été expédiée."),
    QStringLiteral("Bonjour à tous, la sortie du club est maintenue {jour}, départ à {heure}."),
    QStringLiteral("Bonjour, votre facture du mois est disponible dans votre espace client."),
    QStringLiteral("Cher client, votre carte bancaire arrive à expiration."),
    QStringLiteral("Bonjour, votre abonnement arrive à échéance le mois prochain."),
    QStringLiteral("Chers parents, la kermesse de l'école aura lieu {jour}."),
    QStringLiteral("Salut {prenom}, voici les photos des vacances."),
    QStringLiteral("Bonjour, je vous confirme notre rendez-vous {jour} à {heure}."),
    QStringLiteral("Bonjour, votre colis n'a pas pu être livré {jour}."),
    QStringLiteral("Madame, Monsieur, votre dossier est en cours de traitement."),
    QStringLiteral("Bonjour, une activité inhabituelle a été relevée sur votre compte."),
    QStringLiteral("Bonjour, votre remboursement a été validé."),
    QStringLiteral("Bonjour {prenom}, le devis pour les travaux de la cuisine est joint à ce message."),
};

// Words that hook the reader, put before the sentence.
const QStringList kHooks = {
    QStringLiteral("Félicitations"), QStringLiteral("Urgent"), QStringLiteral("Gratuit"),
    QStringLiteral("Offre exclusive"), QStringLiteral("Dernier rappel"), QStringLiteral("Gagnant"),
    QStringLiteral("Cadeau"), QStringLiteral("Alerte"), QStringLiteral("Promo"), QStringLiteral("Action requise"),
};

// How an amount appears: a bare sum, in words that both classes use, so that only the
// amount itself, which the transform detects, tells them apart.
const QStringList kAmounts = {
    QStringLiteral("{somme} €"), QStringLiteral("({somme} €)"), QStringLiteral("- {somme} €"),
    QStringLiteral("{somme} euros"),
};

const std::vector<QString> kFirstNames = {
    QStringLiteral("Léa"),  QStringLiteral("Hugo"),  QStringLiteral("Chloé"), QStringLiteral("Nathan"),
    QStringLiteral("Inès"), QStringLiteral("Louis"), QStringLiteral("Manon"), QStringLiteral("Karim"),
};
const std::vector<QString> kDays = {QStringLiteral("lundi"),    QStringLiteral("mardi"),
                                    QStringLiteral("mercredi"), QStringLiteral("jeudi"),
                                    QStringLiteral("vendredi"), QStringLiteral("samedi")};
// Links in many shapes, whose words are each rare: the bag of words hardly sees them, the
// transform counts them all.
const std::vector<QString> kBadLinks = {
    QStringLiteral("https://%1.fr/%2"),   QStringLiteral("https://%1.com/%2"), QStringLiteral("www.%1.com"),
    QStringLiteral("https://%1.info/%2"), QStringLiteral("bit.ly/%2"),         QStringLiteral("https://%1.net/%2"),
    QStringLiteral("https://%1.eu/%2"),   QStringLiteral("tinyurl.com/%2"),    QStringLiteral("www.%1.fr")};
const std::vector<QString> kFriendlyLinks = {QStringLiteral("https://photos.famille-martin.fr/album-%2"),
                                             QStringLiteral("https://ecole-des-tilleuls.fr/infos-%2"),
                                             QStringLiteral("https://%1.fr/%2")};

// Five characters from an alphabet of 32, which leaves out l, o, 0 and 1.
QString code(Rng& rng) {
  static const QString letters = QStringLiteral("abcdefghijkmnpqrstuvwxyz23456789");
  QString text;
  for (int i = 0; i < 5; ++i) text += letters[int(rng.integer(letters.size()))];
  return text;
}

QString fill(Rng& rng, QString text) {
  text.replace(QStringLiteral("{somme}"), QString::number(2 + rng.integer(998)));
  text.replace(QStringLiteral("{numero}"), QStringLiteral("08 9%1 %2 %3")
                                               .arg(rng.integer(10))
                                               .arg(10 + rng.integer(90))
                                               .arg(10 + rng.integer(90)));
  text.replace(QStringLiteral("{commande}"), QString::number(100000 + rng.integer(900000)));
  text.replace(QStringLiteral("{lien}"), QString(pick(rng, kBadLinks)).replace(QStringLiteral("%1"), code(rng)).replace(QStringLiteral("%2"), code(rng)));
  text.replace(QStringLiteral("{lien_ami}"), QString(pick(rng, kFriendlyLinks)).replace(QStringLiteral("%1"), code(rng)).replace(QStringLiteral("%2"), code(rng)));
  text.replace(QStringLiteral("{prenom}"), pick(rng, kFirstNames));
  text.replace(QStringLiteral("{jour}"), pick(rng, kDays));
  text.replace(QStringLiteral("{heure}"),
               QStringLiteral("%1h%2").arg(8 + rng.integer(12)).arg(rng.integer(2) ? u"30" : u""));
  return text;
}

QString capitalised(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

std::vector<QString> listOf(const QStringList& texts) { return {texts.begin(), texts.end()}; }

enum class Clue { link, amount, exclamations, capitals, hook };

// The sentence with its clues, in the order a writer would add them.
QString compose(Rng& rng, const QStringList& sentences, const std::vector<Clue>& clues, bool spammy) {
  const auto has = [&](Clue c) { return std::find(clues.begin(), clues.end(), c) != clues.end(); };
  QString text = fill(rng, pick(rng, listOf(sentences)));
  if (has(Clue::amount))
    text += QStringLiteral(" ") + pick(rng, listOf(kAmounts));
  if (has(Clue::link)) text += QStringLiteral(" ") + (spammy ? QStringLiteral("{lien}") : QStringLiteral("{lien_ami}"));
  text = fill(rng, text);
  if (has(Clue::hook)) text = pick(rng, listOf(kHooks)) + QStringLiteral(" : ") + text;
  text = capitalised(text);
  if (has(Clue::exclamations)) {
    if (text.endsWith(u'.')) text.chop(1);
    text += spammy && rng.next() < 0.5 ? QStringLiteral(" !!!") : QStringLiteral(" !");
  }
  if (has(Clue::capitals)) text = text.toUpper();
  else if (rng.next() < 0.1)
    text[0] = text[0].toLower();
  return text;
}

// One to three clues for a spam, none or now and then one for a legitimate message.
std::vector<Clue> drawClues(Rng& rng, bool spammy) {
  std::vector<Clue> all = {Clue::link, Clue::amount, Clue::exclamations, Clue::capitals, Clue::hook};
  if (!spammy) {
    const double u = rng.next();
    if (u < kLegitClue) return {Clue::link};
    if (u < 2 * kLegitClue) return {Clue::amount};
    if (u < 3 * kLegitClue) return {Clue::exclamations};
    return {};
  }
  rng.shuffle(all);
  const double u = rng.next();
  const size_t count = u < kOneClue ? 1 : u < kOneClue + kTwoClues ? 2 : 3;
  all.resize(count);
  return all;
}

}  // namespace

GeneratedFile messagesFile() {
  Rng rng(44);
  constexpr int kCount = 1200;
  // Who sent what: the counts the spam guide quotes.
  constexpr int kSpam = 476, kSpamUnknown = 428, kLegitKnown = 575;
  constexpr int kSpamWithLegitText = 14, kLegitWithSpamText = 22;  // the wrong labels (3 %)

  struct Slot {
    bool spam;
    bool knownSender;
    bool spamText;
  };
  std::vector<Slot> senders;
  for (int i = 0; i < kSpam; ++i)
    senders.push_back({true, i >= kSpamUnknown, i % 34 != 0 || i / 34 >= kSpamWithLegitText});
  for (int i = 0; i < kCount - kSpam; ++i)
    senders.push_back({false, i < kLegitKnown, i % 32 == 5 && i / 32 < kLegitWithSpamText});
  rng.shuffle(senders);
  const std::vector<char> sms = shuffledFlags(rng, kCount, 718);

  QStringList lines = {QStringLiteral("canal,expediteur_connu,message,categorie")};
  for (int i = 0; i < kCount; ++i) {
    const Slot& s = senders[size_t(i)];
    const bool isSms = sms[size_t(i)];
    const QString message =
        compose(rng, isSms ? kSmsSentences : kEmailSentences, drawClues(rng, s.spamText), s.spamText);
    lines << QStringList{isSms ? QStringLiteral("sms") : QStringLiteral("email"),
                         s.knownSender ? QStringLiteral("oui") : QStringLiteral("non"), csvField(message),
                         s.spam ? QStringLiteral("spam") : QStringLiteral("legitime")}
                 .join(u',');
  }
  return {QStringLiteral("messages.csv"), joinLines(lines, "\r\n")};
}

}  // namespace kelvora::examples
