/*
 * Covers the replaceable services behind message boxes and input boxes, the wrapper that turns
 * exceptions into error messages, and the wait cursor. GetUiServices gives the installed object
 * or, when none is installed, a default that opens real dialogs through the modal runner. The
 * tests catch those dialogs with a ModalRunnerScope, or install a recording object and remove it
 * again before it goes out of scope, because SetUiServices keeps a plain pointer.
 */
#include "ui/forms/ui_services.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <stdexcept>

#include "support/qt/ui_test_support.h"
#include "text/exceptions.h"
#include "ui/forms/dialogs_res.h"
#include "ui/forms/modal_result.h"
#include "ui/panels/flat_panel.h"

namespace {

class UiServicesTest : public ::testing::Test {
 protected:
  kxtest::UiModuleScope module_;
};

// Gives an empty string when the label is missing, so a box without a title fails the comparison
// instead of crashing the test.
QString TitleOf(QDialog& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("TitleLabel"));
  return label ? label->text().trimmed() : QString();
}

TEST_F(UiServicesTest, TheDefaultBoxesAreMessageBoxesRunThroughTheModalRunner) {
  struct Shown {
    QString text;
    QString title;
    QImage icon;
    QStringList buttons;
  };
  std::vector<Shown> shown;
  // The callback takes the place of the modal loop: it copies what the box shows, since the box
  // need not outlive the call, and its return value serves as the answer.
  kxtest::ModalRunnerScope runner([&](QDialog& box) {
    Shown s{box.findChild<QLabel*>(QStringLiteral("Message"))->text(), TitleOf(box), {}, {}};
    if (auto* icon = box.findChild<QLabel*>(QStringLiteral("Image"))) s.icon = icon->pixmap().toImage();
    // Direct children only, so buttons nested inside another widget of the box are not counted.
    for (QAbstractButton* button : box.findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) s.buttons << button->objectName();
    shown.push_back(s);
    return int(mrOk);
  });
  GetUiServices().ShowError(QStringLiteral("x"));
  GetUiServices().ShowWarning(QStringLiteral("w"));
  GetUiServices().ShowInformation(QStringLiteral("i"));
  GetUiServices().ShowMessage(QStringLiteral("m"), QStringLiteral("Mine"));
  ASSERT_EQ(shown.size(), 4u);
  const TDialogsDM& icons = *DialogsDM();
  // An icon of -1 means that no picture is expected, which compares as a null image; ShowMessage
  // takes its title from the caller.
  const struct {
    const char* text;
    const char* title;
    int icon;
  } expected[] = {{"x", "Error", kIconError}, {"w", "Warning", kIconWarning}, {"i", "Information", kIconInformation}, {"m", "Mine", -1}};
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].text, QLatin1String(expected[i].text));
    EXPECT_EQ(shown[i].title, QLatin1String(expected[i].title));
    EXPECT_EQ(shown[i].icon, expected[i].icon < 0 ? QImage() : icons.Icons.Image(expected[i].icon).toImage()) << i;
    EXPECT_EQ(shown[i].buttons, QStringList{QStringLiteral("OK")}) << i;
  }
}

TEST_F(UiServicesTest, TheInputBoxGivesTheEnteredTextOnlyWhenConfirmed) {
  // Both answers type "new" into the box, so the rejected run proves that a typed text is dropped
  // and the caller's value stays "old".
  for (bool confirm : {true, false}) {
    QString prompt;
    kxtest::ModalRunnerScope runner([&](QDialog& dialog) {
      auto& input = dynamic_cast<QInputDialog&>(dialog);
      prompt = input.labelText();
      EXPECT_EQ(input.textValue(), QStringLiteral("old"));
      EXPECT_EQ(input.windowTitle(), QStringLiteral("Rename"));
      input.setTextValue(QStringLiteral("new"));
      return confirm ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    QString value = QStringLiteral("old");
    EXPECT_EQ(GetUiServices().InputBox(QStringLiteral("Rename"), QStringLiteral("Name:"), value), confirm);
    EXPECT_EQ(prompt, QStringLiteral("Name:"));
    EXPECT_EQ(value, confirm ? QStringLiteral("new") : QStringLiteral("old"));
  }
}

class RecordingServices : public UiServices {
 public:
  void ShowError(const QString& text) override { errors << text; }
  QStringList errors;
};

TEST_F(UiServicesTest, InstalledServicesReplaceTheDefaultUntilRemoved) {
  RecordingServices recording;
  // The return value is the object installed before, null while the default is in use; a caller
  // can thus put back what it replaced.
  EXPECT_EQ(SetUiServices(&recording), nullptr);
  EXPECT_EQ(&GetUiServices(), &recording);
  GetUiServices().ShowError(QStringLiteral("recorded"));
  EXPECT_EQ(recording.errors, QStringList{QStringLiteral("recorded")});
  EXPECT_EQ(SetUiServices(nullptr), &recording);
  EXPECT_NE(&GetUiServices(), &recording);
}

TEST_F(UiServicesTest, AFailureOfAnActionIsShownAsAnError) {
  RecordingServices recording;
  SetUiServices(&recording);
  bool ran = false;
  EXPECT_TRUE(ShowingErrors([&] { ran = true; }));
  // Both exception families are caught, the program's own and the standard one; each gives false
  // and its message as the error text.
  EXPECT_FALSE(ShowingErrors([] { throw Exception(u"own failure"); }));
  EXPECT_FALSE(ShowingErrors([] { throw std::runtime_error("library failure"); }));
  SetUiServices(nullptr);
  EXPECT_TRUE(ran);
  EXPECT_EQ(recording.errors, (QStringList{QStringLiteral("own failure"), QStringLiteral("library failure")}));
}

TEST_F(UiServicesTest, NestedWaitCursorsRestoreOnlyWhenTheOuterOneEnds) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    WaitCursor outer;
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      // Ending the inner cursor must take away just its own override, so the outer one still shows
      // until its scope closes.
      WaitCursor inner;
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
