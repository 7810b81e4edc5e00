// Formatting with a typed argument list, for format texts that may come from outside the code (a
// translation read from the dictionary): each conversion of the format is checked against the
// argument it would read before anything is formatted, so a format that asks for more arguments,
// or other types, than were passed never reads what was not passed.
//
// An argument is a text, a 32-bit integer or a floating-point number. A conversion matches:
//   %s            a text                   %d %i %u %x %X %o %c   an integer (sizes hh, h, l, I32)
//   %e %E %f %F %g %G  a number (sizes l, L)       a "*" width or precision reads an integer
// "%%" is a percent sign. Other conversions (%S, %p, %n, 64-bit and pointer sizes, unknown ones)
// never match. Arguments left over are ignored.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class FormatArg {
 public:
  enum class Kind { kText, kInteger, kNumber };

  FormatArg(std::u16string_view text) : kind_(Kind::kText), text_(text) {}
  FormatArg(const char16_t* text) : kind_(Kind::kText), text_(text ? text : u"") {}
  FormatArg(const std::u16string& text) : kind_(Kind::kText), text_(text) {}
  FormatArg(int32_t value) : kind_(Kind::kInteger), integer_(value) {}
  FormatArg(uint32_t value) : kind_(Kind::kInteger), integer_(int32_t(value)) {}
  FormatArg(double value) : kind_(Kind::kNumber), number_(value) {}

  Kind kind() const { return kind_; }
  std::u16string_view text() const { return text_; }
  int32_t integer() const { return integer_; }
  double number() const { return number_; }

 private:
  Kind kind_;
  std::u16string_view text_;
  int32_t integer_ = 0;
  double number_ = 0;
};

// Whether every conversion of `format` matches the arguments.
bool FormatMatches(std::u16string_view format, std::span<const FormatArg> args);
// The formatted text, or nothing when a conversion does not match.
std::optional<std::u16string> FormatChecked(std::u16string_view format, std::span<const FormatArg> args);
inline std::optional<std::u16string> FormatChecked(std::u16string_view format,
                                                   std::initializer_list<FormatArg> args) {
  return FormatChecked(format, std::span<const FormatArg>(args.begin(), args.size()));
}
