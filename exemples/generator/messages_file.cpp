// messages.csv: French text messages and e-mails to sort into spam and legitimate ones. Each
// message is a variant of a template (filled senders, added punctuation, capitals); some
// legitimate messages carry a link or an amount too, and about 3 % of the labels are wrong,
// as they are in any set labelled by hand.
#include "exemples/generator/generator_support.h"

namespace kelvora::examples {

namespace {

// The four template lists are indexed by a draw bounded by their size, so adding or removing an
// entry also changes which templates the other rows receive.
const QStringList kSpamSms = {
    QStringLiteral("Félicitations ! Vous avez gagné {montant} €. Réclamez votre gain sur {lien}"),
    QStringLiteral("Votre colis est bloqué. Réglez {petit} € de frais ici : {lien}"),
    QStringLiteral("URGENT : votre compte sera suspendu. Confirmez vos informations sur {lien}"),
    QStringLiteral("Offre exclusive : -70 % sur tout le site, aujourd'hui seulement ! {lien}"),
    QStringLiteral(
        "Vous êtes le grand gagnant de notre tirage ! Appelez le {numero} pour recevoir votre prix"),
    QStringLiteral("Crédit rapide sans justificatif jusqu'à {montant} €, réponse en 24 h : {lien}"),
    QStringLiteral("Dernier rappel : votre amende de {petit} € doit être payée avant ce soir sur {lien}"),
    QStringLiteral("Gagnez un smartphone neuf en répondant à 3 questions : {lien}"),
    QStringLiteral("Remboursement de {petit} euros en attente. Cliquez pour le recevoir : {lien}"),
    QStringLiteral("Travaillez depuis chez vous et gagnez {montant} € par mois ! Infos : {lien}"),
};

// Many of these hold commas, and {petit} brings one of its own; csvField quotes the finished
// message, so templates can be written as plain text.
const QStringList kSpamEmail = {
    QStringLiteral("Bonjour, suite à une erreur de facturation, un remboursement de {petit} € vous est dû. "
                   "Pour le recevoir, complétez le formulaire sur {lien} avant 48 h. Le service client"),
    QStringLiteral("Cher client, votre carte bancaire expire. Mettez à jour vos coordonnées sur {lien} "
                   "pour éviter la suspension de votre compte."),
    QStringLiteral("Vous avez été sélectionné pour recevoir un bon d'achat de {montant} euros. "
                   "Il suffit de confirmer votre adresse : {lien}"),
    QStringLiteral("Investissez {montant} € aujourd'hui et doublez votre capital en un mois, garanti ! "
                   "Inscription gratuite sur {lien}"),
    QStringLiteral("Votre abonnement a été résilié faute de paiement. Réactivez-le pour {petit} € "
                   "seulement : {lien}"),
    QStringLiteral("Perdez 10 kilos en deux semaines sans effort grâce à notre méthode secrète. "
                   "Commandez sur {lien}"),
};

// Templates without a placeholder pass through fill unchanged, though fill still makes its draws
// for them.
const QStringList kLegitSms = {
    QStringLiteral("Salut {prenom}, on se retrouve à {heure} devant la gare ?"),
    QStringLiteral("Je serai en retard de 10 minutes, désolé"),
    QStringLiteral("Tu peux acheter du pain en rentrant ?"),
    QStringLiteral("Bon anniversaire {prenom} ! Grosse bise"),
    QStringLiteral("Le rendez-vous chez le dentiste est décalé à {jour} {heure}"),
    QStringLiteral("Merci pour hier soir, c'était super"),
    QStringLiteral("Je t'ai remboursé les {petit} € du cinéma"),
    QStringLiteral("Regarde cette recette, elle a l'air facile : {lien_ami}"),
    QStringLiteral("On mange ensemble {jour} midi ?"),
    QStringLiteral("Ton colis est arrivé chez la voisine"),
    QStringLiteral("N'oublie pas la réunion de parents {jour} à {heure}"),
    QStringLiteral("Je suis arrivé, je t'appelle ce soir"),
};

const QStringList kLegitEmail = {
    QStringLiteral("Bonjour {prenom}, vous trouverez ci-joint le compte rendu de la réunion de {jour}. "
                   "Bonne journée."),
    QStringLiteral(
        "Bonjour, votre commande n° {commande} a bien été expédiée. Elle arrivera sous trois jours "
        "ouvrés."),
    QStringLiteral("Bonjour à tous, la sortie du club est maintenue {jour}, départ à {heure} du parking."),
    QStringLiteral(
        "Bonjour, la facture de {montant} € pour les travaux de la cuisine est jointe à ce message. "
        "Cordialement"),
    QStringLiteral("Chers parents, la kermesse de l'école aura lieu {jour}. Le programme est en ligne : "
                   "{lien_ami}"),
    QStringLiteral("Salut {prenom}, voici les photos des vacances : {lien_ami} Bises"),
    QStringLiteral("Bonjour, je vous confirme notre rendez-vous {jour} à {heure}. Bien à vous"),
};

const std::vector<QString> kFirstNames = {
    QStringLiteral("Léa"),  QStringLiteral("Hugo"),  QStringLiteral("Chloé"), QStringLiteral("Nathan"),
    QStringLiteral("Inès"), QStringLiteral("Louis"), QStringLiteral("Manon"), QStringLiteral("Karim"),
};
const std::vector<QString> kDays = {QStringLiteral("lundi"),    QStringLiteral("mardi"),
                                    QStringLiteral("mercredi"), QStringLiteral("jeudi"),
                                    QStringLiteral("vendredi"), QStringLiteral("samedi")};
// Fills {lien}, which stands only in the spam templates; %1 receives the text made by code. The
// legitimate templates use {lien_ami}, filled from kFriendlyLinks.
const std::vector<QString> kBadLinks = {
    QStringLiteral("http://gain-rapide.fr/r/%1"), QStringLiteral("bit.ly/%1"),
    QStringLiteral("www.offre-speciale-%1.com"), QStringLiteral("https://suivi-colis.info/%1"),
    QStringLiteral("tinyurl.com/%1")};
const std::vector<QString> kFriendlyLinks = {QStringLiteral("https://photos.famille-martin.fr/album-%1"),
                                             QStringLiteral("https://ecole-des-tilleuls.fr/infos-%1"),
                                             QStringLiteral("https://cuisine-facile.fr/recette-%1")};

// Five characters from an alphabet of 32, which leaves out l, o, 0 and 1.
QString code(Rng& rng) {
  static const QString letters = QStringLiteral("abcdefghijkmnpqrstuvwxyz23456789");
  QString text;
  for (int i = 0; i < 5; ++i) text += letters[int(rng.integer(letters.size()))];
  return text;
}

// Every placeholder gets its value drawn, whether or not the template holds it. The order of the
// replacements is therefore part of the output: swapping two of them changes the messages even
// where neither placeholder appears.
QString fill(Rng& rng, QString text) {
  // From 200 to 5000, in steps of 100.
  text.replace(QStringLiteral("{montant}"), QString::number(100 * (2 + rng.integer(49))));
  // Whole euros from 1 to 60, then possibly fifty cents: 12 and 0.5 are written "12,50".
  const double euros = double(1 + rng.integer(60));
  const double cents = 0.5 * double(rng.integer(2));
  text.replace(QStringLiteral("{petit}"), commaDecimal(euros + cents, 2));
  text.replace(QStringLiteral("{numero}"), QStringLiteral("08 9%1 %2 %3")
                                               .arg(rng.integer(10))
                                               .arg(10 + rng.integer(90))
                                               .arg(10 + rng.integer(90)));
  text.replace(QStringLiteral("{commande}"), QString::number(100000 + rng.integer(900000)));
  // The closing brace belongs to the search text, so this does not touch {lien_ami}.
  text.replace(QStringLiteral("{lien}"), pick(rng, kBadLinks).arg(code(rng)));
  text.replace(QStringLiteral("{lien_ami}"), pick(rng, kFriendlyLinks).arg(code(rng)));
  text.replace(QStringLiteral("{prenom}"), pick(rng, kFirstNames));
  text.replace(QStringLiteral("{jour}"), pick(rng, kDays));
  // From 8h to 19h30, on the hour or the half hour; a full hour is written without minutes, as in
  // "8h".
  text.replace(QStringLiteral("{heure}"),
               QStringLiteral("%1h%2").arg(8 + rng.integer(12)).arg(rng.integer(2) ? u"30" : u""));
  return text;
}

// Punctuation added, shouting, a missing capital: spam shouts more often.
QString vary(Rng& rng, QString text, bool spammy) {
  // A single draw settles both the full stop and the exclamation marks. For spam, below 0.3 the
  // final stop goes and " !!!" is added, from 0.3 to 0.45 it goes and "!!" is added, and above
  // that the text stays. The outer limits of both tests must stay equal, or marks could follow a
  // stop.
  const double u = rng.next();
  if (u < (spammy ? 0.45 : 0.2) && text.endsWith(u'.')) text.chop(1);
  if (u < (spammy ? 0.3 : 0.08))
    text += spammy ? QStringLiteral(" !!!") : QStringLiteral(" !");
  else if (u < (spammy ? 0.45 : 0.2))
    text += QStringLiteral("!!");
  // Capitals apply to the whole message, links included. The draw for a small first letter is made
  // only when the text is not shouted, so it touches about 9 % of spam texts (0.75 × 0.12), not 12
  // %.
  if (rng.next() < (spammy ? 0.25 : 0.04))
    text = text.toUpper();
  else if (rng.next() < 0.12)
    text[0] = text[0].toLower();
  return text;
}

}  // namespace

// Builds the rows in blocks with exact counts, shuffles them, then writes a text for each. Sender,
// label and kind of text are fixed before any wording is drawn, so editing a template leaves those
// counts alone.
GeneratedFile messagesFile() {
  Rng rng(5512);
  constexpr int kCount = 1200;
  // Who sent what: the counts the spam guide quotes.
  constexpr int kSpam = 476, kSpamUnknown = 428, kLegitKnown = 575;
  // 14 + 22 = 36 rows out of 1200. The text is of one kind and the label of the other.
  constexpr int kSpamWithLegitText = 14, kLegitWithSpamText = 22;  // the wrong labels (3 %)

  // spam is the label written to the file, while spamText chooses the templates and the style; the
  // two differ only in the rows labelled wrongly.
  struct Slot {
    bool spam;
    bool knownSender;
    bool spamText;
  };
  std::vector<Slot> senders;
  // The first 428 have an unknown sender and the other 48 a known one. Every 34th row, from 0 to
  // 442, takes a legitimate text: 14 rows, spread over the block so that they do not all share one
  // kind of sender.
  for (int i = 0; i < kSpam; ++i)
    senders.push_back({true, i >= kSpamUnknown, i % 34 != 0 || i / 34 >= kSpamWithLegitText});
  // 724 legitimate rows, the first 575 from known senders. Rows 5, 37 and so on up to 677 take a
  // spam text, 22 in all; row 709 would fit the pattern too, but the limit on i / 32 excludes it.
  for (int i = 0; i < kCount - kSpam; ++i)
    senders.push_back({false, i < kLegitKnown, i % 32 == 5 && i / 32 < kLegitWithSpamText});
  // Until here the rows stand in blocks by label and sender; shuffling mixes them and keeps the
  // counts.
  rng.shuffle(senders);
  // 718 text messages and 482 e-mails, dealt out without regard to label or sender.
  const std::vector<char> sms = shuffledFlags(rng, kCount, 718);

  QStringList lines = {QStringLiteral("canal,expediteur_connu,message,categorie")};
  for (int i = 0; i < kCount; ++i) {
    const Slot& s = senders[size_t(i)];
    const bool isSms = sms[size_t(i)];
    const QStringList& templates =
        s.spamText ? (isSms ? kSpamSms : kSpamEmail) : (isSms ? kLegitSms : kLegitEmail);
    // The template is drawn first, then filled, then varied, so the changes of case also reach the
    // inserted names and links. The style follows the kind of text, not the label: a legitimate
    // text labelled spam is still varied as a legitimate one.
    const QString message = vary(rng, fill(rng, templates[int(rng.integer(templates.size()))]), s.spamText);
    // Only the message can hold a comma or a quote, so it alone goes through csvField, once its
    // text is final.
    lines << QStringList{isSms ? QStringLiteral("sms") : QStringLiteral("email"),
                         s.knownSender ? QStringLiteral("oui") : QStringLiteral("non"), csvField(message),
                         s.spam ? QStringLiteral("spam") : QStringLiteral("legitime")}
                 .join(u',');
  }
  return {QStringLiteral("messages.csv"), joinLines(lines, "\r\n")};
}

}  // namespace kelvora::examples
