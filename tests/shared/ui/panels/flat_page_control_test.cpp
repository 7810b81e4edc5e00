/*
 * Covers a page control with Ctrl+digit page keys, style colours, a close button and a button that
 * shows a panel enlarged in a host window. A page change first lets the global context exit the
 * active control, and an exception there keeps the old page. Maximising moves the panel into a
 * modal host, hides the application window while the host runs, and puts both back at the end or
 * on failure. The fixtures build a window with two pages; shared state such as the global context,
 * the services and the application window is reset by the tests that change it.
 */
#include "ui/panels/flat_page_control.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "shared/ui/buttons/flat_test_support.h"
#include "support/qt/global_context_double.h"
#include "support/qt/ui_test_support.h"
#include "text/exceptions.h"
#include "ui/buttons/flat_butt.h"
#include "ui/context/global_zn_context.h"
#include "ui/forms/application_window.h"
#include "ui/forms/modal_result.h"
#include "ui/forms/ui_services.h"
#include "ui/panels/flat_panel.h"
#include "ui/panels/host_form.h"
#include "ui/panels/max_button.h"

namespace {

using kxtest::StyleColour;

// Records the digit key presses that reach a widget.
class KeyRecorder : public QObject {
 public:
  // An event filter sees a key before the widget does, so a key missing here was taken before it
  // reached the widget.
  explicit KeyRecorder(QWidget& widget) { widget.installEventFilter(this); }
  std::vector<int> keys;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) keys.push_back(key);
    // False lets the event go on, so recording does not change what the widget does.
    return false;
  }
};

// Installs itself for its own lifetime. The destructor goes back to the default services, not to a
// former object, so two of these must not be nested.
class ErrorRecorder : public UiServices {
 public:
  ErrorRecorder() { SetUiServices(this); }
  ~ErrorRecorder() override { SetUiServices(nullptr); }
  void ShowError(const QString& text) override { errors << text; }
  QStringList errors;
};

// Makes the exit of the active control fail, as an edit with a value it cannot accept would.
class ThrowingContext : public kxtest::GlobalContextDouble {
 public:
  void ExitActiveControl(QWidget*) override { throw Exception(u"invalid value"); }
};

class FlatPageControlTest : public ::testing::Test {
 protected:
  // A window with the control and two pages, each with an edit.
  void Build() {
    window_.resize(300, 200);
    auto* layout = new QVBoxLayout(&window_);
    layout->addWidget(control_ = new TFlatPageControl);
    for (int i = 0; i < 2; ++i) {
      auto* page = new QWidget;
      auto* pageLayout = new QVBoxLayout(page);
      pageLayout->addWidget(edits_[i] = new QLineEdit);
      control_->addTab(page, QStringLiteral("Page %1").arg(i + 1));
    }
  }

  // Declared first, so the module is running before the window is made and, as members are
  // destroyed in reverse order, until after the window is gone.
  kxtest::UiModuleScope module_;
  QWidget window_;
  // The window owns the control and the edits through their parents; these pointers just refer to
  // them.
  TFlatPageControl* control_ = nullptr;
  QLineEdit* edits_[2] = {};
};

TEST_F(FlatPageControlTest, StartsWithItsDefaultsAndNoButtons) {
  TFlatPageControl control;
  EXPECT_EQ(control.Level(), tcl_1st);
  EXPECT_FALSE(control.InsidePageControl());
  EXPECT_FALSE(control.no_border());
  EXPECT_TRUE(control.ShowCardFrame());
  EXPECT_EQ(control.MaxButtonHint(), QStringLiteral("Maximize Content"));
  EXPECT_EQ(control.MaxButtonFormCaption(), QStringLiteral("Zenthra Content"));
  EXPECT_EQ(control.MaxButtonImageIndex(), -1);
  EXPECT_FALSE(control.MaxButton());
  EXPECT_FALSE(control.MaxButtonEnabled());
  EXPECT_EQ(control.CloseButtonImageIndex(), -1);
  EXPECT_TRUE(control.CloseButtonHint().isEmpty());
}

TEST_F(FlatPageControlTest, TheColoursFollowInsideAndBorderUnlessCustom) {
  TKxStyleObject& style = *GlobalStyleObject();
  style.SetTabColorActiveEar(KxRgb(1, 1, 1));
  style.SetTabColorBackground(KxRgb(2, 2, 2));
  style.SetFrameColorBackground1(KxRgb(3, 3, 3));
  const QColor ear(1, 1, 1), background(2, 2, 2), frame1(3, 3, 3);
  // Inside another page control the tabs take the active ear colour, otherwise the background.
  // Without a border the control takes the same colour as its tabs; with one it differs, as in the
  // third case: tabs 1, 1, 1 and control 3, 3, 3.
  const struct {
    bool inside;
    bool noBorder;
    QColor tabs;
    QColor control;
  } cases[] = {
      {false, false, background, ear},
      {false, true, background, background},
      {true, false, ear, frame1},
      {true, true, ear, ear},
  };
  for (const auto& c : cases) {
    TFlatPageControl control;
    control.SetInsidePageControl(c.inside);
    control.Setno_border(c.noBorder);
    EXPECT_EQ(control.TabBackgroundColor(), c.tabs) << c.inside << c.noBorder;
    EXPECT_EQ(control.Color(), c.control) << c.inside << c.noBorder;
    EXPECT_EQ(control.ShowCardFrame(), !c.noBorder);
    EXPECT_EQ(control.SelectedTextColor(), StyleColour(StyleColor::TabColorTextActive));
    EXPECT_EQ(control.UnselectedTextColor(), StyleColour(StyleColor::TabColorTextCold));
    EXPECT_EQ(control.DisabledTextColor(), StyleColour(StyleColor::TabColorTextDisabled));
    EXPECT_EQ(control.FrameColor(), StyleColour(StyleColor::TabColorActiveBorder));
    EXPECT_EQ(control.HotTrackColor(), StyleColour(StyleColor::TabColorTextHot));
  }
  TFlatPageControl custom;
  // At the custom level neither the inside flag nor UpdateStyle may touch the colour; at the
  // default level this setting would give 3, 3, 3.
  custom.SetLevel(tcl_custom);
  custom.SetColor(QColor(9, 9, 9));
  custom.SetInsidePageControl(true);
  custom.UpdateStyle();
  EXPECT_EQ(custom.Color(), QColor(9, 9, 9));
}

TEST_F(FlatPageControlTest, CtrlDigitIsConsumedAndSelectsAnExistingPage) {
  Build();
  ASSERT_TRUE(kxtest::ShowActive(window_));
  kxtest::SavedGrab(window_, QStringLiteral("page_control"));
  edits_[0]->setFocus();
  KeyRecorder first(*edits_[0]);
  // There is no third page, yet the key must not reach the edit: it is consumed and the page
  // stays.
  QTest::keyClick(edits_[0], Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(control_->currentIndex(), 0);
  EXPECT_TRUE(first.keys.empty());
  QTest::keyClick(edits_[0], Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(control_->currentIndex(), 1);
  EXPECT_TRUE(first.keys.empty());

  // The focus is moved to the page now shown, since the edit used before is on a hidden one.
  edits_[1]->setFocus();
  KeyRecorder second(*edits_[1]);
  // With Alt held too it is another key combination, so the edit receives it and the page does not
  // change.
  QTest::keyClick(edits_[1], Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(control_->currentIndex(), 1);
  EXPECT_EQ(second.keys, std::vector<int>{Qt::Key_1});
  // Without the card frame the key is consumed and the page stays.
  control_->Setno_border(true);
  QTest::keyClick(edits_[1], Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(control_->currentIndex(), 1);
  // Still the single entry from the press with Alt, so this press did not arrive.
  EXPECT_EQ(second.keys, std::vector<int>{Qt::Key_1});
}

TEST_F(FlatPageControlTest, CtrlDigitOutsideTheControlIsLeftAlone) {
  Build();
  // Lies in the same window but not within the page control, so the key has to reach it and the
  // page has to stay.
  auto* outside = new QLineEdit(&window_);
  window_.layout()->addWidget(outside);
  ASSERT_TRUE(kxtest::ShowActive(window_));
  outside->setFocus();
  KeyRecorder keys(*outside);
  QTest::keyClick(outside, Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(control_->currentIndex(), 0);
  EXPECT_EQ(keys.keys, std::vector<int>{Qt::Key_2});
}

TEST_F(FlatPageControlTest, AChangeOfPageLetsTheContextExitTheActiveControlFirst) {
  Build();
  CComPtr<kxtest::GlobalContextDouble> context = kxtest::MakeFake<kxtest::GlobalContextDouble>();
  SetGlobalZnContext(context);
  ASSERT_TRUE(kxtest::ShowActive(window_));
  // The page is changed once by mouse and once by key, to show that both ways pass through the
  // context.
  QTest::mouseClick(control_->tabBar(), Qt::LeftButton, {}, control_->tabBar()->tabRect(1).center());
  EXPECT_EQ(control_->currentIndex(), 1);
  edits_[1]->setFocus();
  QTest::keyClick(edits_[1], Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(control_->currentIndex(), 0);
  // One entry for the click and one for Ctrl+1; what is handed over is the window, not the page
  // control.
  EXPECT_EQ(context->exitedForms, (std::vector<QWidget*>{&window_, &window_}));

  // A failing exit keeps the page and is shown.
  CComPtr<ThrowingContext> refusing = kxtest::MakeFake<ThrowingContext>();
  // Takes the place of the recording context; from here on each attempt to leave the page fails.
  SetGlobalZnContext(refusing);
  ErrorRecorder errors;
  QTest::mouseClick(control_->tabBar(), Qt::LeftButton, {}, control_->tabBar()->tabRect(1).center());
  EXPECT_EQ(control_->currentIndex(), 0);
  EXPECT_EQ(errors.errors, QStringList{QStringLiteral("invalid value")});
  // Clears the global so that later tests do not run into the throwing context.
  SetGlobalZnContext(nullptr);
}

TEST_F(FlatPageControlTest, TheMaxButtonIsMadeForAnIndexAndFreedForMinusOne) {
  TFlatPageControl control;
  control.resize(300, 100);
  control.SetMaxButtonImageIndex(4);
  // A second index must change the existing button, not add another; the search below finds
  // exactly one.
  control.SetMaxButtonImageIndex(7);
  const QList<TMaxButton*> buttons = control.findChildren<TMaxButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0], control.MaxButton());
  EXPECT_EQ(buttons[0]->ImageIndex(), 7);
  EXPECT_EQ(buttons[0]->size(), QSize(16, 18));
  EXPECT_FALSE(buttons[0]->isEnabled());
  EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Maximize Content"));
  EXPECT_EQ(buttons[0]->FormCaption(), QStringLiteral("Zenthra Content"));
  // The button is 16 wide with a gap of 2 to the right edge, so it starts at 282.
  EXPECT_EQ(buttons[0]->x(), 300 - 16 - 2);
  control.SetMaxButtonEnabled(true);
  EXPECT_TRUE(buttons[0]->isEnabled());

  control.SetCloseButtonImageIndex(0);
  control.SetCloseButtonHint(QStringLiteral("Close page"));
  ASSERT_TRUE(control.CloseButton());
  EXPECT_EQ(control.CloseButtonHint(), QStringLiteral("Close page"));
  // The close button takes the place at the edge and the other moves left of it by its width and
  // the gap: 282 and 264.
  EXPECT_EQ(control.MaxButton()->x(), control.CloseButton()->x() - 16 - 2);
  EXPECT_EQ(control.MaxButton()->y(), control.CloseButton()->y());
  control.resize(400, 100);
  // Qt holds back the resize event of a widget that is not shown, so it is sent by hand to run the
  // layout: 400 - 16 - 2 = 382, and 364 for the second button.
  QResizeEvent resized(QSize(400, 100), QSize(300, 100));
  QCoreApplication::sendEvent(&control, &resized);
  EXPECT_EQ(control.CloseButton()->x(), 400 - 16 - 2);
  EXPECT_EQ(control.MaxButton()->x(), control.CloseButton()->x() - 16 - 2);

  control.SetMaxButtonImageIndex(-1);
  EXPECT_FALSE(control.MaxButton());
  // The button must be gone from the children at once, without a turn of the event loop.
  EXPECT_TRUE(control.findChildren<TMaxButton*>().isEmpty());
}

TEST_F(FlatPageControlTest, TheCloseButtonClosesTheCurrentPageUnlessRefused) {
  Build();
  control_->SetCloseButtonImageIndex(0);
  bool allow = false;
  // The handler gets the index of the current page, and its answer decides: false keeps the page,
  // true removes it.
  control_->OnClose = [&](int index) {
    EXPECT_EQ(index, 0);
    return allow;
  };
  control_->CloseButton()->Click();
  EXPECT_EQ(control_->count(), 2);
  allow = true;
  control_->CloseButton()->Click();
  EXPECT_EQ(control_->count(), 1);
  // The first page was removed, so the second has moved up to index 0.
  EXPECT_EQ(control_->tabText(0), QStringLiteral("Page 2"));
}

TEST_F(FlatPageControlTest, TransparentFlatButtonsOnAPageTakeTheControlsColour) {
  Build();
  control_->SetColor(QColor(10, 120, 230));
  // The parent is the page, not the control, so the colour has to be found further up the parent
  // chain.
  auto* button = new TFlatButt(control_->widget(0));
  button->SetFlatStyle(bsLightTransparent);
  button->resize(40, 20);
  const QImage image = kxtest::SavedGrab(*button, QStringLiteral("page_flat_butt"));
  EXPECT_EQ(kxtest::PixelAt(image, 20, 3), QColor(10, 120, 230));
}

TEST_F(FlatPageControlTest, TheMaxButtonPaintsItsLevelsBrushWithoutFrames) {
  // Level 0 paints the style's button background and ignores the custom colour; level 1 uses the
  // custom one. The corner pixel 0, 0 would show a frame if one were drawn.
  for (int level : {0, 1}) {
    TMaxButton button;
    button.SetLevel(level);
    button.SetCustomColor(QColor(50, 60, 70));
    const QImage image = kxtest::SavedGrab(button, QStringLiteral("max_button_%1").arg(level));
    const QColor brush = level ? QColor(50, 60, 70) : StyleColour(StyleColor::ButtonColorBackground);
    EXPECT_EQ(kxtest::PixelAt(image, 0, 0), brush) << level;
    EXPECT_EQ(kxtest::PixelAt(image, 8, 10), brush) << level;
  }
}

// A window with an enabled maximise button for a panel on the first page.
class MaximiseTest : public FlatPageControlTest {
 protected:
  // Panel and caption are set before the image index creates the button, so the control has to
  // remember them and pass them on. The application window is replaced by the test's own, and the
  // former one is kept for TearDown.
  void SetUp() override {
    Build();
    page_ = control_->widget(0);
    panel_ = new TFlatPanel;
    // Put above the edit, at index 0, so that a panel returned to the end of the layout would be
    // noticed.
    static_cast<QVBoxLayout*>(page_->layout())->insertWidget(0, panel_);
    control_->SetMaxButtonPanel(panel_);
    control_->SetMaxButtonFormCaption(QStringLiteral("Big"));
    control_->SetMaxButtonImageIndex(0);
    control_->SetMaxButtonEnabled(true);
    previous_ = SetKxApplicationWindow(&window_);
    window_.show();
  }
  void TearDown() override { SetKxApplicationWindow(previous_); }

  // Looks through the top-level widgets, as the host is created inside the click and no pointer to
  // it is handed out; null means that none is open.
  static TfrmHost* OpenHost() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* host = dynamic_cast<TfrmHost*>(top)) return host;
    return nullptr;
  }

  // The state that must hold after any maximising, successful or not: same parent, same place in
  // the layout, window visible and registered again, and no host left over.
  void ExpectPanelBack() {
    EXPECT_EQ(panel_->parentWidget(), page_);
    EXPECT_EQ(page_->layout()->indexOf(panel_), 0);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(KxApplicationWindow(), &window_);
    EXPECT_FALSE(OpenHost());
  }

  QWidget* page_ = nullptr;
  TFlatPanel* panel_ = nullptr;
  QWidget* previous_ = nullptr;
};

TEST_F(MaximiseTest, TheHostShowsThePanelMaximisedWhileTheWindowIsHidden) {
  bool checked = false;
  // The click does not return until the host closes, so the checks are queued beforehand and run
  // inside the host's modal loop.
  QTimer::singleShot(0, [&] {
    TfrmHost* host = OpenHost();
    EXPECT_TRUE(host);
    if (!host) return;
    EXPECT_EQ(panel_->parentWidget(), host->pnlMain());
    EXPECT_TRUE(panel_->isVisible());
    EXPECT_EQ(host->windowTitle(), QStringLiteral("Big"));
    EXPECT_TRUE(host->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(host->pnlMain()->Color(), QColor(238, 238, 238));
    EXPECT_FALSE(window_.isVisible());
    // While the host is open no application window is registered, not even the hidden one.
    EXPECT_EQ(KxApplicationWindow(), nullptr);
    checked = true;
    // Ends the modal loop; without it the click below would not return.
    host->done(mrOk);
  });
  control_->MaxButton()->click();
  // Proves that the queued checks ran to the end and did not leave early for want of a host.
  EXPECT_TRUE(checked);
  ExpectPanelBack();
}

TEST_F(MaximiseTest, AHostThatFailsToShowLeavesEverythingAsItWas) {
  // Throws where the host would be run, after the panel may already have been moved.
  kxtest::ModalRunnerScope failing([](QDialog&) -> int { throw Exception(u"cannot show"); });
  ErrorRecorder errors;
  control_->MaxButton()->click();
  EXPECT_EQ(errors.errors, QStringList{QStringLiteral("cannot show")});
  ExpectPanelBack();
  // Called directly, Maximise passes the exception on to its caller, while the click above turned
  // it into an error message. Both must restore everything.
  EXPECT_THROW(control_->MaxButton()->Maximise(), Exception);
  ExpectPanelBack();
}

class SpecialPanel : public TFlatPanel, public ISpecialWindow {
 public:
  std::vector<QWidget*> movedTo;
  // Records the request without moving, so the order of the calls can be checked.
  void MoveToParent(QWidget* parent) override { movedTo.push_back(parent); }
};

TEST_F(MaximiseTest, APanelOfferingToMoveItselfIsAskedBothWays) {
  auto* special = new SpecialPanel;
  page_->layout()->addWidget(special);
  control_->SetMaxButtonPanel(special);
  QWidget* pnlMain = nullptr;
  kxtest::ModalRunnerScope runner([&](QDialog& host) {
    // Kept for a comparison of addresses after the click; it is not dereferenced there.
    pnlMain = static_cast<TfrmHost&>(host).pnlMain();
    return int(mrOk);
  });
  control_->MaxButton()->click();
  // Asked first to move into the host's panel, then back to the page it came from.
  EXPECT_EQ(special->movedTo, (std::vector<QWidget*>{pnlMain, page_}));
  EXPECT_EQ(special->parentWidget(), page_);
}

TEST_F(FlatPageControlTest, ADisabledMaxButtonOrOneWithoutPanelDoesNothing) {
  Build();
  control_->SetMaxButtonImageIndex(0);
  bool shown = false;
  kxtest::ModalRunnerScope runner([&](QDialog&) {
    shown = true;
    return int(mrOk);
  });
  // The first click meets a button that is still disabled. The second meets an enabled one with no
  // panel set, which must not open an empty host either.
  control_->MaxButton()->click();
  control_->SetMaxButtonEnabled(true);
  control_->MaxButton()->click();
  EXPECT_FALSE(shown);
}

}  // namespace
