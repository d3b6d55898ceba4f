/*
 * Draws a card to SVG and PNG bytes in memory and hands them to the document store to be written.
 * Drawing is immediate, but writing goes through reply callbacks: the SVG first, then the PNG,
 * then the caller's continuation, which shows a toast or goes on to write a report. A failed reply
 * ends the chain with an error toast. The buttons added to cards reach the exporter through one
 * file-wide pointer, looked up at the moment of the click.
 */
#include "interface/lab/views/image_export.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSvgGenerator>
#include <memory>

#include "interface/documents/document_store.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/ui_state.h"

namespace kelvora {

namespace {

// Not owned: install() only stores the pointer, and the exporter clears it when destroyed.
ImageExporter* current = nullptr;

// The export button is not part of the figure.
class HiddenWhileDrawn {
 public:
  // Matches by the object name that addImageExport sets, at any depth below the widget; the two
  // strings must stay equal. Only buttons visible now are remembered, so one that was already
  // hidden is not shown afterwards.
  explicit HiddenWhileDrawn(QWidget* widget) {
    for (QPushButton* b : widget->findChildren<QPushButton*>(QStringLiteral("ExportImageButton")))
      if (b->isVisible()) {
        b->setVisible(false);
        hidden_.push_back(b);
      }
  }
  ~HiddenWhileDrawn() {
    for (const QPointer<QPushButton>& b : hidden_)
      if (b) b->setVisible(true);
  }

 private:
  // Guarded pointers: a button deleted in the meantime reads as null and is skipped when the
  // others are shown again.
  std::vector<QPointer<QPushButton>> hidden_;
};

// The figure has the size the card has on the screen (the button's place stays blank).
QSize drawnSize(QWidget* widget) { return widget->size().isEmpty() ? widget->sizeHint() : widget->size(); }

}  // namespace

QByteArray widgetSvg(QWidget* widget, const QString& title) {
  HiddenWhileDrawn hide(widget);
  const QSize size = drawnSize(widget);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(size);
  svg.setResolution(96);  // so that a renderer at the usual 96 dpi draws it at its size in pixels
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setTitle(title);
  svg.setDescription(QStringLiteral("Kelvora"));
  // Declared after the generator and the buffer, so it is destroyed before the devices it paints
  // on.
  QPainter painter(&svg);
  painter.fillRect(QRect(QPoint(0, 0), size), themeColor(Token::Panel));
  widget->render(&painter, QPoint(), QRegion(QRect(QPoint(0, 0), size)),
                 QWidget::DrawChildren);  // the card's own background is the fill above
  // The generator writes its document to the buffer when painting ends, so `bytes` must not be
  // returned before this.
  painter.end();
  return bytes;
}

QImage widgetImage(QWidget* widget, qreal scale) {
  HiddenWhileDrawn hide(widget);
  const QSize size = drawnSize(widget);
  // Physical pixels: a card of 400 by 300 at scale 2 gets an image of 800 by 600. With the device
  // pixel ratio set to 2 below, the painter still works in 400 by 300 coordinates, so the card
  // fills the image with finer detail.
  QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(themeColor(Token::Panel));
  QPainter painter(&image);
  widget->render(&painter, QPoint(), QRegion(QRect(QPoint(0, 0), size)), QWidget::DrawChildren);
  painter.end();
  return image;
}

QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Both references are kept, so the interface state and the store must outlive the exporter.
ImageExporter::ImageExporter(UiState& ui, DocumentStore& store, QObject* parent)
    : QObject(parent), ui_(ui), store_(store) {}

ImageExporter::~ImageExporter() {
  // Only the installed exporter clears the pointer; destroying one that was already replaced
  // leaves its successor in place.
  if (current == this) current = nullptr;
}

ImageExporter* ImageExporter::installed() { return current; }
void ImageExporter::install(ImageExporter* exporter) { current = exporter; }

void ImageExporter::writeFigure(QWidget* widget, const QString& name,
                                std::function<void(QString, QString)> then) {
  // Both pictures are made before the first write, so the callbacks hold bytes only and the widget
  // may change or disappear meanwhile. They also show the same state of the card.
  const QByteArray svg = widgetSvg(widget, name);
  const QByteArray png = pngBytes(widgetImage(widget, 2));
  const auto failed = [this](const QString& error) {
    ui_.showToast(QStringLiteral("Export impossible : %1").arg(error), ToastKind::error, 9000);
  };
  // The PNG once the SVG is written.
  store_.exportFileBytes(
      name + QStringLiteral(".svg"), svg, this,
      [this, name, png, failed, then = std::move(then)](StoreReply<QString> svgReply) mutable {
        // Stops here on failure: the PNG is not attempted and `then` is not called.
        if (!svgReply.ok()) return failed(svgReply.error);
        // `then` is moved on into the inner callback, which is why the outer one is mutable. It
        // finally receives the paths given by the store's replies, not ones built from `name`.
        store_.exportFileBytes(
            name + QStringLiteral(".png"), png, this,
            [failed, svgPath = *svgReply.value, then = std::move(then)](StoreReply<QString> pngReply) {
              if (!pngReply.ok()) return failed(pngReply.error);
              then(svgPath, *pngReply.value);
            });
      });
}

void ImageExporter::exportWidget(QWidget* widget, const QString& name) {
  writeFigure(widget, name, [this](const QString& svgPath, const QString& pngPath) {
    ui_.showToast(QStringLiteral("Image exportée : %1 et %2").arg(svgPath, pngPath), ToastKind::ok, 9000);
  });
}

// `report` runs after both figure files are written, not during this call, so whatever it captures
// must still be valid then. If the figure fails, no report is made.
void ImageExporter::exportReport(QWidget* figure, const QString& figureName, const QString& reportName,
                                 std::function<QString(const QString&, const QString&)> report) {
  writeFigure(
      figure, figureName,
      [this, reportName, report = std::move(report)](const QString& svgPath, const QString& pngPath) {
        const QString text = report(QFileInfo(svgPath).fileName(), QFileInfo(pngPath).fileName());
        store_.exportFile(reportName + QStringLiteral(".md"), text, this, [this](StoreReply<QString> reply) {
          if (reply.ok())
            ui_.showToast(QStringLiteral("Rapport exporté : %1").arg(*reply.value), ToastKind::ok, 9000);
          else
            ui_.showToast(QStringLiteral("Export impossible : %1").arg(reply.error), ToastKind::error, 9000);
        });
      });
}

QPushButton* addImageExport(QWidget* card, const QString& name) {
  QPushButton* button = makeButton(QStringLiteral("Exporter l’image"), ButtonKind::ghost);
  button->setObjectName(QStringLiteral("ExportImageButton"));
  button->setToolTip(QStringLiteral("SVG et PNG dans le dossier des exports, pour un support de cours"));
  setButtonIcon(button, QStringLiteral("download"));
  // The card is the connection's context, so it ends with the card. Looking up the exporter on
  // click lets cards be built before one is installed; with none, a click does nothing.
  QObject::connect(button, &QPushButton::clicked, card, [card, name] {
    if (ImageExporter* exporter = ImageExporter::installed()) exporter->exportWidget(card, name);
  });
  // Only a box layout takes the right alignment this way; another layout gets the button by its
  // plain addWidget, and a card without a layout leaves it unplaced, for the caller to handle.
  if (auto* box = qobject_cast<QBoxLayout*>(card->layout()))
    box->addWidget(button, 0, Qt::AlignRight);
  else if (card->layout())
    card->layout()->addWidget(button);
  return button;
}

}  // namespace kelvora
