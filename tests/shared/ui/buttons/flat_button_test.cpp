/*
 * Tests TFlatButton, the flat button that takes the focus, through grabbed pixels, mouse moves and
 * key presses. The key tests build a dialog with an edit and three buttons and note the order in
 * which the buttons report clicks. Which button Enter reaches depends on Active: the focused
 * button has it, and otherwise the default button while it is enabled. The remaining tests cover
 * the caption used as a hint, the hot colours, the modal result and the way help can replace a
 * click.
 */
#include "ui/buttons/flat_button.h"
#include "ui/forms/modal_result.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include "support/qt/ui_test_support.h"
#include "shared/ui/buttons/flat_test_support.h"

namespace {

using kxtest::PixelAt;
using kxtest::SavedGrab;
using kxtest::StyleColour;

class FlatButtonTest : public ::testing::Test {
 protected:
  kxtest::UiModuleScope module_;
};

TEST_F(FlatButtonTest, ConstructedAs70By20TakingFocusOutsideQtsDefaultHandling) {
  TFlatButton button;
  EXPECT_EQ(button.size(), QSize(70, 20));
  EXPECT_NE(button.focusPolicy(), Qt::NoFocus);
  // Qt's own autoDefault would give Enter a second route to the button beside SetDefault and
  // Active.
  EXPECT_FALSE(button.autoDefault());
  EXPECT_FALSE(button.Transparent());
  EXPECT_TRUE(button.ShowAccelChar());
  EXPECT_EQ(button.FontColor(), StyleColour(StyleColor::ButtonColorTextCold));
  const QImage image = SavedGrab(button, QStringLiteral("button_plain"));
  EXPECT_EQ(PixelAt(image, 0, 10), StyleColour(StyleColor::ButtonColorBorder));
  EXPECT_EQ(PixelAt(image, 3, 3), StyleColour(StyleColor::ButtonColorBackground));
}

TEST_F(FlatButtonTest, ACaptionTooWideBecomesTheHintUnlessOneIsGiven) {
  const QString caption(40, QLatin1Char('W'));
  TFlatButton button(caption);
  // The hint is decided while painting, so it is still off here and comes on only after the grab.
  EXPECT_FALSE(button.ShowHint());
  SavedGrab(button, QStringLiteral("button_caption_elided"));
  // The hint holds the whole caption, not the shortened text that was drawn.
  EXPECT_EQ(button.toolTip(), caption);
  EXPECT_TRUE(button.ShowHint());

  TFlatButton given(caption);
  given.setToolTip(QStringLiteral("Given"));
  SavedGrab(given, QStringLiteral("button_caption_given_hint"));
  EXPECT_EQ(given.toolTip(), QStringLiteral("Given"));
  EXPECT_TRUE(given.ShowHint());

  TFlatButton fits(QStringLiteral("OK"));
  SavedGrab(fits, QStringLiteral("button_caption_fits"));
  EXPECT_TRUE(fits.toolTip().isEmpty());
  EXPECT_FALSE(fits.ShowHint());
}

TEST_F(FlatButtonTest, TheActiveButtonHasAnInnerFrame) {
  QDialog dialog;
  auto* button = new TFlatButton(QStringLiteral("OK"), &dialog);
  button->SetDefault(true);
  // The dialog is never shown and nothing has the focus; being the default is enough to be active.
  ASSERT_TRUE(button->Active());
  const QImage image = SavedGrab(*button, QStringLiteral("button_active"));
  // Column 0 is the outer border, so column 1 is where the inner frame shows.
  EXPECT_EQ(PixelAt(image, 1, 10), StyleColour(StyleColor::ButtonColorTextDisabled));
}

TEST_F(FlatButtonTest, TheMouseOverTurnsTheTextHotUnlessActiveBorder) {
  GlobalStyleObject()->SetButtonColorTextHot(KxRgb(0, 128, 0));
  for (bool activeBorder : {false, true}) {
    QWidget parent;
    parent.resize(200, 60);
    auto* button = new TFlatButton(QStringLiteral("Hot"), &parent);
    button->move(10, 10);
    button->SetActiveBorder(activeBorder);
    ASSERT_TRUE(kxtest::ShowActive(parent));
    // Starting off the button makes the next move an entry.
    QTest::mouseMove(&parent, QPoint(150, 50));
    QTest::mouseMove(button, QPoint(30, 10));
    EXPECT_TRUE(button->Hot());
    EXPECT_EQ(button->FontColor(), activeBorder ? StyleColour(StyleColor::ButtonColorTextCold) : QColor(0, 128, 0));
    const QImage image = SavedGrab(*button, QStringLiteral("button_hot"));
    if (activeBorder) {
      // With the active border the hot colour goes to the frame and the text stays cold.
      EXPECT_EQ(PixelAt(image, 0, 10), QColor(0, 128, 0));
    }
    QTest::mouseMove(&parent, QPoint(150, 50));
    EXPECT_FALSE(button->Hot());
    EXPECT_EQ(button->FontColor(), StyleColour(StyleColor::ButtonColorTextCold));
  }
}

// A dialog with an edit holding the focus, a default button, another button and a cancel button.
class FlatButtonKeysTest : public FlatButtonTest {
 protected:
  void SetUp() override {
    edit_ = new QLineEdit(&dialog_);
    first_ = AddButton(QStringLiteral("First"), 0);
    second_ = AddButton(QStringLiteral("Second"), 1);
    cancel_ = AddButton(QStringLiteral("Cancel"), 2);
    first_->SetDefault(true);
    cancel_->SetCancel(true);
    dialog_.resize(300, 100);
    ASSERT_TRUE(kxtest::ShowActive(dialog_));
    // The focus goes to the edit, not to a button, so the default button starts as the active one.
    edit_->setFocus();
  }

  TFlatButton* AddButton(const QString& caption, int index) {
    auto* button = new TFlatButton(caption, &dialog_);
    // The buttons stand at x = 10, 90 and 170; at the default width of 70 that leaves gaps of 10.
    button->move(10 + 80 * index, 40);
    // The caption is captured by value because the parameter may be gone by the time a click
    // comes.
    QObject::connect(button, &TFlatButton::OnClick, [this, caption] { clicked_.push_back(caption); });
    return button;
  }

  QDialog dialog_;
  QLineEdit* edit_ = nullptr;
  TFlatButton* first_ = nullptr;
  TFlatButton* second_ = nullptr;
  TFlatButton* cancel_ = nullptr;
  std::vector<QString> clicked_;
};

TEST_F(FlatButtonKeysTest, EnterClicksTheActiveButtonAndEscapeTheCancelButton) {
  EXPECT_TRUE(first_->Active());
  EXPECT_FALSE(second_->Active());
  QTest::keyClick(edit_, Qt::Key_Return);
  EXPECT_EQ(clicked_, std::vector<QString>{QStringLiteral("First")});

  // A focused button takes Active away from the default one, and it goes back once the edit has
  // the focus again.
  second_->setFocus();
  EXPECT_TRUE(second_->Active());
  EXPECT_FALSE(first_->Active());
  QTest::keyClick(second_, Qt::Key_Return);
  edit_->setFocus();
  EXPECT_TRUE(first_->Active());
  QTest::keyClick(edit_, Qt::Key_Escape);
  EXPECT_EQ(clicked_, (std::vector<QString>{QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Cancel")}));
  // The keys were consumed: the dialog neither accepted nor rejected itself.
  EXPECT_TRUE(dialog_.isVisible());
}

TEST_F(FlatButtonKeysTest, AModifierOrADisabledDefaultClicksNothing) {
  QTest::keyClick(edit_, Qt::Key_Return, Qt::ShiftModifier);
  first_->setEnabled(false);
  EXPECT_FALSE(first_->Active());
  // Moving the focus makes the dialog's buttons settle Active again, and a disabled default must
  // not regain it.
  edit_->setFocus();
  EXPECT_FALSE(first_->Active());
  QTest::keyClick(edit_, Qt::Key_Return);
  EXPECT_TRUE(clicked_.empty());
}

TEST_F(FlatButtonKeysTest, TheAcceleratorClicks) {
  second_->setText(QStringLiteral("&Second"));
  // The key goes to the dialog and not to the button, so only the accelerator can lead to the
  // click.
  QTest::keyClick(&dialog_, Qt::Key_S, Qt::AltModifier);
  // The accelerator presses the button visibly first: its click comes from the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !clicked_.empty(); }));
  // The handler kept the caption from construction, so the new text with its ampersand does not
  // appear here.
  EXPECT_EQ(clicked_, std::vector<QString>{QStringLiteral("Second")});
}

TEST_F(FlatButtonTest, AClickGivesTheDialogItsModalResult) {
  QDialog dialog;
  dialog.setModal(true);
  auto* button = new TFlatButton(QStringLiteral("OK"), &dialog);
  button->SetModalResult(mrOk);
  ASSERT_TRUE(kxtest::ShowActive(dialog));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), mrOk);
}

TEST_F(FlatButtonTest, AHelpButtonWithoutContextOpensHelpWithMinusOneAndClicksWithOneItStops) {
  struct Case {
    int parent;
    std::vector<int> opened;
    int clicks;
  } cases[] = {{0, {-1}, 1}, {55, {55}, 0}};
  for (const Case& c : cases) {
    kxtest::HelpRecorder help;
    QWidget parent;
    parent.setProperty("HelpContext", c.parent);
    auto* button = new TFlatButton(QStringLiteral("Help"), &parent);
    // The button gets no context of its own, so the parent's property decides. With 0, help opens
    // with -1 and OnClick still fires; with 55, help opens and the click ends there.
    button->SetShowHelp(true);
    int clicks = 0;
    QObject::connect(button, &TFlatButton::OnClick, [&] { ++clicks; });
    button->click();
    EXPECT_EQ(help.contexts, c.opened) << c.parent;
    EXPECT_EQ(clicks, c.clicks) << c.parent;
  }
}

}  // namespace
