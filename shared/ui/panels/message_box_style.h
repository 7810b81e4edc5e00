// The flat look of the message box, filled into its hooks by the UI module start and never
// cleared (the text translation and font hooks stay empty):
//   - background: FrameColorBackground1 of the global style (the box then takes its type's colour);
//   - buttons: TFlatButton, Transparent, with the button's modal result, default and cancel role;
//   - icons: the images of DialogsDM()->Icons;
//   - title bar (MakeMessageTitleBar), title height 21.
#pragma once

#include <QString>

#include "ui/forms/message_box.h"

class QDialog;
class QWidget;

inline constexpr int kMessageTitleHeight = 21;

void InstallMessageBoxStyle();

// The title bar: a TFlatPanel "Title" of the form, 21 high, coloured by the type (error RGB 216,
// 75, 76; warning 231, 186, 61; any other 168, 173, 182), with the style font in white and bold.
// On it: the label "TitleLabel" ("  " + caption + "  ", left, vertically centred, its own width),
// the TFlatButt "Close" (top 2, 13 x 16, no border, transparent, modal result Cancel, image 0 of
// DialogsDM()->Buttons) and the TFlatPanel "Separator" (top 0, 2 wide, the form's colour), both
// kept at the right edge: Close at width - 13 - 4, Separator 4 left of it. Its width at first is
// the label's + 2 + 13 + 4. A press of any but the right mouse button on it drags the form.
QWidget* MakeMessageTitleBar(QDialog& form, const QString& caption, TMsgDlgType type);
