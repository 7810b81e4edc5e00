/*
 * Keeps the colours, flat look, font and basic style that controls paint from, and turns them into
 * name and text pairs and back. One .def list is expanded several times, so the palette rows and
 * the setting list agree with the StyleColor enum. The setters keep the basic style in step with
 * the values: a changed value makes it btCustom, while choosing a basic style overwrites values
 * from the palette table. Load runs those same setters on a temporary style, and a single static
 * pointer holds the global instance.
 */
#include "ui/style/kx_style_object.h"

#include <QPalette>
#include <QWidget>
#include <optional>

#include "kx/format.h"
#include "text/exceptions.h"
#include "text/string_methods.h"
#include "translate/language_settings.h"
#include "ui/style/flat_control.h"

namespace {

constexpr TColor KX_UNCHANGED = 0xFFFFFFFFu;  // no colour word has this value

struct PaletteRow {
  TColor common;
  TColor blackWhite;
};

// Indexed by StyleColor: the enum comes from the same list, so a row and its colour cannot get out
// of step.
constexpr PaletteRow kPalette[] = {
#define KX_STYLE_COLOR(name, common, blackWhite) {common, blackWhite},
#include "ui/style/style_settings.def"
};

constexpr const char16_t* kColorNames[] = {
#define KX_STYLE_COLOR(name, common, blackWhite) u"" #name,
#include "ui/style/style_settings.def"
};

// The stored settings in declared order.
enum class SettingKind { kFlag, kColor, kBasic, kFont };
struct Setting {
  SettingKind kind;
  const char16_t* name;
  int color;  // StyleColor for a colour
};

constexpr Setting kSettings[] = {
#define KX_STYLE_FLAG(name, common, blackWhite) {SettingKind::kFlag, u"" #name, -1},
#define KX_STYLE_COLOR(name, common, blackWhite) {SettingKind::kColor, u"" #name, int(StyleColor::name)},
#define KX_STYLE_BASIC(name) {SettingKind::kBasic, u"" #name, -1},
#define KX_STYLE_FONT(name) {SettingKind::kFont, u"" #name, -1},
#include "ui/style/style_settings.def"
};

// The flat look of each basic style by its number (btCustom fills nothing).
constexpr bool kFlatLookOf[] = {
#define KX_STYLE_FLAG(name, common, blackWhite) /* btCustom */ false, blackWhite, common
#include "ui/style/style_settings.def"
};

// Indexed by the enum's value, so the order must follow TKxBasicStyles. Store writes these names
// and BasicStyleOf matches them with case.
constexpr const char16_t* kBasicStyleNames[] = {u"btCustom", u"btBlackWhite", u"btCommon"};

std::optional<TKxBasicStyles> BasicStyleOf(std::u16string_view text) {
  for (uint8_t i = 0; i < std::size(kBasicStyleNames); ++i)
    if (text == kBasicStyleNames[i]) return TKxBasicStyles(i);
  return std::nullopt;
}

std::optional<TColor> ColorOf(std::u16string_view text) {
  // Exactly nine characters, as Store writes them. A short "$FF" is refused, and eight digits just
  // fill the 32 bits.
  if (text.size() != 9 || text[0] != u'$') return std::nullopt;
  TColor value = 0;
  for (char16_t c : text.substr(1)) {
    int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10 : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    // Each digit moves the earlier ones up four bits: "$000000FF" ends as 0x000000FF, pure red,
    // because red is the lowest byte.
    value = value << 4 | TColor(digit);
  }
  return value;
}

std::optional<bool> FlagOf(std::u16string_view text) {
  if (SameText(text, u"True")) return true;
  if (SameText(text, u"False")) return false;
  return std::nullopt;
}

std::u16string FontText(const QFont& font, int32_t charset) {
  return KxFormat(u"%d;", charset) + font.toString().toStdU16String();
}

bool FontOf(std::u16string_view text, QFont& font, int32_t& charset) {
  const size_t separator = text.find(u';');
  // Only the first semicolon splits, so the font description may contain more of them.
  if (separator == std::u16string_view::npos || !TryStrToInt(text.substr(0, separator), charset)) return false;
  const std::u16string description(text.substr(separator + 1));
  return font.fromString(QString::fromStdU16String(description));
}

const Setting* FindSetting(std::u16string_view name) {
  for (const Setting& setting : kSettings)
    if (name == setting.name) return &setting;
  return nullptr;
}

// Changes family and size only; weight, italics and the rest stay as the caller set them.
void ApplyInterfaceFont(QFont& font, int32_t* charset) {
  font.setFamily(QString::fromStdU16String(GetLanguageFontName(u"Arial")));
  font.setPointSize(GetUIFontSize());
  if (charset) *charset = GetUICharset();
}

TKxStyleObject*& GlobalStyle() {
  static TKxStyleObject* style = nullptr;
  return style;
}

}  // namespace

TKxStyleObject::TKxStyleObject(QObject* owner) : QObject(owner) {
  // The cast gives null for no owner or one that is not a widget, and the font then starts as Qt's
  // default. The copy has to come before setFamily, or it would undo the family.
  if (auto* widget = qobject_cast<QWidget*>(owner)) font_ = widget->font();
  font_.setFamily(QString::fromStdU16String(GetLanguageFontName(u"Arial")));
  fontCharset_ = GetUICharset();
  SetBasicStyle(btCommon);
}

void TKxStyleObject::SetFlatLook(bool value) {
  // Setting the value it already has must not turn a basic style into btCustom.
  if (value == flatLook_) return;
  basicStyle_ = btCustom;
  flatLook_ = value;
}

void TKxStyleObject::SetColor(StyleColor color, TColor value) {
  TColor& current = colors_[size_t(color)];
  // The combo background is the one colour that makes the style custom even unchanged.
  if (value == current && color != StyleColor::ComboColorBackground) return;
  basicStyle_ = btCustom;
  current = value;
}

void TKxStyleObject::SetBasicStyle(TKxBasicStyles style) {
  basicStyle_ = style;
  // The present values stay as the starting point of the custom style.
  if (style == btCustom) return;
  flatLook_ = kFlatLookOf[style];
  for (int i = 0; i < kStyleColorCount; ++i) {
    const TColor value = style == btCommon ? kPalette[i].common : kPalette[i].blackWhite;
    // A KX_UNCHANGED entry keeps the colour from before, so the palette after a switch can depend
    // on what was set earlier.
    if (value != KX_UNCHANGED) colors_[size_t(i)] = value;
  }
}

void TKxStyleObject::SetFont(const QFont& font, int32_t charset) {
  font_ = font;
  fontCharset_ = charset;
}

void TKxStyleObject::ApplyStyleFont(QFont& font, int32_t* charset) const { ApplyInterfaceFont(font, charset); }

StoredStyle TKxStyleObject::Store() const {
  StoredStyle stored;
  const bool custom = basicStyle_ == btCustom;
  for (const Setting& setting : kSettings) {
    switch (setting.kind) {
      case SettingKind::kFlag:
        if (custom) stored.emplace_back(setting.name, flatLook_ ? u"True" : u"False");
        break;
      case SettingKind::kColor:
        if (custom) stored.emplace_back(setting.name, KxFormat(u"$%08X", colors_[size_t(setting.color)]));
        break;
      case SettingKind::kBasic:
        // Load begins with btCommon, so leaving the entry out reads back as btCommon.
        if (basicStyle_ != btCommon) stored.emplace_back(setting.name, kBasicStyleNames[basicStyle_]);
        break;
      case SettingKind::kFont:
        stored.emplace_back(setting.name, FontText(font_, fontCharset_));
        break;
    }
  }
  return stored;
}

void TKxStyleObject::Load(const StoredStyle& stored) {
  // Read every entry before anything changes, so that a bad list leaves the style as it was.
  TKxStyleObject loaded;
  // Without a Font entry the present font carries over. Colours and flat look do not: they start
  // from the btCommon palette.
  loaded.SetFont(font_, fontCharset_);
  for (const auto& [name, text] : stored) {
    const Setting* setting = FindSetting(name);
    if (!setting) throw Exception(u"The style has no setting \"" + name + u"\"");
    bool valid = false;
    switch (setting->kind) {
      case SettingKind::kFlag:
        if (auto flag = FlagOf(text)) loaded.SetFlatLook(*flag), valid = true;
        break;
      case SettingKind::kColor:
        // SetColor also moves the selector, so a list with one differing colour and no BasicStyle
        // entry loads as btCustom.
        if (auto color = ColorOf(text)) loaded.SetColor(StyleColor(setting->color), *color), valid = true;
        break;
      case SettingKind::kBasic:
        // Entries act in list order: btBlackWhite overwrites colours read before it, while
        // btCustom only sets the selector.
        if (auto style = BasicStyleOf(text)) loaded.SetBasicStyle(*style), valid = true;
        break;
      case SettingKind::kFont: {
        QFont font;
        int32_t charset = 0;
        if (FontOf(text, font, charset)) loaded.SetFont(font, charset), valid = true;
        break;
      }
    }
    if (!valid) throw Exception(u"The style's setting \"" + name + u"\" has an invalid value \"" + text + u"\"");
  }
  // Reached only when every entry was valid. The members are copied one by one because a QObject
  // cannot be copied.
  flatLook_ = loaded.flatLook_;
  colors_ = loaded.colors_;
  basicStyle_ = loaded.basicStyle_;
  font_ = loaded.font_;
  fontCharset_ = loaded.fontCharset_;
}

TKxStyleObject* GlobalStyleObject() { return GlobalStyle(); }

void CreateGlobalStyleObject() {
  // A repeated call keeps the existing instance and its settings. It has no owner, so
  // FreeGlobalStyleObject must delete it.
  if (!GlobalStyle()) GlobalStyle() = new TKxStyleObject;
}

void FreeGlobalStyleObject() {
  delete GlobalStyle();
  // Null again, so that a second call deletes nothing and a later create makes a new style.
  GlobalStyle() = nullptr;
}

void ApplyControlFont(QFont& font, QObject* component) {
  // The style font reads nothing of the style; the colour needs the global one.
  ApplyInterfaceFont(font, nullptr);
  TKxStyleObject* style = GlobalStyleObject();
  auto* widget = qobject_cast<QWidget*>(component);
  // IFlatControl is no QObject, so dynamic_cast has to find it. Any other component gets the font
  // alone.
  if (!style || !widget || !dynamic_cast<IFlatControl*>(component)) return;
  const QColor textColor = ColorWordToQColor(style->ButtonColorTextCold());
  QPalette palette = widget->palette();
  // setColor without a colour group sets the role in every group, so disabled and inactive text
  // take this colour too.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    palette.setColor(role, textColor);
  widget->setPalette(palette);
}
