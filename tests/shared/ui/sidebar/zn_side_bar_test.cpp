/*
 * Drives a TZnSideBar through digit messages, index calls, mouse clicks and painting, and checks
 * its selection, its clicks and its pixels. Choosing an item exits the active control, asks the
 * focus handler, and then either accepts the item and emits OnItemClick or goes back to the last
 * accepted one. The fixture records the emitted clicks, so most tests compare both the state of
 * the bar and that record.
 */
#include "ui/sidebar/zn_side_bar.h"

#include <gtest/gtest.h>

#include <QTest>
#include <stdexcept>

#include "support/qt/global_context_double.h"
#include "support/qt/ui_test_support.h"
#include "translate/replace_title.h"
#include "ui/context/global_zn_context.h"
#include "ui/forms/kx_message.h"
#include "ui/forms/replace_in_component.h"

namespace {

using kxtest::PixelAt;
using kxtest::SavedGrab;
using Ref = TZnSideBarItemRef;

// The list holds one image of one colour, so a pixel tells which list was drawn. The caller keeps
// ownership and hands the bar a raw pointer, so the list must live as long as the bar is to draw
// from it.
std::unique_ptr<KxImageList> SolidList(const QColor& colour, int size = 16) {
  auto list = std::make_unique<KxImageList>(size, size);
  QPixmap image(size, size);
  image.fill(colour);
  list->Add(image);
  return list;
}

// module_ is declared before bar_, so it is set up first and torn down after the bar is gone.
class SideBarTest : public ::testing::Test {
 protected:
  // One group of `items` items, each with image 0.
  void Fill(int items) {
    bar_.AddGroup(QStringLiteral("Alpha"));
    for (int i = 0; i < items; ++i) bar_.AddItem(0, QStringLiteral("Item %1").arg(i), 0);
    // Connected once per call, so a second Fill in the same test would record each click twice.
    QObject::connect(&bar_, &TZnSideBar::OnItemClick, [this](int group, int item) { clicks_.push_back({group, item}); });
  }

  // Sets a bit above the 16-bit character code; the bar must ignore it to find the digit.
  void Digit(char16_t digit) { KxSendMessage(&bar_, kSideBarDigitMessage, WPARAM(digit) | 0x10000u, 0); }

  kxtest::UiModuleScope module_;
  TZnSideBar bar_;
  std::vector<Ref> clicks_;
};

TEST_F(SideBarTest, ADigitSelectsAndClicksItsItemOfTheFirstGroup) {
  Fill(10);
  struct Case {
    // Digits 1 to 9 mean items 0 to 8, and 0 means the tenth item, index 9.
    char16_t digit;
    int item;
  } cases[] = {{u'1', 0}, {u'0', 9}, {u'5', 4}, {u'9', 8}};
  for (const Case& c : cases) {
    Digit(c.digit);
    EXPECT_EQ(bar_.SelectedItem(), (Ref{0, c.item})) << char(c.digit);
    ASSERT_FALSE(clicks_.empty());
    EXPECT_EQ(clicks_.back(), (Ref{0, c.item})) << char(c.digit);
  }
  EXPECT_EQ(clicks_.size(), 4u);
}

TEST_F(SideBarTest, ADigitPastTheItemsOrNoDigitDoesNothing) {
  // With five items, digit 7 would be index 6, past the end.
  Fill(5);
  Digit(u'7');
  Digit(u'A');
  EXPECT_FALSE(bar_.SelectedItem().Valid());
  EXPECT_TRUE(clicks_.empty());
}

TEST_F(SideBarTest, SelectItemByIndexOutOfRangeDoesNothing) {
  Fill(2);
  // Each pair breaks one bound; {0, 2} is just past the two items.
  for (auto [group, item] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {1, 0}, {0, 2}})
    bar_.SelectItemByIndex(group, item);
  EXPECT_FALSE(bar_.SelectedItem().Valid());
  EXPECT_TRUE(clicks_.empty());
}

TEST_F(SideBarTest, AVetoKeepsThePreviousItemAndFiresNoClick) {
  Fill(3);
  // Accepted before a handler is set, so this is the item the veto must go back to and the one
  // click on record.
  bar_.SelectItemByIndex(0, 0);
  bool allow = false;
  int asked = 0;
  // canChange arrives true, so a handler that leaves it alone allows the change. allow is captured
  // by reference so that the test can lift the veto later.
  bar_.SetOnCanChangeFocus([&](TZnSideBar* sender, bool& canChange) {
    EXPECT_EQ(sender, &bar_);
    EXPECT_TRUE(canChange);
    ++asked;
    canChange = allow;
  });
  bar_.SelectItemByIndex(0, 2);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(bar_.SelectedItem(), (Ref{0, 0}));
  EXPECT_EQ(bar_.LastAcceptedItem(), (Ref{0, 0}));
  // The refused item must not stay behind as the focused one.
  EXPECT_FALSE(bar_.FocusedItem().Valid());
  EXPECT_EQ(clicks_, std::vector<Ref>{(Ref{0, 0})});

  allow = true;
  bar_.SelectItemByIndex(0, 2);
  EXPECT_EQ(bar_.SelectedItem(), (Ref{0, 2}));
  EXPECT_EQ(clicks_.back(), (Ref{0, 2}));
}

TEST_F(SideBarTest, AnErrorRestoresTheLastAcceptedItemAndGoesOnToTheCaller) {
  Fill(3);
  bar_.SelectItemByIndex(0, 1);
  bar_.SetOnCanChangeFocus([](TZnSideBar*, bool&) { throw std::runtime_error("no"); });
  // Selects without asking the handler, which would throw here. The selection is then already on
  // item 2 when the click fails, so the bar must restore item 1 from its last accepted item, not
  // from the current selection.
  bar_.SetSelectedItem({0, 2});
  EXPECT_THROW(bar_.ClickItem({0, 2}), std::runtime_error);
  EXPECT_EQ(bar_.SelectedItem(), (Ref{0, 1}));
  EXPECT_EQ(clicks_.size(), 1u);
}

TEST_F(SideBarTest, LeavingAnItemFirstExitsTheActiveControlThroughTheContext) {
  Fill(2);
  CComPtr<kxtest::GlobalContextDouble> context = kxtest::MakeFake<kxtest::GlobalContextDouble>();
  SetGlobalZnContext(context);
  std::vector<size_t> exitedWhenAsked;
  // Stores how many forms had been exited at the moment of asking; the expected 1 proves that the
  // exit comes before the question.
  bar_.SetOnCanChangeFocus([&](TZnSideBar*, bool&) { exitedWhenAsked.push_back(context->exitedForms.size()); });
  bar_.SelectItemByIndex(0, 1);
  // Cleared before the assertions, as a failed ASSERT returns at once and would leave the test's
  // context set globally.
  SetGlobalZnContext(nullptr);
  ASSERT_EQ(context->exitedForms.size(), 1u);
  EXPECT_EQ(context->exitedForms[0], bar_.window());
  EXPECT_EQ(exitedWhenAsked, std::vector<size_t>{1});
}

TEST_F(SideBarTest, ClickingTheLastAcceptedItemAgainDoesNothing) {
  Fill(3);
  bar_.resize(120, 400);
  ASSERT_TRUE(kxtest::ShowActive(bar_));
  int asked = 0;
  bar_.SetOnCanChangeFocus([&](TZnSideBar*, bool&) { ++asked; });
  // Both clicks hit the same point; the second finds the item already accepted, so neither the
  // handler nor the signal runs again.
  const QPoint centre = bar_.ItemRect({0, 1}).center();
  QTest::mouseClick(&bar_, Qt::LeftButton, {}, centre);
  QTest::mouseClick(&bar_, Qt::LeftButton, {}, centre);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(clicks_, std::vector<Ref>{(Ref{0, 1})});
}

TEST_F(SideBarTest, ImagesComeFromTheListOfTheItemsStateOrTheFirstSetOne) {
  Fill(3);
  auto hover = SolidList(Qt::blue);
  bar_.SetHoverImages(hover.get());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bar_.ItemImages({0, i}), hover.get());
  // Without UnSelectedImages the large images are 32 x 32.
  EXPECT_EQ(bar_.LargeImageSize(), QSize(32, 32));
  bar_.resize(120, 400);
  const QImage image = SavedGrab(bar_, QStringLiteral("sidebar_hover_only"));
  for (int i = 0; i < 3; ++i) {
    const QRect rect = bar_.ItemRect({0, i});
    // The sample lies 4 + 16 = 20 pixels below the item's top, on its centre line.
    EXPECT_EQ(PixelAt(image, rect.center().x(), rect.top() + 4 + 16), QColor(Qt::blue)) << i;
  }

  auto unselected = SolidList(Qt::red, 24);
  auto selected = SolidList(Qt::green, 24);
  bar_.SetUnSelectedImages(unselected.get());
  bar_.SetSelectedImages(selected.get());
  bar_.SetSelectedItem({0, 1});
  EXPECT_EQ(bar_.LargeImageSize(), QSize(24, 24));
  EXPECT_EQ(bar_.ItemImages({0, 0}), unselected.get());
  EXPECT_EQ(bar_.ItemImages({0, 1}), selected.get());
  // A list that goes is no longer drawn from.
  selected.reset();
  // The fallback is the unselected list, although the hover list is still set.
  EXPECT_EQ(bar_.ItemImages({0, 1}), unselected.get());
}

TEST_F(SideBarTest, TheSelectedItemIsPaintedGreyInsideASunkenFrame) {
  Fill(2);
  bar_.resize(120, 400);
  bar_.SetSelectedItem({0, 1});
  const QImage image = SavedGrab(bar_, QStringLiteral("sidebar_selected"));
  const QRect selected = bar_.ItemRect({0, 1});
  EXPECT_EQ(PixelAt(image, selected.left() + 2, selected.top() + 2), QColor(212, 212, 212));
  const QRect other = bar_.ItemRect({0, 0});
  EXPECT_NE(PixelAt(image, other.left() + 2, other.top() + 2), QColor(212, 212, 212));
  EXPECT_EQ(PixelAt(image, 0, 0).rgb(), bar_.palette().color(QPalette::Dark).rgb());
  // The last pixel of a 120 x 400 bar; a sunken frame is dark at the top left and light at the
  // bottom right.
  EXPECT_EQ(PixelAt(image, 119, 399).rgb(), bar_.palette().color(QPalette::Light).rgb());
  // The background begins one pixel in.
  EXPECT_EQ(PixelAt(image, 1, 380).rgb(), bar_.palette().color(QPalette::Window).rgb());
}

TEST_F(SideBarTest, ReplaceInComponentRenamesGroupsAndItems) {
  Fill(1);
  bar_.AddItem(0, QStringLiteral("Alpha items"));
  TKxReplaceTitleObject replacer;
  replacer.AddPair(u"Alpha", u"Beta");
  ReplaceInComponent(replacer, &bar_);
  EXPECT_EQ(bar_.GroupCaption(0), QStringLiteral("Beta"));
  // Fill(1) took index 0, so the added item is 1; its caption shows that a match inside a longer
  // text is replaced too.
  EXPECT_EQ(bar_.ItemCaption(0, 1), QStringLiteral("Beta items"));
}

}  // namespace
