// TKxStyleObject: the palette the shared forms and controls paint from: a colour for every part of
// every kind of control (style_settings.def, in declared order), a flat-look switch, a basic-style
// selector and a font. Setting a colour or the flat look to another value makes the style
// btCustom (ComboColorBackground: any value); setting the basic style fills the palette of that
// style (btCustom fills nothing). A QObject owned by its owner when it has one.
//
// GlobalStyleObject() is the module's one instance, made by SharedUiModuleStart() and freed by
// SharedUiModuleEnd(); the painting code reads only it. Use it on the UI thread.
//
// Stored form: Store() gives the (name, text) list a form writes: FlatLook and the colours only
// under btCustom, BasicStyle only when it is not btCommon, Font always, in declared order. Colours
// are written as "$" and eight hex digits of the colour word, FlatLook as "True"/"False",
// BasicStyle as its name, Font as "<charset>;<QFont::toString()>". Load() reads such a list into a
// style begun afresh as btCommon; a list with an unknown name or a bad value raises Exception and
// changes nothing.
#pragma once

#include <QFont>
#include <QObject>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/style/color_word.h"

enum TKxBasicStyles : uint8_t { btCustom = 0, btBlackWhite = 1, btCommon = 2 };

// The colours by their place in the declared order.
enum class StyleColor : int {
#define KX_STYLE_COLOR(name, common, blackWhite) name,
#include "ui/style/style_settings.def"
};
inline constexpr int kStyleColorCount = 0
#define KX_STYLE_COLOR(name, common, blackWhite) +1
#include "ui/style/style_settings.def"
    ;

using StoredStyle = std::vector<std::pair<std::u16string, std::u16string>>;

class TKxStyleObject : public QObject {
 public:
  // The font: the owner's when the owner is a widget, named GetLanguageFontName("Arial"), with the
  // interface charset kept beside it; then the btCommon palette.
  explicit TKxStyleObject(QObject* owner = nullptr);

  bool FlatLook() const { return flatLook_; }
  void SetFlatLook(bool value);

  TColor Color(StyleColor color) const { return colors_[size_t(color)]; }
  void SetColor(StyleColor color, TColor value);

#define KX_STYLE_COLOR(name, common, blackWhite)                               \
  TColor name() const { return Color(StyleColor::name); }                     \
  void Set##name(TColor value) { SetColor(StyleColor::name, value); }
#include "ui/style/style_settings.def"

  TKxBasicStyles BasicStyle() const { return basicStyle_; }
  void SetBasicStyle(TKxBasicStyles style);

  // The style's own font and the charset kept beside it (Qt fonts carry none).
  const QFont& Font() const { return font_; }
  int32_t FontCharset() const { return fontCharset_; }
  // Copies the font; the basic style is not touched.
  void SetFont(const QFont& font, int32_t charset);

  // Gives `font` the interface font: GetLanguageFontName("Arial") and the interface font size
  // (the interface charset, when asked, in `charset`). Reads nothing of this style.
  void ApplyStyleFont(QFont& font, int32_t* charset = nullptr) const;

  StoredStyle Store() const;
  void Load(const StoredStyle& stored);

 private:
  bool flatLook_ = true;
  std::array<TColor, kStyleColorCount> colors_{};
  TKxBasicStyles basicStyle_ = btCommon;
  QFont font_;
  int32_t fontCharset_ = 1;
};

// The module's style object; null outside SharedUiModuleStart()/SharedUiModuleEnd().
TKxStyleObject* GlobalStyleObject();
// The start and end steps of the UI module.
void CreateGlobalStyleObject();
void FreeGlobalStyleObject();

// The style font applied to `font` (ApplyStyleFont); when `component` is a flat control
// (IFlatControl) and the global style exists, its text colour becomes the global style's
// ButtonColorTextCold: the text roles of its palette (Qt keeps a widget's text colour there, not
// in the font).
void ApplyControlFont(QFont& font, QObject* component);
