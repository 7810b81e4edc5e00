/*
 * Tests TFlatButt by grabbing it into an image and comparing single pixels, and by sending it
 * mouse moves and clicks. The drawing tests rely on the default size of 70 by 20, from which the
 * expected coordinates are worked out. The hot tests share a fixture with a shown parent window,
 * since the button must see the mouse enter and leave. The click tests follow one call through
 * help, the enabled check, OnClick, the pop-up menu and the modal result of the dialog.
 */
#include "ui/buttons/flat_butt.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFrame>
#include <QMenu>
#include <QTest>

#include "support/qt/ui_test_support.h"
#include "ui/forms/modal_result.h"
#include "shared/ui/buttons/flat_test_support.h"

namespace {

using kxtest::kImageColour;
using kxtest::PixelAt;
using kxtest::SavedGrab;
using kxtest::StyleColour;

class FlatButtTest : public ::testing::Test {
 protected:
  // As a member of the base fixture it is there before a test creates its widgets and goes after
  // they are destroyed.
  kxtest::UiModuleScope module_;
};

// The left and right edges of the caption's pixels (neither background nor frame) inside the frame.
std::pair<int, int> TextColumns(const QImage& image, const QColor& background) {
  // The start values are the wrong way round on purpose: if no pixel differs from the background,
  // left stays greater than right, and the caller can tell that no caption was drawn.
  int left = image.width(), right = -1;
  // The outermost rows and columns hold the frame, so the scan leaves them out.
  for (int y = 1; y < image.height() - 1; ++y)
    for (int x = 1; x < image.width() - 1; ++x)
      if (PixelAt(image, x, y) != background) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

TEST_F(FlatButtTest, ConstructedAs70By20WithoutFocusAndTheStyleFont) {
  TFlatButt button;
  EXPECT_EQ(button.size(), QSize(70, 20));
  EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(button.ImageIndex(), -1);
  EXPECT_EQ(button.Layout(), tlCenter);
  EXPECT_EQ(button.FontColor(), StyleColour(StyleColor::ButtonColorTextCold));
}

TEST_F(FlatButtTest, AnIndexPastTheListDrawsNoImageAndCentresTheCaption) {
  auto images = kxtest::SolidImages(3);
  TFlatButt button;
  button.SetImageList(images.get());
  button.SetCaption(QStringLiteral("Go"));
  // Three images have the indexes 0 to 2, so 3 is the first one past the end.
  button.SetImageIndex(3);
  const QImage none = SavedGrab(button, QStringLiteral("butt_index_past_list"));
  EXPECT_FALSE(kxtest::HasPixel(none, kImageColour, 0, 0, 69, 19));
  const auto [left, right] = TextColumns(none, StyleColour(StyleColor::ButtonColorBackground));
  ASSERT_LE(left, right);
  // The middle of a button 70 wide is 35. The tolerance is there because the visible edges of the
  // letters need not lie evenly around it.
  EXPECT_NEAR((left + right) / 2.0, 35, 3);

  // A drawable image: at (y + 1, y) with y = (20 - 16) / 2, the caption beside it.
  button.SetImageIndex(2);
  const QImage drawn = SavedGrab(button, QStringLiteral("butt_image_and_caption"));
  // With y = 2 the 16 by 16 image starts at (3, 2) and ends at (18, 17), so column 19 is the first
  // one beside it.
  EXPECT_EQ(PixelAt(drawn, 3, 2), kImageColour);
  EXPECT_EQ(PixelAt(drawn, 18, 17), kImageColour);
  EXPECT_NE(PixelAt(drawn, 19, 10), kImageColour);
}

// An image and no caption: centred; blended with silver once disabled.
TEST_F(FlatButtTest, AnImageWithoutCaptionIsCentredAndBlendedWhenDisabled) {
  auto images = kxtest::SolidImages(1);
  TFlatButt button;
  button.SetImageList(images.get());
  button.SetImageIndex(0);
  const QImage image = SavedGrab(button, QStringLiteral("butt_image_centred"));
  // x = (70 - 16) / 2 = 27, drawn one pixel further right.
  EXPECT_EQ(PixelAt(image, 28, 10), kImageColour);
  // Sixteen columns from 28 end at 43, so 27 and 44 are the nearest columns outside the image.
  EXPECT_EQ(PixelAt(image, 43, 10), kImageColour);
  EXPECT_NE(PixelAt(image, 27, 10), kImageColour);
  EXPECT_NE(PixelAt(image, 44, 10), kImageColour);

  button.setEnabled(false);
  const QColor blended = PixelAt(SavedGrab(button, QStringLiteral("butt_image_disabled")), 35, 10);
  // Red is halfway between the image's 200 and silver's 192, so 196; green is halfway between 0
  // and 192, so 96. The tolerance allows for rounding.
  EXPECT_NEAR(blended.red(), (200 + 192) / 2, 2);
  EXPECT_NEAR(blended.green(), 192 / 2, 2);
}

TEST_F(FlatButtTest, TheFrameColourFollowsTheStyleAndTheBorderFlags) {
  const QColor green(0, 160, 0);
  struct Case {
    const char* name;
    TFlatButtStyle style;
    bool noBorder;
    bool inPanel;
    QColor frame;
  } cases[] = {
      {"normal", bsNormal, false, false, StyleColour(StyleColor::ButtonColorBorder)},
      {"dark", bsDarkTransparent, false, false, StyleColour(StyleColor::FrameColorBackground3)},
      {"light", bsLightTransparent, false, false, StyleColour(StyleColor::ButtonColorTextDisabled)},
      {"no_border_in_panel", bsNormal, true, true, green},
      {"no_border_custom", bsCustom, true, true, QColor(10, 20, 30)},
  };
  for (const Case& c : cases) {
    QFrame panel;
    QPalette palette = panel.palette();
    // The panel gets a colour that no other case expects, so a green edge can only have come from
    // the parent's background.
    palette.setColor(panel.backgroundRole(), green);
    panel.setPalette(palette);
    panel.resize(100, 40);
    TFlatButt button(c.inPanel ? &panel : nullptr);
    button.SetFlatStyle(c.style);
    button.SetNoBorder(c.noBorder);
    // The colour is set in every case but expected only for bsCustom without a border, which shows
    // that the other cases do not use it for the frame.
    button.SetColor(QColor(10, 20, 30));
    const QImage image = SavedGrab(button, QStringLiteral("butt_frame_") + QLatin1String(c.name));
    EXPECT_EQ(PixelAt(image, 0, 10), c.frame) << c.name;
    EXPECT_EQ(PixelAt(image, 69, 10), c.frame) << c.name;
  }
}

TEST_F(FlatButtTest, ARoundBorderLeavesTheCornerToTheBackground) {
  TFlatButt button;
  button.SetRoundBorder(true);
  const QImage image = SavedGrab(button, QStringLiteral("butt_round_border"));
  // The corner pixel shows the background, while the frame is back on the left edge at y = 10 and
  // on the top edge at x = 4.
  EXPECT_EQ(PixelAt(image, 0, 0), StyleColour(StyleColor::ButtonColorBackground));
  EXPECT_EQ(PixelAt(image, 0, 10), StyleColour(StyleColor::ButtonColorBorder));
  EXPECT_EQ(PixelAt(image, 4, 0), StyleColour(StyleColor::ButtonColorBorder));
}

class FlatButtHotTest : public FlatButtTest {
 protected:
  void SetUp() override {
    // This hot colour differs from the blue that bsLightTransparent is expected to show, so the
    // cases can tell the two apart.
    GlobalStyleObject()->SetButtonColorTextHot(KxRgb(0, 128, 0));
    parent_.resize(200, 60);
    // The parent owns the button and deletes it, so the fixture keeps a plain pointer.
    button_ = new TFlatButt(&parent_);
    button_->move(10, 10);
    button_->SetCaption(QStringLiteral("Hot"));
    // The window must be shown before the mouse moves mean anything; if this fails, the test body
    // is not run.
    ASSERT_TRUE(kxtest::ShowActive(parent_));
  }

  void MoveOnAndOff(QColor& on, bool& underlinedOn, QColor& off) {
    // The pointer first goes to a place off the button, which covers x 10 to 79 and y 10 to 29 of
    // the parent. Only then is the next move a real entry, also when the helper is called again.
    QTest::mouseMove(&parent_, QPoint(150, 50));
    QTest::mouseMove(button_, QPoint(30, 10));
    on = button_->FontColor();
    underlinedOn = button_->font().underline();
    SavedGrab(*button_, QStringLiteral("butt_hot"));
    QTest::mouseMove(&parent_, QPoint(150, 50));
    off = button_->FontColor();
  }

  QWidget parent_;
  TFlatButt* button_ = nullptr;
};

TEST_F(FlatButtHotTest, TheMouseOverAnEnabledButtonLightsItsText) {
  struct Case {
    TFlatButtStyle style;
    bool activeBorder;
    QColor hot;
    bool underline;
  } cases[] = {
      {bsLightTransparent, false, QColor(0, 0, 255), true},
      {bsNormal, false, QColor(0, 128, 0), false},
      {bsNormal, true, StyleColour(StyleColor::ButtonColorTextCold), false},
  };
  for (const Case& c : cases) {
    button_->SetFlatStyle(c.style);
    // The two bsNormal cases differ only in this flag: with the active border on, the text stays
    // cold under the mouse.
    button_->SetActiveBorder(c.activeBorder);
    QColor on, off;
    bool underlined = false;
    MoveOnAndOff(on, underlined, off);
    EXPECT_EQ(on, c.hot) << int(c.style);
    EXPECT_EQ(underlined, c.underline) << int(c.style);
    EXPECT_EQ(off, StyleColour(StyleColor::ButtonColorTextCold)) << int(c.style);
    // The same button serves the next case, so neither the underline nor the hot state may remain
    // after the mouse has left.
    EXPECT_FALSE(button_->font().underline());
    EXPECT_FALSE(button_->Hot());
  }
}

TEST_F(FlatButtHotTest, ADisabledButtonKeepsItsDisabledColour) {
  button_->setEnabled(false);
  EXPECT_EQ(button_->FontColor(), StyleColour(StyleColor::ButtonColorTextDisabled));
  QColor on, off;
  bool underlined = false;
  // The mouse passes over the disabled button, and the colour must be the disabled one both during
  // and after that.
  MoveOnAndOff(on, underlined, off);
  EXPECT_EQ(on, StyleColour(StyleColor::ButtonColorTextDisabled));
  EXPECT_EQ(off, StyleColour(StyleColor::ButtonColorTextDisabled));
  button_->setEnabled(true);
  EXPECT_EQ(button_->FontColor(), StyleColour(StyleColor::ButtonColorTextCold));
}

TEST_F(FlatButtTest, AClickGivesTheDialogItsModalResultAndZeroKeepsItOpen) {
  for (int modalResult : {0, 1}) {
    // Each round needs a new dialog, because the round with result 1 closes its own.
    QDialog dialog;
    dialog.setModal(true);
    auto* button = new TFlatButt(&dialog);
    button->SetModalResult(modalResult);
    int clicks = 0;
    QObject::connect(button, &TFlatButt::OnClick, [&] { ++clicks; });
    ASSERT_TRUE(kxtest::ShowActive(dialog));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(35, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(dialog.isVisible(), modalResult == 0) << modalResult;
    // For 0 this is also the result of a dialog that nobody has ended, so in that round the
    // visibility above is what proves that it stayed open.
    EXPECT_EQ(dialog.result(), modalResult);
  }
}

TEST_F(FlatButtTest, AnAutoPopUpMenuShowsBelowTheButtonInsteadOfTheModalResult) {
  QDialog dialog;
  dialog.resize(200, 100);
  auto* button = new TFlatButt(&dialog);
  button->move(30, 40);
  button->SetModalResult(mrOk);
  QMenu menu;
  menu.addAction(QStringLiteral("One"));
  button->SetPopUpMenu(&menu);
  button->SetAutoPopUp(true);
  int clicks = 0;
  QObject::connect(button, &TFlatButt::OnClick, [&] { ++clicks; });
  ASSERT_TRUE(kxtest::ShowActive(dialog));
  // Click returns with the menu still open, so the checks below can look at it.
  button->Click();
  EXPECT_TRUE(menu.isVisible());
  // The button is at (30, 40) and 20 high. The menu goes one pixel left of its left edge and one
  // above its bottom: 30 - 1 = 29 and 40 + 20 - 1 = 59.
  EXPECT_EQ(menu.pos(), dialog.mapToGlobal(QPoint(29, 59)));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(clicks, 1);
  menu.close();

  // Without AutoPopUp the menu stays shut and the dialog gets its result.
  button->SetAutoPopUp(false);
  button->Click();
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(dialog.result(), mrOk);
}

TEST_F(FlatButtTest, ACustomButtonGetsItsRememberedColourBackWhenEnabled) {
  TFlatButt button;
  button.SetFlatStyle(bsCustom);
  // This colour is not the one that returns: UpdateStyle runs after it and sets the text colour
  // again before remembering it.
  SetFlatTextColour(button, QColor(1, 2, 3));
  button.UpdateStyle();
  button.setEnabled(false);
  EXPECT_EQ(button.FontColor(), StyleColour(StyleColor::ButtonColorTextDisabled));
  button.setEnabled(true);
  // The style's font step gives the cold colour, which is what UpdateStyle remembered.
  EXPECT_EQ(button.FontColor(), StyleColour(StyleColor::ButtonColorTextCold));

  TFlatButt dark;
  dark.SetFlatStyle(bsDarkTransparent);
  dark.UpdateStyle();
  // In this style UpdateStyle gives white text and not the style's cold colour.
  EXPECT_EQ(dark.FontColor(), QColor(Qt::white));
}

TEST_F(FlatButtTest, AHelpButtonOpensTheFirstContextFoundAndStillClicks) {
  struct Case {
    int own;
    int parent;
    std::vector<int> opened;
  } cases[] = {{0, 0, {}}, {0, 55, {55}}, {12, 55, {12}}};
  for (const Case& c : cases) {
    kxtest::HelpRecorder help;
    QWidget parent;
    // The search starts at the button's own context and goes on to the parent's property when that
    // is 0. So 0 and 55 open 55, 12 and 55 open only 12, and two zeros open nothing.
    parent.setProperty("HelpContext", c.parent);
    TFlatButt button(&parent);
    button.SetShowHelp(true);
    button.SetHelpContext(c.own);
    int clicks = 0;
    QObject::connect(&button, &TFlatButt::OnClick, [&] { ++clicks; });
    button.Click();
    EXPECT_EQ(help.contexts, c.opened) << c.own << " " << c.parent;
    EXPECT_EQ(clicks, 1);
  }
}

TEST_F(FlatButtTest, ADisabledButtonStopsAfterItsHelp) {
  kxtest::HelpRecorder help;
  TFlatButt button;
  button.SetShowHelp(true);
  button.SetHelpContext(7);
  button.setEnabled(false);
  int clicks = 0;
  QObject::connect(&button, &TFlatButt::OnClick, [&] { ++clicks; });
  // Click is called directly, since Qt does not deliver mouse clicks to a disabled widget. Help
  // comes before the enabled check, so context 7 opens and OnClick stays silent.
  button.Click();
  EXPECT_EQ(help.contexts, std::vector<int>{7});
  EXPECT_EQ(clicks, 0);
}

}  // namespace
