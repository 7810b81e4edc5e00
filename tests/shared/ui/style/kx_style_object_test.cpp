/*
 * Checks TKxStyleObject, a set of colours, a flat look and a font under one selector: common,
 * black-and-white or custom. Setting a value that differs turns the selector to custom, and the
 * selector decides whether Store writes the single settings or just its own name and the font.
 * Load must bring back what Store wrote, or raise and leave the object as it was. The last tests
 * cover fonts, which depend on the started language, and the global style object, which exists
 * between SharedUiModuleStart and SharedUiModuleEnd.
 */
#include "ui/style/kx_style_object.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include "kx/codepage.h"
#include "shared/translate/language_start.h"
#include "text/exceptions.h"
#include "ui/style/flat_control.h"
#include "ui/ui_module.h"

namespace {

using kxtest::LanguageStart;

// Built from the same .def file as the settings, so a colour added there is covered by the loops
// below without a change here. The two colour arguments of the macro are ignored.
const StyleColor kAllColors[] = {
#define KX_STYLE_COLOR(name, common, blackWhite) StyleColor::name,
#include "ui/style/style_settings.def"
};

TEST(KxStyleObject, StartsAsCommonWithItsPalette) {
  TKxStyleObject style;
  EXPECT_EQ(style.BasicStyle(), btCommon);
  EXPECT_TRUE(style.FlatLook());
  EXPECT_EQ(style.ButtonColorBorder(), KxRgb(72, 84, 100));
  EXPECT_EQ(style.ButtonColorBackground(), KxRgb(238, 238, 238));
  EXPECT_EQ(style.TreeTextColor(), KxRgb(0, 0, 0));
  EXPECT_EQ(style.MenubarsFontColor(), KxRgb(255, 255, 255));
  // The stored positions asserted further down rest on this count, so adding a colour means
  // adjusting them as well.
  EXPECT_EQ(kStyleColorCount, 97);
}

TEST(KxStyleObject, AnEqualValueKeepsTheBasicStyleAnotherMakesItCustom) {
  for (StyleColor color : kAllColors) {
    // This colour turns the style custom even when given its own value; it has its own test below.
    if (color == StyleColor::ComboColorBackground) continue;
    // A fresh object for each colour, because custom sticks once it is set.
    TKxStyleObject style;
    style.SetColor(color, style.Color(color));
    EXPECT_EQ(style.BasicStyle(), btCommon) << int(color);
    // Flipping the lowest bit gives a value that is sure to differ.
    style.SetColor(color, style.Color(color) ^ 1);
    EXPECT_EQ(style.BasicStyle(), btCustom) << int(color);
  }
  TKxStyleObject style;
  style.SetFlatLook(true);
  EXPECT_EQ(style.BasicStyle(), btCommon);
  style.SetFlatLook(false);
  EXPECT_EQ(style.BasicStyle(), btCustom);
  EXPECT_FALSE(style.FlatLook());
}

TEST(KxStyleObject, ComboBackgroundAlwaysMakesItCustom) {
  TKxStyleObject style;
  style.SetComboColorBackground(style.ComboColorBackground());
  EXPECT_EQ(style.BasicStyle(), btCustom);
  EXPECT_EQ(style.ComboColorBackground(), KxRgb(255, 255, 255));
}

TEST(KxStyleObject, ASetterChangesOnlyItsColour) {
  TKxStyleObject style, before;
  style.SetTreeSelectedNotFocusedColor(KxRgb(1, 2, 3));
  // The whole palette is compared with an untouched object, which would expose a setter that
  // writes to a neighbour's slot.
  for (StyleColor color : kAllColors) {
    if (color == StyleColor::TreeSelectedNotFocusedColor)
      EXPECT_EQ(style.Color(color), KxRgb(1, 2, 3));
    else
      EXPECT_EQ(style.Color(color), before.Color(color)) << int(color);
  }
}

TEST(KxStyleObject, BlackWhiteKeepsTheUnchangedColoursOfTheStyleBefore) {
  TKxStyleObject style;
  style.SetBasicStyle(btBlackWhite);
  EXPECT_EQ(style.BasicStyle(), btBlackWhite);
  // These five colours are not part of the black-and-white palette and keep their common values;
  // the four after them are replaced, three of them by system colours.
  EXPECT_EQ(style.TabColorActiveEarInsideTab(), KxRgb(172, 177, 185));
  EXPECT_EQ(style.GridColorHeader(), KxRgb(234, 239, 243));
  EXPECT_EQ(style.GridColorGroup(), KxRgb(238, 238, 238));
  EXPECT_EQ(style.GridColorIncSearchColor(), KxRgb(214, 92, 92));
  EXPECT_EQ(style.GridColorIncSearchText(), KxRgb(255, 255, 255));
  EXPECT_EQ(style.ButtonColorBorder(), clBtnText);
  EXPECT_EQ(style.TabColorBackground(), KxRgb(0, 128, 128));
  EXPECT_EQ(style.SmenuColorBackground(), clActiveCaption);
  EXPECT_EQ(style.FrameColorBackground4(), clInactiveCaption);

  // A custom value of an unchanged colour survives the switch.
  style.SetGridColorHeader(KxRgb(9, 9, 9));
  style.SetBasicStyle(btBlackWhite);
  EXPECT_EQ(style.GridColorHeader(), KxRgb(9, 9, 9));
}

TEST(KxStyleObject, CustomKeepsEveryColour) {
  TKxStyleObject style;
  style.SetBasicStyle(btBlackWhite);
  TKxStyleObject before;
  before.SetBasicStyle(btBlackWhite);
  // Choosing custom moves the selector alone; the colours stay at black-and-white rather than
  // going back to common.
  style.SetBasicStyle(btCustom);
  EXPECT_EQ(style.BasicStyle(), btCustom);
  for (StyleColor color : kAllColors) EXPECT_EQ(style.Color(color), before.Color(color)) << int(color);
}

TEST(ColorWord, RgbHasRedLowestAndSystemColoursComeFromTheApplicationPalette) {
  EXPECT_EQ(ColorWordToQColor(KxRgb(72, 84, 100)), QColor(72, 84, 100));
  // Red is the lowest byte: 0x0A = 10, 0x3C = 60 and 0x64 = 100.
  EXPECT_EQ(ColorWordToQColor(0x00643C0Au), QColor(10, 60, 100));
  // Expected values are read from the running application, so the test holds under different
  // desktop themes.
  const QPalette palette = QGuiApplication::palette();
  EXPECT_EQ(ColorWordToQColor(clBtnText), palette.color(QPalette::Active, QPalette::ButtonText));
  EXPECT_EQ(ColorWordToQColor(clBtnFace), palette.color(QPalette::Active, QPalette::Button));
  EXPECT_EQ(ColorWordToQColor(clBtnShadow), palette.color(QPalette::Active, QPalette::Dark));
  EXPECT_EQ(ColorWordToQColor(clActiveCaption), palette.color(QPalette::Active, QPalette::Highlight));
  // Same role as the active caption, but taken from the palette's inactive group.
  EXPECT_EQ(ColorWordToQColor(clInactiveCaption), palette.color(QPalette::Inactive, QPalette::Highlight));
  // A system colour without a palette role gives an invalid QColor, not black.
  EXPECT_FALSE(ColorWordToQColor(kSystemColor + 5).isValid());
  // The button border of the black-and-white style is the system button text.
  TKxStyleObject style;
  style.SetBasicStyle(btBlackWhite);
  EXPECT_EQ(ColorWordToQColor(style.ButtonColorBorder()), palette.color(QPalette::Active, QPalette::ButtonText));
}

std::vector<std::u16string> Names(const StoredStyle& stored) {
  std::vector<std::u16string> names;
  for (const auto& entry : stored) names.push_back(entry.first);
  return names;
}

TEST(KxStyleObjectStore, BasicStylesStoreOnlyTheSelectorAndTheFont) {
  TKxStyleObject common;
  // Common is the default, so not even the selector is written.
  EXPECT_EQ(Names(common.Store()), std::vector<std::u16string>{u"Font"});
  TKxStyleObject blackWhite;
  blackWhite.SetBasicStyle(btBlackWhite);
  const StoredStyle stored = blackWhite.Store();
  EXPECT_EQ(Names(stored), (std::vector<std::u16string>{u"BasicStyle", u"Font"}));
  EXPECT_EQ(stored[0].second, u"btBlackWhite");

  TKxStyleObject loaded;
  // A colour that black-and-white sets itself, so loading must overwrite this value.
  loaded.SetButtonColorBorder(KxRgb(1, 1, 1));
  loaded.Load(stored);
  EXPECT_EQ(loaded.BasicStyle(), btBlackWhite);
  for (StyleColor color : kAllColors) EXPECT_EQ(loaded.Color(color), blackWhite.Color(color)) << int(color);
}

TEST(KxStyleObjectStore, ACustomStyleStoresEverySettingInDeclaredOrder) {
  TKxStyleObject style;
  // Stored as the system colour word $80000012, not as the RGB it stands for, so it still follows
  // the palette after loading.
  style.SetTreeTextColor(clBtnText);
  style.SetFlatLook(false);
  QFont font(QStringLiteral("DejaVu Sans"), 11);
  style.SetFont(font, 128);
  const StoredStyle stored = style.Store();
  // The flat look, 97 colours, the selector and the font: 1 + 97 + 2 = 100 entries.
  ASSERT_EQ(stored.size(), size_t(1 + kStyleColorCount + 2));
  EXPECT_EQ(stored[0], (std::pair<std::u16string, std::u16string>{u"FlatLook", u"False"}));
  EXPECT_EQ(stored[1], (std::pair<std::u16string, std::u16string>{u"ButtonColorBackground", u"$00EEEEEE"}));
  // The selector and the font stand between the menu and the toolbar colours.
  EXPECT_EQ(stored[78].first, u"MenuColorHighlight");
  // Entry 0 is the flat look and entries 1 to 78 are colours; the selector and font take 79 and
  // 80, and the other 19 colours fill 81 to 99.
  EXPECT_EQ(stored[79], (std::pair<std::u16string, std::u16string>{u"BasicStyle", u"btCustom"}));
  EXPECT_EQ(stored[80].first, u"Font");
  EXPECT_EQ(stored[81].first, u"ToolbarsColor");
  EXPECT_EQ(stored.back(), (std::pair<std::u16string, std::u16string>{u"TreeTextColor", u"$80000012"}));

  TKxStyleObject loaded;
  loaded.Load(stored);
  EXPECT_EQ(loaded.BasicStyle(), btCustom);
  EXPECT_FALSE(loaded.FlatLook());
  EXPECT_EQ(loaded.TreeTextColor(), clBtnText);
  EXPECT_EQ(loaded.Font().family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(loaded.Font().pointSize(), 11);
  EXPECT_EQ(loaded.FontCharset(), 128);
  // Storing again must give the same list, which covers the settings not checked one by one above.
  EXPECT_EQ(loaded.Store(), stored);
}

TEST(KxStyleObjectStore, ABadListRaisesAndChangesNothing) {
  // The first two lists begin with a valid selector, so Load must check all entries before it
  // applies one. "$0000000" has seven digits where eight are needed, and colour names such as
  // "red" are not accepted.
  const StoredStyle bad[] = {
      {{u"BasicStyle", u"btBlackWhite"}, {u"NoSuchColor", u"$00000000"}},
      {{u"BasicStyle", u"btBlackWhite"}, {u"ButtonColorBorder", u"red"}},
      {{u"ButtonColorBorder", u"$0000000"}},
      {{u"BasicStyle", u"btGreen"}},
      {{u"FlatLook", u"yes"}},
      {{u"Font", u"Arial,8"}},
      {{u"Font", u"x;Arial,8"}},
  };
  for (const StoredStyle& stored : bad) {
    TKxStyleObject style;
    EXPECT_THROW(style.Load(stored), Exception) << KxToUtf8(stored.back().first);
    EXPECT_EQ(style.BasicStyle(), btCommon);
    EXPECT_EQ(style.ButtonColorBorder(), KxRgb(72, 84, 100));
  }
}

TEST(KxStyleObjectFont, TheConstructorTakesTheOwnersFontAndTheLanguageFont) {
  // Must come before the style object, whose constructor already reads the language.
  LanguageStart start(0x0411);
  QWidget owner;
  QFont ownerFont(QStringLiteral("DejaVu Serif"), 13);
  owner.setFont(ownerFont);
  // Belongs to owner as its QObject child and is deleted with it, so the test does not delete it.
  auto* style = new TKxStyleObject(&owner);
  EXPECT_EQ(style->parent(), &owner);
  EXPECT_EQ(style->Font().family(), QString::fromStdU16String(GetLanguageFontName(u"Arial")));
  // The family comes from the language, but the size is still the owner's.
  EXPECT_EQ(style->Font().pointSize(), 13);
  EXPECT_EQ(style->FontCharset(), 128);
  EXPECT_EQ(style->BasicStyle(), btCommon);
}

TEST(KxStyleObjectFont, ApplyStyleFontGivesTheInterfaceFont) {
  LanguageStart start(0x0407);
  TKxStyleObject style;
  style.SetFont(QFont(QStringLiteral("DejaVu Serif"), 20), 0);
  QFont font(QStringLiteral("Tahoma"), 14);
  // Starts at a value that is not expected, so a charset left unwritten would show.
  int32_t charset = -1;
  style.ApplyStyleFont(font, &charset);
  // Neither the style's own 20-point font nor the font passed in survives; family, size and
  // charset are all replaced.
  EXPECT_EQ(font.family(), QStringLiteral("Arial"));
  EXPECT_EQ(font.pointSize(), 8);
  EXPECT_EQ(charset, 1);
}

class FlatWidget : public QWidget, public IFlatControl {
 public:
  // Counts calls, to show that applying a font does not itself trigger a style update.
  int updates = 0;
  void UpdateStyle() override { ++updates; }
};

TEST(KxStyleObjectFont, ApplyControlFontColoursOnlyFlatControls) {
  LanguageStart start(0x0407);
  // Creates the global style object that ApplyControlFont takes the text colour from, so it must
  // run before the first call. SharedUiModuleEnd removes it again.
  SharedUiModuleStart();
  ASSERT_NE(GlobalStyleObject(), nullptr);
  GlobalStyleObject()->SetButtonColorTextCold(KxRgb(10, 20, 30));

  FlatWidget flat;
  QFont flatFont(QStringLiteral("Tahoma"), 14);
  ApplyControlFont(flatFont, &flat);
  EXPECT_EQ(flatFont.family(), QStringLiteral("Arial"));
  EXPECT_EQ(flatFont.pointSize(), 8);
  // Both roles get the colour, so buttons and label-like flat controls come out alike.
  EXPECT_EQ(flat.palette().color(QPalette::ButtonText), QColor(10, 20, 30));
  EXPECT_EQ(flat.palette().color(QPalette::WindowText), QColor(10, 20, 30));

  QLabel label;
  const QPalette before = label.palette();
  QFont labelFont(QStringLiteral("Tahoma"), 14);
  ApplyControlFont(labelFont, &label);
  EXPECT_EQ(labelFont.family(), QStringLiteral("Arial"));
  EXPECT_EQ(labelFont.pointSize(), 8);
  // A control without IFlatControl gets the font but keeps its palette.
  EXPECT_EQ(label.palette(), before);
  EXPECT_EQ(flat.updates, 0);
  SharedUiModuleEnd();
  EXPECT_EQ(GlobalStyleObject(), nullptr);
}

}  // namespace
