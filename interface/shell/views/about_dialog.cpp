/*
 * Builds the about dialog as a single centred column, from the logo down to the button that closes
 * it. The widgets are children of the dialog and are deleted with it. The credits come from a free
 * function, so another view can show the same sentence.
 */
#include "interface/shell/views/about_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/shell/widgets/widgets.h"

namespace kelvora {

QString creditsLine() {
  return QStringLiteral(
      "Kelvora 0.1.0 · © 2026 l’équipe Kelvora · usage pédagogique libre, licence GPL 3 ou ultérieure · "
      "composants tiers : THIRD-PARTY.md");
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setModal(true);
  setWindowTitle(QStringLiteral("À propos de Kelvora"));
  // With side margins of 28 each, at most 460 - 56 = 404 pixels are left for text, which is why
  // the long labels wrap.
  setMaximumWidth(460);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(28, 26, 28, 22);
  layout->setSpacing(12);

  auto* logo = new QLabel(this);
  logo->setPixmap(logoPixmap(56, devicePixelRatioF()));
  logo->setAlignment(Qt::AlignCenter);
  layout->addWidget(logo);
  auto* heading = new QLabel(QStringLiteral("Kelvora 0.1.0"), this);
  heading->setObjectName(QStringLiteral("AboutHeading"));
  heading->setAlignment(Qt::AlignCenter);
  layout->addWidget(heading);
  auto* paragraph = new QLabel(
      QStringLiteral(
          "Laboratoire pédagogique de réseaux de neurones : importez vos données, encodez-les, "
          "construisez un réseau, entraînez-le pour de vrai et inspectez chacun de ses calculs. Tout "
          "fonctionne hors ligne, sur le processeur."),
      this);
  paragraph->setWordWrap(true);
  paragraph->setAlignment(Qt::AlignCenter);
  layout->addWidget(paragraph);
  auto* credits = makeLabel(creditsLine(), LabelRole::muted, this);
  credits->setWordWrap(true);
  credits->setAlignment(Qt::AlignCenter);
  layout->addWidget(credits);
  auto* close = makeButton(QStringLiteral("Fermer"), ButtonKind::primary, this);
  // As the default button, it also answers the Enter key.
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(close, 0, Qt::AlignCenter);
  // The dialog is not shown yet; Qt remembers this choice and applies it when the window becomes
  // active.
  close->setFocus();
}

}  // namespace kelvora
