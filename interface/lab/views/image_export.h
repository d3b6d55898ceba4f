// Figures a teacher can put into a course sheet: any card of the lab (a chart with its title,
// legend and note; the confusion matrix; the reconstructions) drawn as an SVG, vector with its
// texts as text, and as a PNG at twice the screen resolution, both written into the exports
// folder. "Exporter l’image" sits under each such card.
//
// The cards are built deep inside the pages, and the only outside service they need is the
// export command: the application installs one ImageExporter for them all.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

class QPushButton;
class QWidget;

namespace kelvora {

class DocumentStore;
class UiState;

// The widget as it is drawn now, as an SVG document titled `title` (the texts stay text).
QByteArray widgetSvg(QWidget* widget, const QString& title);
// The widget drawn at `scale` times its size in pixels, on the panel colour.
QImage widgetImage(QWidget* widget, qreal scale = 2);
QByteArray pngBytes(const QImage& image);

class ImageExporter : public QObject {
  Q_OBJECT

 public:
  ImageExporter(UiState& ui, DocumentStore& store, QObject* parent = nullptr);
  ~ImageExporter() override;

  // The exporter the lab's buttons use; none until the application installs one.
  static ImageExporter* installed();
  static void install(ImageExporter* exporter);

  // Writes "{name}.svg" and "{name}.png" and says where: "Image exportée : {svg} et {png}".
  void exportWidget(QWidget* widget, const QString& name);
  // Writes the figure as above, then the Markdown text that `report` makes from the two
  // written file names (the report lies beside them), as "{reportName}.md", and says where:
  // "Rapport exporté : {path}".
  void exportReport(QWidget* figure, const QString& figureName, const QString& reportName,
                    std::function<QString(const QString& svgFile, const QString& pngFile)> report);

 private:
  // Both files of the figure, then `then` with their paths (a failure is shown and stops).
  void writeFigure(QWidget* widget, const QString& name, std::function<void(QString, QString)> then);

  UiState& ui_;
  DocumentStore& store_;
};

// A button "Exporter l’image" added at the end of the card's layout, which exports the card
// (without the button) under `name`.
QPushButton* addImageExport(QWidget* card, const QString& name);

}  // namespace kelvora
