// Helpers of the shared forms: the interface language's font, the focused control, the flat style
// applied down a widget tree, and leaving the active control through the global UI context.
#pragma once

#include <cstdint>

class QFont;
class QObject;
class QWidget;

// The font's name becomes GetLanguageFontName of its name, its size the interface font size; the
// interface charset is handed out in `charset` when asked (Qt fonts carry none).
void ApplyLanguageFont(QFont& font, int32_t* charset = nullptr);

// The widget's font through ApplyControlFont (the style font; a flat control's text colour too).
void ApplyControlFontTo(QWidget& widget);

// The widget with the keyboard focus, else the focus widget of the active window; null when none.
QWidget* GetFocusedControl();

// Applies the flat style to the object and then, in order, to every child below it:
//   - a flat control (IFlatControl) is told to UpdateStyle;
//   - a splitter whose handles are thicker than 2 pixels gives them its parent's background
//     colour, a thinner one the colour word 11643299 (red 163, green 169, blue 177);
//   - labels and menus take the style font (ApplyControlFont);
//   - a widget taking the style font (IStyleFontTaker) is told to TakeStyleFont.
void ApplyStyleToComponent(QObject* component);

// When a global UI context is installed, asks it to leave the form's active control
// (ExitActiveControl); otherwise nothing.
void ContextExitActiveControl(QWidget* form);
