/*
 * Shows the side column in three cards: network-wide checks, the reasons of a proposal, and the
 * catalogue of layer kinds. The constructor builds the cards once; show then refills only the two
 * inner layouts, checks_ and reasons_, so headings and fixed notes stay in place.
 */
#include "interface/lab/views/architecture_side_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/model_spec.h"
#include "interface/lab/views/layer_card.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// The length is passed along because a string_view need not end with a zero byte.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QLabel* paragraph(const QString& text, LabelRole role = LabelRole::none) {
  QLabel* label = makeLabel(text, role);
  label->setWordWrap(true);
  return label;
}

}  // namespace

ArchitectureSidePanel::ArchitectureSidePanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);

  QFrame* checks = makeCard();
  checks->setObjectName(QStringLiteral("EngineChecks"));
  checks->layout()->addWidget(makeLabel(QStringLiteral("Contrôles du moteur"), LabelRole::heading));
  // A layout of its own for the changing part, so show can clear it without touching the heading
  // above or the note below.
  checks_ = new QVBoxLayout;
  checks_->setSpacing(8);
  // The cast is needed because QLayout has no addLayout; it relies on makeCard giving its card a
  // QVBoxLayout.
  static_cast<QVBoxLayout*>(checks->layout())->addLayout(checks_);
  checks->layout()->addWidget(paragraph(
      QStringLiteral(
          "Toute modification est revalidée immédiatement. Un réseau en erreur ne peut pas être entraîné."),
      LabelRole::faint));
  layout->addWidget(checks);

  reasonsCard_ = makeCard();
  reasonsCard_->setObjectName(QStringLiteral("ProposalReasons"));
  reasonsCard_->layout()->addWidget(
      makeLabel(QStringLiteral("Pourquoi cette proposition"), LabelRole::heading));
  reasons_ = new QVBoxLayout;
  reasons_->setSpacing(6);
  static_cast<QVBoxLayout*>(reasonsCard_->layout())->addLayout(reasons_);
  layout->addWidget(reasonsCard_);

  QFrame* kinds = makeCard();
  kinds->setObjectName(QStringLiteral("LayerKinds"));
  kinds->layout()->addWidget(makeLabel(QStringLiteral("Types de couches"), LabelRole::heading));
  // Kinds that are not implemented are listed too, with a muted badge.
  for (const LayerKindInfo& kind : layerKindCatalogue()) {
    auto* row = new QHBoxLayout;
    QLabel* label = paragraph(qs(kind.label), LabelRole::strong);
    row->addWidget(label, 1);
    row->addWidget(kind.implemented ? makeBadge(QStringLiteral("disponible"), BadgeStyle::ok)
                                    : makeBadge(QStringLiteral("pas encore implémenté"), BadgeStyle::muted),
                   0, Qt::AlignTop);
    static_cast<QVBoxLayout*>(kinds->layout())->addLayout(row);
    kinds->layout()->addWidget(paragraph(qs(kind.description), LabelRole::faint));
  }
  layout->addWidget(kinds);
  layout->addStretch(1);
}

// Replaces the previous contents on each call. This overload hides QWidget::show, so a plain
// show() does not compile on this type.
void ArchitectureSidePanel::show(const std::vector<Diagnostic>& diagnostics,
                                 const std::vector<std::string>& reasons) {
  clearLayout(checks_);
  // Tests the whole list, layer diagnostics included: if only a layer has a problem, neither this
  // message nor a callout appears here.
  if (diagnostics.empty()) {
    checks_->addWidget(paragraph(QStringLiteral("Architecture compatible avec les données et l’objectif."),
                                 LabelRole::muted));
  }
  for (const Diagnostic& d : diagnostics) {
    if (d.layerId) continue;
    // Any level other than "error" is drawn as a warning.
    auto* label = new Callout(d.level == "error" ? CalloutKind::bad : CalloutKind::warn, diagnosticText(d));
    label->setObjectName(QStringLiteral("NetworkDiagnostic"));
    checks_->addWidget(label);
  }
  clearLayout(reasons_);
  for (const std::string& reason : reasons)
    reasons_->addWidget(paragraph(QStringLiteral("• ") + QString::fromStdString(reason), LabelRole::muted));
  reasonsCard_->setVisible(!reasons.empty());
}

}  // namespace kelvora
