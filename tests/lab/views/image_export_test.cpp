// The lab's figures as files: an SVG that a real renderer opens, with its texts as text and
// without the export button, and a PNG at twice the size the card is drawn at.
#include "interface/lab/views/image_export.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "interface/lab/views/confusion_matrix.h"
#include "interface/lab/views/line_chart.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {
namespace {

// A card as the pages build them: a title, the figure, the export button under it.
struct Card {
  explicit Card(QWidget* figure, const QString& title) {
    card = makeCard();
    card->layout()->addWidget(makeLabel(title, LabelRole::strong));
    card->layout()->addWidget(figure);
    button = addImageExport(card, title);
    card->resize(640, card->heightForWidth(640) > 0 ? card->heightForWidth(640) : card->sizeHint().height());
    card->show();
  }
  ~Card() { delete card; }
  QFrame* card;
  QPushButton* button;
};

// rsvg-convert (Debian's librsvg2-bin, installed by scripts/install-deps.sh) turns the SVG into
// a PNG; it fails on a document it cannot read.
QSize renderedBySvgRenderer(const QByteArray& svg) {
  QTemporaryDir dir;
  QFile file(dir.filePath("figure.svg"));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(svg);
  file.close();
  QProcess rsvg;
  rsvg.start(QStringLiteral("rsvg-convert"),
             {QStringLiteral("-o"), dir.filePath("figure.png"), file.fileName()});
  EXPECT_TRUE(rsvg.waitForFinished(30000)) << "rsvg-convert did not run: scripts/install-deps.sh installs it";
  EXPECT_EQ(rsvg.exitCode(), 0) << rsvg.readAllStandardError().toStdString();
  return QImage(dir.filePath("figure.png")).size();
}

TEST(ImageExport, ALossCurveBecomesAnSvgWithItsTextsAndATwiceSizedPng) {
  auto* chart = new LineChart;
  chart->setXLabel(QStringLiteral("époques"));
  chart->setSeries(
      {{QStringLiteral("entraînement"), QStringLiteral("accent"), {{1, 0.9}, {2, 0.5}, {3, 0.4}}},
       {QStringLiteral("validation"), QStringLiteral("teal"), {{1, 1.0}, {2, 0.7}, {3, 0.8}}, true}});
  Card c(chart, QStringLiteral("Perte par époque"));
  EXPECT_EQ(c.button->text(), QStringLiteral("Exporter l’image"));

  const QByteArray svg = widgetSvg(c.card, QStringLiteral("Perte par époque"));
  const QString text = QString::fromUtf8(svg);
  EXPECT_TRUE(text.contains(QStringLiteral("<text"))) << "texts drawn as text";
  for (const char* shown : {"Perte par époque", "validation", "époques"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
  EXPECT_FALSE(text.contains(QStringLiteral("Exporter l’image")));
  EXPECT_TRUE(c.button->isVisible()) << "shown again after the drawing";
  const QSize rendered = renderedBySvgRenderer(svg);

  // The figure has the card's size on the screen; the PNG twice as many pixels each way.
  EXPECT_EQ(rendered, c.card->size());
  const QImage png = QImage::fromData(pngBytes(widgetImage(c.card, 2)), "PNG");
  EXPECT_EQ(png.size(), c.card->size() * 2);
}

TEST(ImageExport, AConfusionMatrixIsExportedToo) {
  auto* matrix = new ConfusionMatrix;
  matrix->setMatrix({{5, 1}, {0, 7}}, {QStringLiteral("pomme"), QStringLiteral("poire")});
  Card c(matrix, QStringLiteral("Matrice de confusion"));
  const QByteArray svg = widgetSvg(c.card, QStringLiteral("Matrice de confusion"));
  EXPECT_TRUE(QString::fromUtf8(svg).contains(QStringLiteral("poire")));
  const QSize rendered = renderedBySvgRenderer(svg);
  EXPECT_EQ(rendered, c.card->size());
  EXPECT_EQ(QImage::fromData(pngBytes(widgetImage(c.card, 2)), "PNG").size(), c.card->size() * 2);
}

}  // namespace
}  // namespace kelvora
