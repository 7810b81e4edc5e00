/*
 * Gives widgets the interface font and the flat style, and finds or leaves the control that has
 * the focus. ApplyStyleToComponent drives the styling: it handles an object first and then
 * recurses into its children, using the font and splitter helpers on the way.
 */
#include "ui/forms/form_helpers.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QSplitter>

#include "translate/language_settings.h"
#include "ui/context/global_zn_context.h"
#include "ui/forms/own_texts.h"
#include "ui/style/flat_control.h"
#include "ui/style/kx_style_object.h"

namespace {

// The lowest byte is red: 163 + 169 * 256 + 177 * 65536 = 11643299.
constexpr TColor kThinSplitterColor = 11643299;  // red 163, green 169, blue 177
constexpr int kThinSplitter = 2;

void ColourSplitterHandles(QSplitter& splitter) {
  QWidget* parent = splitter.parentWidget();
  // A width of exactly 2 counts as thin, and a splitter without a parent takes the fixed colour at
  // any width.
  const QColor colour = splitter.handleWidth() > kThinSplitter && parent
                            ? parent->palette().color(parent->backgroundRole())
                            : ColorWordToQColor(kThinSplitterColor);
  for (int i = 0; i < splitter.count(); ++i) {
    QSplitterHandle* handle = splitter.handle(i);
    if (!handle) continue;
    QPalette palette = handle->palette();
    palette.setColor(handle->backgroundRole(), colour);
    handle->setPalette(palette);
    // Without this, Qt would not fill the handle with the palette colour set above.
    handle->setAutoFillBackground(true);
  }
}

}  // namespace

void ApplyControlFontTo(QWidget& widget) {
  QFont font = widget.font();
  ApplyControlFont(font, &widget);
  widget.setFont(font);
}

void ApplyLanguageFont(QFont& font, int32_t* charset) {
  // The lookup starts from the current family, so a second call on the same font looks up the
  // result of the first.
  font.setFamily(QString::fromStdU16String(GetLanguageFontName(font.family().toStdU16String())));
  font.setPointSize(GetUIFontSize());
  if (charset) *charset = GetUICharset();
}

QWidget* GetFocusedControl() {
  if (QWidget* focused = QApplication::focusWidget()) return focused;
  if (QWidget* active = QApplication::activeWindow()) return active->focusWidget();
  return nullptr;
}

void ApplyStyleToComponent(QObject* component) {
  if (!component) return;
  if (auto* flat = dynamic_cast<IFlatControl*>(component)) flat->UpdateStyle();
  if (auto* splitter = qobject_cast<QSplitter*>(component)) ColourSplitterHandles(*splitter);
  if (qobject_cast<QLabel*>(component) || qobject_cast<QMenu*>(component))
    ApplyControlFontTo(*static_cast<QWidget*>(component));
  // These tests are not alternatives: one object can match several of them. This one comes last,
  // so a label that also takes the style font itself has the final say.
  if (auto* taker = dynamic_cast<IStyleFontTaker*>(component)) taker->TakeStyleFont();
  // A copy: styling may add or remove children.
  const QObjectList children = component->children();
  for (QObject* child : children) ApplyStyleToComponent(child);
}

void ContextExitActiveControl(QWidget* form) {
  // The smart pointer holds its reference until the call returns, even if the global context is
  // replaced during it.
  if (CComPtr<ISealedGlobalZnContext> context = GetGlobalZnContext()) context->ExitActiveControl(form);
}
