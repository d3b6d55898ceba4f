/*
 * Checks the network drawing through what a user meets: clicks sent to positions taken from the
 * view's layout, and pixels read from a rendered image. Clicks come back as selection signals,
 * which the view emits without changing its own inputs. Colours are compared with the theme colour
 * blended over the background, since connections are partly transparent. The layout depends on the
 * view's size and structure, so it is read after both are set.
 */
#include "interface/lab/views/network_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>

#include "interface/shell/widgets/fonts.h"
#include "interface/shell/widgets/theme.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// The theme is shared by the whole application, so each test hands it back as the dark one; the
// fonts need installing once.
class NetworkViewTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { installApplicationFonts(); }
  void TearDown() override { applyTheme(Theme::sombre); }
};

// The background is filled in first because connections let it show through, and the expected
// colours are computed over that same background.
QImage render(QWidget& w, const QColor& background) {
  QImage image(w.size(), QImage::Format_ARGB32);
  image.fill(background);
  w.render(&image);
  return image;
}

// Ordinary blending, channel by channel: 200 over 0 at an opacity of 0.88 gives 176.
QColor over(const QColor& top, double opacity, const QColor& bottom) {
  const auto mix = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
  return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                mix(top.blue(), bottom.blue()));
}

// Sum of the differences of the three channels, from 0 for equal colours to 765 between black and
// white.
int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

}  // namespace

// 17 hidden neurons are too many for one circle each, so they are drawn in groups. The selection
// must then speak of neurons, not of circles.
TEST_F(NetworkViewTest, ClickOnACircleOrAConnectionEmitsTheSelection) {
  NetworkView view;
  view.resize(640, view.heightForWidth(640));
  view.setStructure({2, 17, 2}, {"relu", "softmax"});
  QSignalSpy spy(&view, &NetworkView::select);
  const NetworkLayout& l = view.layout();
  const NetworkColumn& hidden = l.columns[1];

  // Circle 2 stands for neurons 4 and 5, after 0-1 and 2-3. The selection is thus the range from 4
  // up to but not including 6, with -1 for no connection.
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPointF(hidden.x, hidden.circles[2].y).toPoint());
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).value<NetworkSelection>(), (NetworkSelection{1, 4, 6, -1}));

  // The last hidden group holds neuron 16 alone: its connections to the outputs are selectable.
  const NetworkConnection* k = nullptr;
  // The column of a connection is the one it arrives in, while source and target are circle
  // positions. The last hidden circle is found by its position and not by its neuron number.
  for (const NetworkConnection& c : l.connections)
    if (c.column == 2 && c.source == int(hidden.circles.size()) - 1 && c.target == 1) k = &c;
  ASSERT_TRUE(k);
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPointF((k->x1 + k->x2) / 2, (k->y1 + k->y2) / 2).toPoint());
  ASSERT_EQ(spy.count(), 1);
  // The source is neuron 16, although its circle is at position 8. takeFirst empties the spy, so
  // the next count starts from zero.
  EXPECT_EQ(spy.takeFirst().at(0).value<NetworkSelection>(), (NetworkSelection{2, 1, 2, 16}));

  // Empty space, the right button and the legend select nothing; the input does not change.
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseClick(&view, Qt::RightButton, {}, QPointF(hidden.x, hidden.circles[2].y).toPoint());
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(int(l.columns[0].x), view.height() - 2));
  EXPECT_EQ(spy.count(), 0);
  // The view reports a selection and leaves storing it to its owner, who hands it back through
  // setSelection.
  EXPECT_FALSE(view.inputs().selection);
}

TEST_F(NetworkViewTest, ConnectionsTakeTheirColourFromTheWeightAndTheTheme) {
  struct Case {
    const char* name;
    std::optional<std::vector<double>> params;
    Token expected;
    double opacity;
  };
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    applyTheme(theme);
    const QColor bg = tokenColor(theme, Token::Bg);
    // The two parameters are the weight and the bias. A lone weight is drawn at an opacity of 0.88
    // whatever its sign; without weights, the neutral line colour is used at 0.28.
    for (const Case& c : {Case{"positive", std::vector<double>{2, 0}, Token::Positive, 0.88},
                          Case{"negative", std::vector<double>{-2, 0}, Token::Negative, 0.88},
                          Case{"no weights", std::nullopt, Token::Line, 0.28}}) {
      SCOPED_TRACE(testing::Message() << themeName(theme).toStdString() << ", " << c.name);
      NetworkView view;
      view.resize(400, view.heightForWidth(400));
      view.setStructure({1, 1}, {"linear"});
      view.setParams(c.params);
      const NetworkConnection k = view.layout().connections.at(0);
      // With one circle on each side the connection is horizontal, so y1 is also its height at the
      // middle.
      const QColor pixel = render(view, bg).pixelColor(QPointF((k.x1 + k.x2) / 2, k.y1).toPoint());
      // The pixel is the expected colour over the background, not one of the others.
      const int expected = distance(pixel, over(tokenColor(theme, c.expected), c.opacity, bg));
      EXPECT_LE(expected, 30);  // antialiased edges of a thin line
      for (Token other : {Token::Positive, Token::Negative, Token::Line}) {
        if (other == c.expected) continue;
        // The tolerance above could let a similar colour through, so the pixel must also be nearer
        // to the expected colour than to the two others.
        EXPECT_LT(expected, distance(pixel, over(tokenColor(theme, other), c.opacity, bg)));
      }
    }
  }
}

TEST_F(NetworkViewTest, RedrawnConnectionsFollowTheThemeTheWeightsAndTheWidth) {
  // One view through the changes a learner makes: nothing drawn before may stay on screen.
  NetworkView view;
  view.resize(400, view.heightForWidth(400));
  view.setStructure({1, 1}, {"linear"});
  view.setParams(std::vector<double>{2, 0});
  struct Step {
    const char* name;
    std::function<void()> change;
    Theme theme;
    Token expected;
  };
  // The steps build on each other: each keeps the theme, weights and width left by the one before,
  // so their order matters.
  const Step steps[] = {
      {"first drawing", [] {}, Theme::sombre, Token::Positive},
      {"other theme", [] { applyTheme(Theme::clair); }, Theme::clair, Token::Positive},
      {"new weights",
       [&] {
         view.setParams(std::vector<double>{-2, 0});
       },
       Theme::clair, Token::Negative},
      {"wider", [&] { view.resize(700, view.heightForWidth(700)); }, Theme::clair, Token::Negative},
  };
  applyTheme(Theme::sombre);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const QColor bg = tokenColor(step.theme, Token::Bg);
    // Read again at each step, because widening the view moves the end of the connection.
    const NetworkConnection k = view.layout().connections.at(0);
    const QImage image = render(view, bg);
    // Near the far end, which moves when the view widens.
    const QColor pixel = image.pixelColor(QPointF(k.x2 - 4, k.y1).toPoint());
    EXPECT_LE(distance(pixel, over(tokenColor(step.theme, step.expected), 0.88, bg)), 30);
  }
}

TEST_F(NetworkViewTest, RendersEveryKindOfInputInBothThemes) {
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    applyTheme(theme);
    NetworkView view;
    view.resize(700, view.heightForWidth(700));
    // Live values, a selection, names and a highlighted layer on a grouped network...
    view.setStructure({4, 40, 3}, {"relu", "softmax"});
    // Weights and biases of both layers: 160 + 40 + 120 + 3 = 323.
    std::vector<double> params(size_t(4 * 40 + 40 + 40 * 3 + 3));
    for (size_t i = 0; i < params.size(); ++i) params[i] = std::sin(double(i));
    view.setParams(params);
    view.setValues(
        std::vector<std::vector<double>>{{1, 0, -1, 0.5}, std::vector<double>(40, 0.3), {0.2, 0.7, 0.1}});
    view.setErrors(std::vector<std::vector<double>>{std::vector<double>(40, -0.1), {0.2, -0.3, 0.1}});
    view.setSelection(NetworkSelection{2, 1, 2, 3});
    view.setInputNames({"longueur_du_bec", "masse", "île", "année"});
    view.setOutputNames({"Adélie", "Papou", "À jugulaire"});
    view.setHighlightLayer(1);
    EXPECT_FALSE(render(view, tokenColor(theme, Token::Bg)).isNull());
    // ...and inputs a document or a diverged training may hold.
    view.setStructure({3, 2000, 0, 2.5}, {"relu", "unknown", "linear"});
    // One vector for four columns, with values that are not finite, on a structure that has an
    // empty layer, a fractional size and an unknown activation. Painting has to get through all of
    // it.
    view.setValues(std::vector<std::vector<double>>{{std::nan(""), INFINITY, 1}});
    view.setDrawingHeight(40);
    // The height is asked for after the drawing height has been lowered, so this is a view both
    // narrow and low.
    view.resize(120, view.heightForWidth(120));
    EXPECT_FALSE(render(view, tokenColor(theme, Token::Bg)).isNull());
  }
}
