/*
 * Checks TFlatPanel through its getters and through the pixels it paints: the start values, the
 * colour of each level, the single border, the tab look and the style refresh. The expected
 * colours come from the global style object or are set by the test itself, and the fixture's
 * module scope surrounds each test. Pixels are read from grabbed images, so no test has to show a
 * panel. For UpdateStyle, probe widgets placed below the panel record which of them receive the
 * style message.
 */
#include "ui/panels/flat_panel.h"

#include <gtest/gtest.h>

#include "shared/ui/buttons/flat_test_support.h"
#include "support/qt/ui_test_support.h"
#include "ui/forms/kx_message.h"

namespace {

using kxtest::PixelAt;
using kxtest::SavedGrab;
using kxtest::StyleColour;

class MessageProbe : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<UINT> messages;

 protected:
  bool event(QEvent* event) override {
    // The type is compared first because the static_cast is valid only for a KxMessageEvent; the
    // event then goes on to QWidget as usual.
    if (event->type() == KxMessageEvent::EventType()) messages.push_back(static_cast<KxMessageEvent*>(event)->Message());
    return QWidget::event(event);
  }
};

class FlatPanelTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so this scope opens before the body and closes
  // after the body's panels are destroyed.
  kxtest::UiModuleScope module_;
};

TEST_F(FlatPanelTest, StartsBorderlessAtTheFirstLevel) {
  TFlatPanel panel;
  EXPECT_EQ(panel.Level(), pl_1st);
  EXPECT_EQ(panel.BorderStyle(), bsNone);
  EXPECT_FALSE(panel.TabPanel());
  EXPECT_EQ(panel.BorderWidth(), 0);
  EXPECT_EQ(panel.frameShape(), QFrame::NoFrame);
  EXPECT_EQ(panel.Color(), StyleColour(StyleColor::FrameColorBackground1));
}

TEST_F(FlatPanelTest, EachLevelPaintsItsColourAndCustomKeepsTheGivenOne) {
  const QColor given(12, 34, 56);
  const struct {
    TKxFlatPanelLevel level;
    QColor colour;
  } cases[] = {
      {pl_1st, StyleColour(StyleColor::FrameColorBackground1)}, {pl_2nd, StyleColour(StyleColor::FrameColorBackground2)},
      {pl_3rd, StyleColour(StyleColor::FrameColorBackground3)}, {pl_4th, StyleColour(StyleColor::FrameColorBackground4)},
      {pl_5th, StyleColour(StyleColor::FrameColorBackground5)}, {pl_custom, given},
      {pl_new_vel_look_feel, QColor(255, 255, 255)},
  };
  for (const auto& c : cases) {
    TFlatPanel panel;
    panel.resize(40, 30);
    // The colour goes in before the level: pl_custom has to keep (12, 34, 56), while the other
    // levels replace it with their own.
    panel.SetColor(given);
    panel.SetLevel(c.level);
    EXPECT_EQ(panel.Color(), c.colour) << int(c.level);
    EXPECT_EQ(PixelAt(SavedGrab(panel, QStringLiteral("panel_level_%1").arg(int(c.level))), 20, 15), c.colour) << int(c.level);
  }
  TFlatPanel panel;
  panel.resize(40, 30);
  // The reverse order: a colour given while the level is custom must not outlast the change to
  // pl_2nd.
  panel.SetLevel(pl_custom);
  panel.SetColor(given);
  panel.SetLevel(pl_2nd);
  EXPECT_EQ(PixelAt(panel.grab().toImage(), 20, 15), StyleColour(StyleColor::FrameColorBackground2));
}

TEST_F(FlatPanelTest, ASingleBorderIsAFrameInTheBorderColourAndTabPanelMakesOne) {
  GlobalStyleObject()->SetFrameColorBorder(KxRgb(10, 200, 30));
  const QColor border(10, 200, 30);
  TFlatPanel plain;
  plain.resize(40, 30);
  EXPECT_NE(PixelAt(plain.grab().toImage(), 0, 15), border);

  TFlatPanel single;
  single.resize(40, 30);
  single.SetBorderStyle(bsSingle);
  const QImage framed = SavedGrab(single, QStringLiteral("panel_single"));
  // The middle of each edge; in a 40 x 30 panel the last column is 39 and the last row 29.
  for (const QPoint& p : {QPoint(0, 15), QPoint(39, 15), QPoint(20, 0), QPoint(20, 29)}) EXPECT_EQ(PixelAt(framed, p.x(), p.y()), border);
  EXPECT_EQ(PixelAt(framed, 20, 15), StyleColour(StyleColor::FrameColorBackground1));

  TFlatPanel tab;
  tab.resize(40, 30);
  tab.SetTabPanel(true);
  EXPECT_EQ(tab.BorderStyle(), bsSingle);
  EXPECT_EQ(tab.BorderWidth(), 6);
  EXPECT_EQ(tab.contentsMargins(), QMargins(6, 6, 6, 6));
  const QImage tabbed = SavedGrab(tab, QStringLiteral("panel_tab"));
  EXPECT_EQ(PixelAt(tabbed, 20, 0), border);
  EXPECT_EQ(PixelAt(tabbed, 0, 15), border);
  // Leaving the tab look keeps the single border it brought along; the style does not fall back to
  // bsNone.
  tab.SetTabPanel(false);
  EXPECT_EQ(tab.BorderStyle(), bsSingle);
}

TEST_F(FlatPanelTest, UpdateStyleTakesTheLevelAgainAndTellsEveryChild) {
  TFlatPanel panel;
  auto* first = new MessageProbe(&panel);
  auto* second = new MessageProbe(&panel);
  // A child of the first probe, not of the panel, which shows that the message goes one level down
  // and no further.
  auto* grandChild = new MessageProbe(first);
  panel.SetLevel(pl_3rd);
  GlobalStyleObject()->SetFrameColorBackground3(KxRgb(1, 2, 3));
  // A change in the style object alone does not reach the panel, which holds the old colour until
  // UpdateStyle takes the level again.
  EXPECT_NE(panel.Color(), QColor(1, 2, 3));
  panel.UpdateStyle();
  EXPECT_EQ(panel.Color(), QColor(1, 2, 3));
  EXPECT_EQ(first->messages, std::vector<UINT>{kFlatStyleChangedMessage});
  EXPECT_EQ(second->messages, std::vector<UINT>{kFlatStyleChangedMessage});
  EXPECT_TRUE(grandChild->messages.empty());
}

}  // namespace
