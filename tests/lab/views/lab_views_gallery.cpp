// Renders sample network drawings and charts in both themes as PNG files, to look at them:
//   lab_views_gallery [FOLDER]   (default /tmp/lab-views)
#include <QApplication>
#include <QDir>
#include <QImage>
#include <cmath>

#include "interface/lab/views/line_chart.h"
#include "interface/lab/views/network_view.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/widgets/theme.h"

using namespace kelvora;

namespace {

// Draws a widget at the height it asks for at this width, with twice as many pixels each way: 760
// wide gives an image of 1520. The device pixel ratio keeps the painting in widget coordinates.
// The fill comes first because a new QImage holds undefined pixels. The target folder must already
// exist.
void save(QWidget& w, int width, const QString& file) {
  w.resize(width, w.heightForWidth(width));
  QImage image(w.size() * 2, QImage::Format_ARGB32);
  image.setDevicePixelRatio(2);
  image.fill(themeColor(Token::Panel));
  w.render(&image);
  image.save(file);
}

// A repeatable series of mixed signs, so that two runs draw the same picture. The factor grows
// from 1 to 1 + 4/3 over each five entries, which keeps every value within about ±2.33.
std::vector<double> wave(size_t n, double phase) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::sin(double(i) * 1.7 + phase) * (1 + double(i % 5) / 3);
  return v;
}

// Draws one network without weights, one with weights, values and errors, and one with a layer of
// 100 neurons.
void networks(const QString& out, const QString& theme) {
  NetworkView fresh;
  fresh.setStructure({4, 8, 3}, {"relu", "softmax"});
  fresh.setInputNames({"longueur_du_bec", "profondeur_du_bec", "nageoire", "masse"});
  fresh.setOutputNames({"Adélie", "Papou", "À jugulaire"});
  save(fresh, 760, QStringLiteral("%1/network-fresh-%2.png").arg(out, theme));

  NetworkView trained;
  trained.setStructure({4, 8, 3}, {"relu", "softmax"});
  // Each layer brings its weights and then its biases: 32 + 8 for the hidden layer and 24 + 3 for
  // the output, 67 in all. Change these sizes together with the structure.
  trained.setParams(wave(4 * 8 + 8 + 8 * 3 + 3, 0.3));
  trained.setValues(std::vector<std::vector<double>>{{0.2, -1.1, 0.5, 1.4}, wave(8, 1), {0.1, 0.8, 0.1}});
  // Errors have no vector for the inputs, which compute nothing, so there is one fewer than for
  // the values above.
  trained.setErrors(std::vector<std::vector<double>>{wave(8, 2), {0.1, -0.2, 0.1}});
  trained.setSelection(NetworkSelection{1, 2, 3, -1});
  trained.setHighlightLayer(2);
  trained.setInputNames({"longueur_du_bec", "profondeur_du_bec", "nageoire", "masse"});
  trained.setOutputNames({"Adélie", "Papou", "À jugulaire"});
  save(trained, 760, QStringLiteral("%1/network-trained-%2.png").arg(out, theme));

  NetworkView grouped;
  grouped.setStructure({17, 100, 16, 10}, {"relu", "tanh", "softmax"});
  grouped.setParams(wave(17 * 100 + 100 + 100 * 16 + 16 + 16 * 10 + 10, 0));
  // Neuron 4 of the output column, with its connection from neuron 9 of the layer before.
  grouped.setSelection(NetworkSelection{3, 4, 5, 9});
  grouped.setDrawingHeight(340);
  QStringList classes;
  for (int i = 0; i < 10; ++i) classes << QStringLiteral("chiffre %1").arg(i);
  grouped.setOutputNames(classes);
  save(grouped, 900, QStringLiteral("%1/network-grouped-%2.png").arg(out, theme));
}

void charts(const QString& out, const QString& theme) {
  LineChart loss;
  ChartSeries batches{QStringLiteral("perte par lot (entraînement)"), QStringLiteral("accent"), {}};
  // A decay with a small ripple. Near the end the decay is down to about 0.014, less than the
  // ripple's 0.05, so the curve also dips below zero.
  for (int i = 1; i <= 400; ++i)
    batches.points.push_back({double(i), 1.2 * std::exp(-i / 90.0) + 0.05 * std::sin(i)});
  loss.setSeries({batches});
  loss.setXLabel(QStringLiteral("lots"));
  save(loss, 620, QStringLiteral("%1/chart-loss-%2.png").arg(out, theme));

  LineChart epochs;
  ChartSeries train{QStringLiteral("entraînement"), QStringLiteral("accent"), {}};
  ChartSeries val{QStringLiteral("validation"), QStringLiteral("teal"), {}, true};
  for (int e = 1; e <= 10; ++e) {
    train.points.push_back({double(e), 0.5 + 0.45 * (1 - std::exp(-e / 3.0))});
    val.points.push_back({double(e), 0.45 + 0.4 * (1 - std::exp(-e / 3.5))});
  }
  epochs.setSeries({train, val});
  // The metrics are fractions, so the axis is held to 0..1 and its labels are written as
  // percentages.
  epochs.setYBounds(0, 1);
  epochs.setYFormat([](double v) { return formatPercent(v); });
  epochs.setXLabel(QStringLiteral("époques"));
  save(epochs, 620, QStringLiteral("%1/chart-metric-%2.png").arg(out, theme));

  LineChart one;
  one.setSeries({ChartSeries{QStringLiteral("entraînement"), QStringLiteral("accent"), {{1, 0.731}}}});
  one.setXLabel(QStringLiteral("époques"));
  save(one, 620, QStringLiteral("%1/chart-one-point-%2.png").arg(out, theme));

  LineChart empty;
  empty.setSeries({ChartSeries{QStringLiteral("entraînement"), QStringLiteral("accent"), {}}});
  save(empty, 620, QStringLiteral("%1/chart-empty-%2.png").arg(out, theme));
}

}  // namespace

int main(int argc, char** argv) {
  // QApplication picks its platform when it is constructed, so the variable has to be set before
  // it. A value already present in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  installApplicationFonts();
  // Read after QApplication is constructed, which removes the options it recognises from argv.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/lab-views");
  QDir().mkpath(out);
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    // The theme is set before the widgets are built and drawn. Its name goes into each file name,
    // so the second pass does not overwrite the first.
    applyTheme(theme);
    networks(out, themeName(theme));
    charts(out, themeName(theme));
  }
  return 0;
}
