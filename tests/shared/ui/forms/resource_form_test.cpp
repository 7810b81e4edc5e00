/*
 * Covers the two resource modules that live as long as a UI module scope: their image lists, the
 * grid styles coloured from a style object, and the style sheet handed to a table view. Colour
 * flows from a TKxStyleObject through ColourFromStyle into the grid styles, and
 * ApplyGridStyleSheet then carries it into the palettes of the view and its header. The tests
 * check the values at start, the arithmetic for odd rows, the pixels really painted, and that the
 * accessors give null once the modules are gone.
 */
#include "ui/forms/resource_form.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableWidget>

#include "support/qt/ui_test_support.h"
#include "ui/forms/dialogs_res.h"
#include "ui/style/kx_style_object.h"

namespace {

using kxtest::PixelAt;

class ResourceFormTest : public ::testing::Test {
 protected:
  kxtest::UiModuleScope module_;
};

// Applies the global style's font to a default one, so the expectation follows the style instead
// of a fixed family and size.
QFont StyleFont() {
  QFont font;
  GlobalStyleObject()->ApplyStyleFont(font);
  return font;
}

TEST_F(ResourceFormTest, TheModuleStartMakesBothModulesWithTheirImageLists) {
  TResourceForm* resources = ResourceForm();
  ASSERT_TRUE(resources);
  EXPECT_EQ(resources->objectName(), QStringLiteral("ResourceForm"));
  EXPECT_EQ(resources->parent(), QCoreApplication::instance());
  const struct {
    // Held by reference, so the table looks at the module's own lists and copies none of them.
    const KxImageList& list;
    int size;
  } lists[] = {{resources->MainToolbar, 26},       {resources->LargeIcons_Regular, 32}, {resources->LargeIcons_Selected, 32},
               {resources->LargeIcons_Hover, 32},  {resources->SideBar_Regular, 45},    {resources->SideBar_Selected, 45},
               {resources->SideBar_Hover, 45},     {resources->ilsImages, 16}};
  for (const auto& entry : lists) {
    EXPECT_EQ(entry.list.Width(), entry.size);
    EXPECT_EQ(entry.list.Height(), entry.size);
  }
  ASSERT_TRUE(resources->ilsImages.Valid(kCloseCrossImage));
  const QImage cross = resources->ilsImages.Image(kCloseCrossImage).toImage();
  // The search area 0 to 15 is the whole 16 by 16 image; one white pixel is enough to show that
  // the cross was really loaded.
  EXPECT_TRUE(kxtest::HasPixel(cross, Qt::white, 0, 0, 15, 15));

  TDialogsDM* dialogs = DialogsDM();
  ASSERT_TRUE(dialogs);
  EXPECT_TRUE(dialogs->Buttons.Valid(kMessageCloseImage));
  EXPECT_EQ(dialogs->Icons.Width(), 32);
  EXPECT_EQ(dialogs->Icons.Count(), 4);
  // The icons differ from each other.
  EXPECT_NE(dialogs->Icons.Image(kIconError).toImage(), dialogs->Icons.Image(kIconWarning).toImage());
  EXPECT_NE(dialogs->Icons.Image(kIconInformation).toImage(), dialogs->Icons.Image(kIconConfirmation).toImage());
}

TEST_F(ResourceFormTest, TheGridStylesAreColouredFromTheGlobalStyleAtStart) {
  const TResourceForm& r = *ResourceForm();
  const QColor white(255, 255, 255), black(0, 0, 0);
  // btCommon: the odd rows' white lightened by 32 stays white.
  EXPECT_EQ(r.cxStyleContentOdd.color, white);
  EXPECT_EQ(r.cxStyleContentOdd.textColor, black);
  EXPECT_EQ(r.cxStyleSelection.color, QColor(216, 243, 253));
  EXPECT_EQ(r.cxStyleSelection.textColor, black);
  EXPECT_EQ(r.cxStyleInactive.color, QColor(212, 212, 212));
  EXPECT_EQ(r.cxStyleIncSearch.color, QColor(214, 92, 92));
  EXPECT_EQ(r.cxStyleIncSearch.textColor, white);
  EXPECT_EQ(r.cxStyleBackground.color, QColor(238, 238, 238));
  EXPECT_EQ(r.cxStyleGroup.color, QColor(238, 238, 238));
  EXPECT_EQ(r.cxStyleHeader.color, QColor(234, 239, 243));
  for (const KxGridStyle* style : {&r.cxStyleContentOdd, &r.cxStyleContent, &r.cxStyleSelection, &r.cxStyleHeader,
                                   &r.cxStyleContentEven, &r.cxStyleInactive})
    EXPECT_EQ(style->font, StyleFont());
  const KxGridStyleSheet& sheet = r.cxGridViewStyleSheet();
  EXPECT_EQ(sheet.caption, QStringLiteral("GridStyleSheet"));
  // The sheet points at the styles of the same form object, so a later recolouring shows through
  // it, and the sheet must not be used after that object is gone.
  EXPECT_EQ(sheet.contentOdd, &r.cxStyleContentOdd);
  EXPECT_EQ(sheet.selection, &r.cxStyleSelection);
  EXPECT_EQ(sheet.header, &r.cxStyleHeader);
}

TEST_F(ResourceFormTest, OddRowsAreLightenedBy32OnEachComponentCappedAt255) {
  TKxStyleObject style;
  // Chosen to hit the cap on one component: 100 + 32 = 132, 240 + 32 = 272 which becomes 255, and
  // 20 + 32 = 52. Even rows and plain content keep the colour unchanged.
  style.SetGridColorBackground(KxRgb(100, 240, 20));
  style.SetGridColorText(KxRgb(1, 2, 3));
  TResourceForm resources;
  resources.ColourFromStyle(style);
  EXPECT_EQ(resources.cxStyleContentOdd.color, QColor(132, 255, 52));
  EXPECT_EQ(resources.cxStyleContentEven.color, QColor(100, 240, 20));
  EXPECT_EQ(resources.cxStyleContent.color, QColor(100, 240, 20));
  EXPECT_EQ(resources.cxStyleGroup.textColor, QColor(1, 2, 3));
}

TEST_F(ResourceFormTest, AViewGivenTheStyleSheetShowsItsRowAndSelectionColours) {
  TKxStyleObject style;
  style.SetGridColorBackground(KxRgb(100, 200, 20));
  // The module's own form is recoloured, and before the sheet is applied, because
  // ApplyGridStyleSheet takes just the view and gets its colours from the module.
  ResourceForm()->ColourFromStyle(style);
  QTableWidget table(4, 2);
  table.resize(300, 200);
  // Column 1 gets no items, so the pixels sampled there show the row colour without any text over
  // it.
  for (int row = 0; row < 4; ++row) table.setItem(row, 0, new QTableWidgetItem(QString()));
  ApplyGridStyleSheet(&table);
  EXPECT_TRUE(table.alternatingRowColors());
  table.setSelectionBehavior(QAbstractItemView::SelectRows);
  table.selectRow(2);
  // The window must be active: an inactive one paints the selection with the grey 212 highlight
  // checked below, and row 2 would fail.
  ASSERT_TRUE(kxtest::ShowActive(table));
  table.setFocus();
  const QImage image = kxtest::SavedGrab(*table.viewport(), QStringLiteral("grid_style_sheet"));
  const auto pixelOfRow = [&](int row) {
    const QRect cell = table.visualRect(table.model()->index(row, 1));
    return PixelAt(image, cell.center().x(), cell.center().y());
  };
  // Row 0 has the plain background, row 1 the one lightened by 32 (100, 200, 20 becomes 132, 232,
  // 52), and row 2 the selection colour in place of its own.
  EXPECT_EQ(pixelOfRow(0), QColor(100, 200, 20));
  EXPECT_EQ(pixelOfRow(1), QColor(132, 232, 52));
  EXPECT_EQ(pixelOfRow(2), QColor(216, 243, 253));
  EXPECT_EQ(table.palette().color(QPalette::Active, QPalette::HighlightedText), QColor(0, 0, 0));
  EXPECT_EQ(table.palette().color(QPalette::Inactive, QPalette::Highlight), QColor(212, 212, 212));
  EXPECT_EQ(table.horizontalHeader()->palette().color(QPalette::Button), QColor(234, 239, 243));
}

TEST(ResourceModules, TheModuleEndAndTheirDestructionClearTheReferences) {
  {
    kxtest::UiModuleScope module;
    ASSERT_TRUE(ResourceForm());
    // Deleting the modules by hand must clear the accessors at once; the scope then ends with
    // nothing left to delete, which must not fail.
    delete ResourceForm();
    delete DialogsDM();
    EXPECT_FALSE(ResourceForm());
    EXPECT_FALSE(DialogsDM());
  }
  {
    // A second start after a full end must make both modules anew.
    kxtest::UiModuleScope module;
    EXPECT_TRUE(ResourceForm());
    EXPECT_TRUE(DialogsDM());
  }
  EXPECT_FALSE(ResourceForm());
  EXPECT_FALSE(DialogsDM());
  // A null view is accepted, here even with no module running.
  ApplyGridStyleSheet(nullptr);
}

}  // namespace
