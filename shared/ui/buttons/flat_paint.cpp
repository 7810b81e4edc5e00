/*
 * Paints the parts of a flat button and works out the colours they use. DrawFlatImage comes before
 * DrawFlatCaption, because its return value is the left edge that remains for the text. Colours
 * come from the style object, from the widget's own palette, or from an ancestor through the two
 * parent lookups, which leave `colour` untouched when they return false. The only state kept here
 * is a fallback style object; everything else lives in the widget, its palette and the painter.
 */
#include "ui/buttons/flat_paint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <QFrame>
#include <QStackedWidget>

#include "ui/style/color_word.h"

namespace {

// The global style is looked up on every call, so one installed later is used from the next paint
// on. The fallback is made at most once and never deleted, which keeps the returned reference
// valid.
const TKxStyleObject& PaintStyle() {
  if (const TKxStyleObject* style = GlobalStyleObject()) return *style;
  static auto* common = new TKxStyleObject;
  return *common;
}

constexpr QColor kSilver(192, 192, 192);

QPixmap BlendedWithSilver(const QPixmap& image) {
  QPixmap blended(image.size());
  blended.fill(Qt::transparent);
  QPainter painter(&blended);
  painter.drawPixmap(0, 0, image);
  // SourceAtop keeps the alpha of what is already drawn, so the silver lands only where the image
  // has pixels and transparent areas stay transparent. An opaque black pixel ends at about (96,
  // 96, 96).
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  painter.setOpacity(0.5);
  painter.fillRect(blended.rect(), kSilver);
  return blended;
}

int TextFlags(const FlatCaption& caption) {
  int flags = int(caption.alignment) | Qt::AlignAbsolute | Qt::TextExpandTabs;
  if (caption.wordWrap) flags |= Qt::TextWordWrap;
  if (caption.showAccel) flags |= Qt::TextShowMnemonic;
  return flags;
}

}  // namespace

void FollowImageList(QWidget& widget, QPointer<KxImageList>& followed, KxImageList* list) {
  if (followed == list) return;
  // This drops every connection from the old list to the widget, not only the repaint one. A list
  // already destroyed reads as null here, and Qt has removed its connections itself.
  if (followed) QObject::disconnect(followed, nullptr, &widget, nullptr);
  followed = list;
  if (list) QObject::connect(list, &KxImageList::Changed, &widget, qOverload<>(&QWidget::update));
  widget.update();
}

QColor FlatStyleColour(StyleColor color) { return ColorWordToQColor(PaintStyle().Color(color)); }

QColor FlatTextColour(const QWidget& widget) { return widget.palette().color(QPalette::WindowText); }

void SetFlatTextColour(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  // Disabled is set as well, so the text keeps this colour in every state and FlatTextColour reads
  // the same value back.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      palette.setColor(group, role, colour);
  widget.setPalette(palette);
}

bool PanelParentColour(const QWidget& widget, QColor& colour) {
  QWidget* parent = widget.parentWidget();
  // The cast also yields null for a null parent, so a top-level widget returns false.
  if (!qobject_cast<QFrame*>(parent)) return false;
  colour = parent->palette().color(parent->backgroundRole());
  return true;
}

bool PageControlColour(const QWidget& widget, QColor& colour) {
  const QWidget* page = widget.parentWidget();
  if (!page) return false;
  // A tab widget keeps its pages in a stack of its own.
  const QWidget* stack = page->parentWidget();
  if (!qobject_cast<const QStackedWidget*>(stack)) return false;
  // The interface is not a QObject, so qobject_cast cannot find it. The path climbed is widget,
  // page, stack, tab widget.
  const auto* control = dynamic_cast<const IFlatPageColour*>(stack->parentWidget());
  if (!control) return false;
  colour = control->PageColour();
  return true;
}

int DrawFlatImage(QPainter& painter, const QWidget& widget, const KxImageList* images, int index, bool hasCaption) {
  if (!images || !images->Valid(index)) return -1;
  const int y = std::max(0, (widget.height() - images->Height()) / 2);
  // With a caption the left margin equals the top one. A 16 x 16 image in a widget 100 x 30 gives
  // y = 7 and x = 7, is drawn from 8 to 23, and 26 is returned for the text. Without a caption x
  // is 42.
  const int x = hasCaption ? y : (widget.width() - images->Width()) / 2;
  const QPixmap image = images->Image(index);
  painter.drawPixmap(x + 1, y, widget.isEnabled() ? image : BlendedWithSilver(image));
  return x + images->Width() + 3;
}

void DrawFlatCaption(QPainter& painter, const QWidget& widget, QRect rect, const FlatCaption& caption) {
  const int flags = TextFlags(caption);
  QString text = caption.text;
  if (caption.elide) {
    const QFontMetrics metrics(painter.font());
    QString plain = text;
    if (caption.showAccel) plain.remove(QLatin1Char('&'));
    // The width is judged without the "&" marks, which take no room when shown as accelerators. A
    // caption that fits goes back to its original text and so keeps its accelerator.
    text = metrics.elidedText(plain, Qt::ElideRight, rect.width());
    if (text != plain) text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    else text = caption.text;
  }
  if (caption.layout != tlTop) {
    const QString measured =
        text.isEmpty() || (caption.showAccel && text == QStringLiteral("&")) ? QStringLiteral(" ") : text;
    const QRect bounds = painter.boundingRect(rect, (flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop, measured);
    // The shift is measured against the widget's height, not the height of `rect`. Text 14 high at
    // top 0 in a widget 30 high leaves 16, so centring moves it down 8 and bottom layout 16. Text
    // taller than the widget gives a negative shift and moves up.
    const int shift = widget.height() - (bounds.top() + bounds.height());
    rect.translate(0, caption.layout == tlBottom ? shift : shift / 2);
  }
  painter.drawText(rect, (flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop, text);
}

void DrawFlatFrame(QPainter& painter, const QRect& rect, const QColor& colour) {
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(colour, 1));
  // A one-pixel pen makes drawRect cover one pixel more than the given width and height, hence the
  // -1 on both.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.restore();
}
