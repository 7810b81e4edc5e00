/*
 * Checks message boxes without a user. ShowBox installs a runner that receives the finished dialog
 * in place of its modal loop; the inspect callback looks at it or presses a button, and what it
 * returns becomes the answer of KxMessageBox. Some callbacks simply return mrOk because only the
 * look or position matters. Boxes normally have a frameless flat design with their own title bar;
 * the last test empties the hooks and gets an ordinary dialog with push buttons.
 */
#include "ui/forms/message_box.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/qt/ui_test_support.h"
#include "ui/buttons/flat_butt.h"
#include "ui/buttons/flat_button.h"
#include "ui/forms/dialogs_res.h"
#include "ui/forms/modal_result.h"
#include "ui/panels/flat_panel.h"

namespace {

using kxtest::PixelAt;
using Inspect = std::function<int(QDialog&)>;

// Runs every box through `inspect`, whose answer is the box's modal result.
int ShowBox(const QString& text, const QString& caption, TMsgDlgType type, TMsgDlgButtons buttons, const Inspect& inspect) {
  // Capturing inspect by reference is enough, as KxMessageBox runs it before this function
  // returns.
  kxtest::ModalRunnerScope runner([&](QDialog& box) { return inspect(box); });
  return KxMessageBox(text, caption, type, buttons);
}

// Finds the button by object name rather than by its text, which a hook may translate. A missing
// button fails the test and gives -1 instead of a null dereference.
int Click(QDialog& box, const QString& name) {
  auto* button = box.findChild<QAbstractButton*>(name);
  if (!button) {
    ADD_FAILURE() << "no button " << name.toStdString();
    return -1;
  }
  button->click();
  // The click has already set the result, so no event loop is needed.
  return box.result();
}

class MessageBoxTest : public ::testing::Test {
 protected:
  kxtest::UiModuleScope module_;
};

TEST_F(MessageBoxTest, AnErrorBoxHasAFlatTitleBarInsteadOfTheWindowCaption) {
  const int answer = ShowBox(QStringLiteral("Disk full"), QStringLiteral("Saving"), mtError, mbOK | mbCancel, [](QDialog& box) {
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    auto* title = box.findChild<TFlatPanel*>(QStringLiteral("Title"));
    EXPECT_TRUE(title);
    // A plain return, because the ASSERT macros work only in functions that return void.
    if (!title) return -1;
    EXPECT_EQ(title->geometry(), QRect(0, 0, box.width(), 21));
    auto* label = title->findChild<QLabel*>(QStringLiteral("TitleLabel"));
    EXPECT_EQ(label->text(), QStringLiteral("  Saving  "));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_TRUE(label->font().bold());
    auto* close = title->findChild<TFlatButt*>(QStringLiteral("Close"));
    // The cross is 13 wide and ends 4 before the right edge: in a title 300 wide it starts at 283.
    EXPECT_EQ(close->geometry(), QRect(title->width() - 13 - 4, 2, 13, 16));
    EXPECT_EQ(close->ModalResult(), mrCancel);
    EXPECT_EQ(close->ImageList(), &DialogsDM()->Buttons);
    EXPECT_EQ(close->ImageIndex(), 0);
    auto* separator = title->findChild<TFlatPanel*>(QStringLiteral("Separator"));
    // Two wide and starting 4 left of the cross: at 279 in a title 300 wide.
    EXPECT_EQ(separator->geometry(), QRect(close->x() - 4, 0, 2, 21));
    EXPECT_GE(box.findChild<QLabel*>(QStringLiteral("Message"))->y(), 21);
    // The lookup accepts any button class; the cast proves that this one is flat.
    EXPECT_TRUE(dynamic_cast<TFlatButton*>(box.findChild<QAbstractButton*>(QStringLiteral("OK"))));
    EXPECT_TRUE(static_cast<TFlatButton*>(box.findChild<QAbstractButton*>(QStringLiteral("Cancel")))->Transparent());

    const QImage image = kxtest::SavedGrab(box, QStringLiteral("message_box_error"));
    EXPECT_EQ(PixelAt(image, 1, 1), QColor(216, 75, 76));
    // The separator shows the colour of the body, not of the title, so it looks like a gap in the
    // bar.
    EXPECT_EQ(PixelAt(image, separator->x(), 10), QColor(250, 234, 234));
    EXPECT_EQ(PixelAt(image, box.width() - 2, box.height() - 2), QColor(250, 234, 234));
    // Any white pixel within the cross's 13 x 16 area will do. Its position in the title also
    // holds for the box, as the title sits at 0, 0.
    EXPECT_TRUE(kxtest::HasPixel(image, Qt::white, close->x(), close->y(), close->x() + 12, close->y() + 15));
    return Click(box, QStringLiteral("Cancel"));
  });
  EXPECT_EQ(answer, mrCancel);
}

TEST_F(MessageBoxTest, EachTypeHasItsTitleBodyAndIcon) {
  const struct {
    TMsgDlgType type;
    QColor title;
    QColor body;
    // -1 means that the box must have no icon at all.
    int icon;
    const char* caption;
  } cases[] = {
      {mtError, {216, 75, 76}, {250, 234, 234}, kIconError, "Error"},
      {mtWarning, {231, 186, 61}, {251, 247, 234}, kIconWarning, "Warning"},
      {mtInformation, {168, 173, 182}, {243, 243, 243}, kIconInformation, "Information"},
      {mtConfirmation, {168, 173, 182}, {243, 243, 243}, kIconConfirmation, "Confirmation"},
      {mtCustom, {168, 173, 182}, {243, 243, 243}, -1, nullptr},
  };
  for (const auto& c : cases) {
    // The empty caption makes the box take its title from the type.
    ShowBox(QStringLiteral("Text"), QString(), c.type, mbOK, [&](QDialog& box) {
      const QImage image = box.grab().toImage();
      EXPECT_EQ(PixelAt(image, 1, 1), c.title) << c.type;
      EXPECT_EQ(PixelAt(image, box.width() - 2, box.height() - 2), c.body) << c.type;
      auto* icon = box.findChild<QLabel*>(QStringLiteral("Image"));
      if (c.icon < 0) {
        EXPECT_FALSE(icon) << c.type;
      } else {
        EXPECT_TRUE(icon) << c.type;
        if (icon) {
          EXPECT_EQ(icon->pixmap().toImage(), DialogsDM()->Icons.Image(c.icon).toImage()) << c.type;
        }
      }
      if (c.caption) {
        // Trimmed because the label pads its text with two spaces on each side.
        EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("TitleLabel"))->text().trimmed(), QLatin1String(c.caption));
      }
      return Click(box, QStringLiteral("OK"));
    });
  }
}

TEST_F(MessageBoxTest, TheAnswerIsTheResultOfThePressedButtonOrTheCloseCross) {
  // "Close" stands for the cross in the title bar, which gives mrCancel even in a box with only
  // OK. An empty button set still gets an OK button.
  const struct {
    TMsgDlgButtons buttons;
    const char* pressed;
    int answer;
  } cases[] = {
      {mbYes | mbNo, "Yes", mrYes},        {mbYes | mbNo, "No", mrNo},        {mbOK | mbAll, "All", mrAll},
      {mbAbort | mbRetry | mbIgnore, "Retry", mrRetry}, {mbAbort | mbIgnore, "Ignore", mrIgnore},
      {mbAbort, "Abort", mrAbort},         {mbOK, "Close", mrCancel},         {{}, "OK", mrOk},
  };
  for (const auto& c : cases) {
    const int answer = ShowBox(QStringLiteral("Go on?"), QStringLiteral("Ask"), mtConfirmation, c.buttons, [&](QDialog& box) {
      if (QLatin1String(c.pressed) == QLatin1String("Close")) {
        box.findChild<TFlatButt*>(QStringLiteral("Close"))->Click();
        return box.result();
      }
      return Click(box, QLatin1String(c.pressed));
    });
    EXPECT_EQ(answer, c.answer) << c.pressed;
  }
}

TEST_F(MessageBoxTest, EscapePressesTheCancelButtonAndEnterTheDefault) {
  // Escape takes Cancel if there is one, else No, and a lone OK answers it too. Enter takes Yes
  // before No and Retry before Cancel.
  const struct {
    TMsgDlgButtons buttons;
    int key;
    int answer;
  } cases[] = {
      {mbOK | mbCancel, Qt::Key_Escape, mrCancel}, {mbYes | mbNo, Qt::Key_Escape, mrNo}, {mbOK, Qt::Key_Escape, mrOk},
      {mbYes | mbNo, Qt::Key_Return, mrYes},       {mbRetry | mbCancel, Qt::Key_Return, mrRetry},
  };
  for (const auto& c : cases) {
    const int answer = ShowBox(QStringLiteral("Key"), QStringLiteral("Keys"), mtWarning, c.buttons, [&](QDialog& box) {
      // The box has to be shown and active before it gets the key.
      EXPECT_TRUE(kxtest::ShowActive(box));
      QTest::keyClick(&box, Qt::Key(c.key));
      return box.result();
    });
    EXPECT_EQ(answer, c.answer) << c.key;
  }
}

TEST_F(MessageBoxTest, TheFormIsAtLeastAsWideAsItsTitleBar) {
  // Long enough for the title, not the short message, to decide the width.
  const QString caption(60, QLatin1Char('W'));
  ShowBox(QStringLiteral("x"), caption, mtInformation, mbOK, [&](QDialog& box) {
    auto* title = box.findChild<TFlatPanel*>(QStringLiteral("Title"));
    auto* label = title->findChild<QLabel*>(QStringLiteral("TitleLabel"));
    // The label plus 19: 2 for the separator, 13 for the cross and 4 for the gap behind it. A
    // label 400 wide gives a box of 419.
    EXPECT_EQ(box.width(), label->width() + 2 + 13 + 4);
    EXPECT_EQ(title->width(), box.width());
    EXPECT_GT(box.width(), 300);
    return mrOk;
  });
}

TEST_F(MessageBoxTest, APressOnTheTitleBarDragsTheFormButNotWithTheRightButton) {
  ShowBox(QStringLiteral("Move me"), QStringLiteral("Drag"), mtInformation, mbOK, [&](QDialog& box) {
    box.move(100, 100);
    EXPECT_TRUE(kxtest::ShowActive(box));
    auto* title = box.findChild<TFlatPanel*>(QStringLiteral("Title"));
    // Read back rather than taken as 100, 100, so that only the movement is compared.
    const QPoint start = box.pos();
    // The same path is tried with both buttons: from 5, 5 to 25, 15, which is 20 right and 10
    // down.
    QTest::mousePress(title, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseMove(title, QPoint(25, 15));
    QTest::mouseRelease(title, Qt::RightButton, {}, QPoint(25, 15));
    EXPECT_EQ(box.pos(), start);
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(title, QPoint(25, 15));
    QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(25, 15));
    EXPECT_EQ(box.pos(), start + QPoint(20, 10));
    return mrOk;
  });
}

// The hooks as they were, back after the test.
class HooksScope {
 public:
  // Keeps a copy, since MessageBoxHooks gives access to the one shared set that the test
  // overwrites.
  HooksScope() : saved_(MessageBoxHooks()) {}
  ~HooksScope() { MessageBoxHooks() = saved_; }

 private:
  KxMessageBoxHooks saved_;
};

TEST_F(MessageBoxTest, WithoutHooksTheBoxHasItsCaptionAndPushButtons) {
  HooksScope hooks;
  MessageBoxHooks() = {};
  const int answer = ShowBox(QStringLiteral("Plain"), QString(), mtWarning, mbYes | mbNo, [&](QDialog& box) {
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Without the flat title bar the caption for the type goes to the window title.
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Warning"));
    // Searching without a name finds any flat panel, so there must be none at all.
    EXPECT_FALSE(box.findChild<TFlatPanel*>());
    EXPECT_FALSE(box.findChild<TFlatButton*>());
    EXPECT_TRUE(box.findChild<QPushButton*>(QStringLiteral("Yes")));
    return Click(box, QStringLiteral("No"));
  });
  EXPECT_EQ(answer, mrNo);

  // With only this hook set the box stays plain, but its caption and button texts pass through it:
  // "Error" becomes "<Error>".
  MessageBoxHooks().translateText = [](const QString& text) { return QStringLiteral("<") + text + QStringLiteral(">"); };
  ShowBox(QStringLiteral("Plain"), QString(), mtError, mbOK, [&](QDialog& box) {
    EXPECT_EQ(box.windowTitle(), QStringLiteral("<Error>"));
    EXPECT_EQ(box.findChild<QPushButton*>(QStringLiteral("OK"))->text(), QStringLiteral("<OK>"));
    return mrOk;
  });
}

}  // namespace
