/*
 * Holds the shared image lists and grid styles and copies them into item views. The constructor
 * sets defaults and ties a style sheet to the form's own style members, so a later ColourFromStyle
 * shows through the same sheet. CreateResourceForm publishes the instance and the destructor
 * withdraws it. ApplyGridStyleSheet writes colours and fonts into a view by value, so a view
 * styled before a recolouring keeps the old look until it is styled again.
 */
#include "ui/forms/resource_form.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

#include "text/value_helpers.h"
#include "ui/forms/resource_pictures.h"
#include "ui/style/color_word.h"
#include "ui/style/kx_style_object.h"

namespace {

// Returns a reference to the pointer itself, so that creation and destruction can assign through
// it.
TResourceForm*& ResourceFormInstance() {
  static TResourceForm* instance = nullptr;
  return instance;
}

constexpr int kGridFontPixels = 11;
constexpr int kOddRowLightening = 32;

QFont GridFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(kGridFontPixels);
  return font;
}

QColor Colour(TColor color) { return ColorWordToQColor(color); }

void Colour(KxGridStyle& style, TColor color, TColor text, const TKxStyleObject& source) {
  style.color = Colour(color);
  style.textColor = Colour(text);
  source.ApplyStyleFont(style.font);
}

// The header gets a palette and font of its own, so the view's values no longer reach it for what
// is set here.
void SetHeaderStyle(QHeaderView* header, const KxGridStyle& style) {
  if (!header) return;
  QPalette palette = header->palette();
  palette.setColor(QPalette::Button, style.color);
  palette.setColor(QPalette::Window, style.color);
  palette.setColor(QPalette::ButtonText, style.textColor);
  header->setPalette(palette);
  header->setFont(style.font);
}

}  // namespace

TResourceForm::TResourceForm(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("ResourceForm"));
  // Fills indexes 0 to 63, so that the cross added next lands on index 64, kCloseCrossImage.
  // Adding an image before it would shift that index.
  for (int i = 0; i < kCloseCrossImage; ++i) {
    QPixmap empty(ilsImages.Width(), ilsImages.Height());
    empty.fill(Qt::transparent);
    ilsImages.Add(empty);
  }
  ilsImages.Add(DrawCloseCross(ilsImages.Width(), Qt::white));

  for (KxGridStyle* style : {&cxStyleContentOdd, &cxStyleContent, &cxStyleSelection, &cxStyleIncSearch,
                             &cxStyleBackground, &cxStyleGroup, &cxStyleHeader})
    style->font = GridFont();
  cxStyleContentOdd.color = Colour(clBtnFace);
  cxStyleContent.color = Qt::white;
  // The sheet holds pointers to this object's members, in the order of the fields of
  // KxGridStyleSheet. It must not be used after the form is gone, and a reordering of the fields
  // has to be repeated here.
  styleSheet_ = {QStringLiteral("GridStyleSheet"), &cxStyleBackground, &cxStyleContent, &cxStyleContentEven,
                 &cxStyleContentOdd, &cxStyleInactive, &cxStyleIncSearch, &cxStyleSelection, &cxStyleGroup,
                 &cxStyleHeader};
}

TResourceForm::~TResourceForm() {
  // The application owns the form and may delete it before FreeResourceForm runs; clearing the
  // pointer here prevents a second delete. Another TResourceForm that is not the shared one leaves
  // the pointer alone.
  if (ResourceFormInstance() == this) ResourceFormInstance() = nullptr;
}

void TResourceForm::ColourFromStyle(const TKxStyleObject& style) {
  const TColor background = style.GridColorBackground();
  const TColor text = style.GridColorText();
  Colour(cxStyleContent, background, text, style);
  Colour(cxStyleContentEven, background, text, style);
  // A background component of 200 becomes 232, and one of 240 stops at 255.
  Colour(cxStyleContentOdd, AdjustColor(background, kOddRowLightening), text, style);
  Colour(cxStyleSelection, style.GridColorSelectionBackground(), style.GridColorSelectionText(), style);
  Colour(cxStyleInactive, style.GridColorInactiveBackground(), style.GridColorInactiveText(), style);
  Colour(cxStyleIncSearch, style.GridColorIncSearchColor(), style.GridColorIncSearchText(), style);
  Colour(cxStyleBackground, style.FrameColorBackground1(), text, style);
  Colour(cxStyleGroup, style.GridColorGroup(), text, style);
  Colour(cxStyleHeader, style.GridColorHeader(), text, style);
}

TResourceForm* ResourceForm() { return ResourceFormInstance(); }

void CreateResourceForm() {
  // A second call keeps the existing instance and does not recolour it.
  if (ResourceFormInstance()) return;
  auto* form = new TResourceForm(QCoreApplication::instance());
  // Without a global style the form keeps the constructor's defaults.
  if (const TKxStyleObject* style = GlobalStyleObject()) form->ColourFromStyle(*style);
  ResourceFormInstance() = form;
}

// The destructor resets the pointer, so calling this again, or with no instance, does nothing.
void FreeResourceForm() { delete ResourceFormInstance(); }

void ApplyGridStyleSheet(QAbstractItemView* view) {
  if (const TResourceForm* resources = ResourceForm()) ApplyGridStyleSheet(view, resources->cxGridViewStyleSheet());
}

void ApplyGridStyleSheet(QAbstractItemView* view, const KxGridStyleSheet& sheet) {
  if (!view) return;
  QPalette palette = view->palette();
  // All three groups are written, because a view takes its colours from the group of its current
  // state. Only the highlight differs between them: a disabled view shows the inactive style too.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, sheet.contentEven->color);
    palette.setColor(group, QPalette::AlternateBase, sheet.contentOdd->color);
    // The palette has a single text role for both kinds of row, so the text colours of the even
    // and odd styles are not used here.
    palette.setColor(group, QPalette::Text, sheet.content->textColor);
    palette.setColor(group, QPalette::Window, sheet.background->color);
    const KxGridStyle* selection = group == QPalette::Active ? sheet.selection : sheet.inactive;
    palette.setColor(group, QPalette::Highlight, selection->color);
    palette.setColor(group, QPalette::HighlightedText, selection->textColor);
  }
  view->setPalette(palette);
  view->setAlternatingRowColors(true);
  view->setFont(sheet.content->font);
  // Tables have two headers and trees one; another kind of view gets only the palette, the
  // alternating rows and the font.
  if (auto* table = qobject_cast<QTableView*>(view)) {
    SetHeaderStyle(table->horizontalHeader(), *sheet.header);
    SetHeaderStyle(table->verticalHeader(), *sheet.header);
  } else if (auto* tree = qobject_cast<QTreeView*>(view)) {
    SetHeaderStyle(tree->header(), *sheet.header);
  }
}
