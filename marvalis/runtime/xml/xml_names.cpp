#include "runtime/xml/xml_names.h"

#include <string_view>

#include "runtime/errors/gen_exception.h"

namespace Global {

namespace {

constexpr std::u16string_view kReservedItemTag = u"KxXItem";

// XML 1.0 NameStartChar, by code point.
bool IsNameStart(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_' || c == U':') return true;
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// XML 1.0 NameChar.
bool IsNameChar(char32_t c) {
  if (IsNameStart(c)) return true;
  return c == U'-' || c == U'.' || (c >= U'0' && c <= U'9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

bool IsXmlName(std::u16string_view name) {
  if (name.empty()) return false;
  bool first = true;
  for (size_t i = 0; i < name.size(); ++i) {
    char32_t c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (first ? !IsNameStart(c) : !IsNameChar(c)) return false;
    first = false;
  }
  return true;
}

// The error of a rejected tag or item name (its own number, not one of the enumerated codes).
constexpr LONG kBadTagCode = 1001;

[[noreturn]] void ThrowBadName() { throw CGenException(kBadTagCode, u"No space allowed in Tag"); }

}  // namespace

bool IsNonBlankXmlSetName(const WCHAR* name) {
  if (!name) return false;
  const std::u16string_view text(name);
  // A blank is never a name character; it is named here because it is the rule callers know.
  return !text.empty() && text.find(u' ') == std::u16string_view::npos && IsXmlName(text);
}

bool IsValidXmlSetName(const WCHAR* name) {
  return IsNonBlankXmlSetName(name) && std::u16string_view(name).find(kReservedItemTag) == std::u16string_view::npos;
}

void CheckXmlSetName(const WCHAR* name) {
  if (!IsValidXmlSetName(name)) ThrowBadName();
}

void CheckNonBlankXmlSetName(const WCHAR* name) {
  if (!IsNonBlankXmlSetName(name)) ThrowBadName();
}

}  // namespace Global
