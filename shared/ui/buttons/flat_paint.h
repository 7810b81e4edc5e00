// Painting steps the two flat buttons share: the style they paint from, the text colour kept in
// the palette, the image of an image list, and the caption placed by its vertical layout.
#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>

#include <QWidget>

#include "ui/forms/kx_image_list.h"
#include "ui/style/kx_style_object.h"

class QPainter;

// The brush behind a dark transparent button and the maximise button.
inline constexpr QColor kDarkTransparentBrush(190, 197, 212);

enum TFlatButtStyle : uint8_t { bsNormal = 0, bsDarkTransparent = 1, bsLightTransparent = 2, bsCustom = 3 };
enum TTextLayout : uint8_t { tlTop = 0, tlCenter = 1, tlBottom = 2 };

// Sets a property that shows in the painting: the widget repaints when the value changes.
template <typename T>
void SetPainted(QWidget& widget, T& field, const T& value) {
  if (field == value) return;
  field = value;
  widget.update();
}

// Makes `followed` the list the widget draws from: the list's changes repaint the widget, the
// previous list's no longer do. The same list again changes nothing.
void FollowImageList(QWidget& widget, QPointer<KxImageList>& followed, KxImageList* list);

// The global style's colour; the btCommon palette's while no global style exists.
QColor FlatStyleColour(StyleColor color);

// The font colour of a control: the text roles of its palette.
QColor FlatTextColour(const QWidget& widget);
void SetFlatTextColour(QWidget& widget, const QColor& colour);

// True with the parent's background colour when the parent is a panel (a QFrame).
bool PanelParentColour(const QWidget& widget, QColor& colour);

// A page control whose pages' transparent flat buttons take its colour (found by dynamic_cast).
class IFlatPageColour {
 public:
  virtual QColor PageColour() const = 0;

 protected:
  ~IFlatPageColour() = default;
};

// True with the page control's colour when the widget's parent is a page of an IFlatPageColour
// tab widget.
bool PageControlColour(const QWidget& widget, QColor& colour);

// The image step: when the list holds `index`, draws it at (x + 1, y) with y = (height - image
// height) / 2 (not below 0) and x = y with a caption, else centred; disabled, blended 50 % with
// silver. Returns the left edge of the text beside it (x + image width + 3), or -1 when no image
// was drawn.
int DrawFlatImage(QPainter& painter, const QWidget& widget, const KxImageList* images, int index, bool hasCaption);

// The caption in `rect` with the horizontal `alignment`: word wrap and tab expansion as asked,
// "&" accelerators shown when `showAccel`, placed below the top by the layout after measuring (an
// empty caption, or a lone "&" with accelerators shown, is measured as " "). Alignment is never
// mirrored for right-to-left. `elide` shortens a caption too wide with "…".
struct FlatCaption {
  QString text;
  Qt::Alignment alignment = Qt::AlignHCenter;
  TTextLayout layout = tlCenter;
  bool wordWrap = false;
  bool showAccel = true;
  bool elide = false;
};
void DrawFlatCaption(QPainter& painter, const QWidget& widget, QRect rect, const FlatCaption& caption);

// A one-pixel frame just inside `rect`.
void DrawFlatFrame(QPainter& painter, const QRect& rect, const QColor& colour);
