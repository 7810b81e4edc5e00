/*
 * Checks a printf-style format against typed arguments, then formats it one conversion at a time.
 * Walk drives both passes: FormatMatches runs it with callbacks that do nothing, and FormatChecked
 * runs it again to build the text once that pass has succeeded. ReadConversion cuts out a
 * conversion and names the argument kind it needs, and FormatOne hands that single conversion to
 * KxFormat with just the arguments it reads.
 */
#include "translate/format_args.h"

#include "kx/format.h"

namespace {

// One conversion of a format text: "%" flags width .precision size type.
struct Conversion {
  std::u16string spec;  // the whole conversion, "*" kept
  bool starWidth = false;
  bool starPrecision = false;
  FormatArg::Kind kind = FormatArg::Kind::kText;
};

bool IsFlag(char16_t c) { return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads the conversion at `at` (just after the "%"); false when it is one no argument matches.
bool ReadConversion(std::u16string_view format, size_t& at, Conversion& conversion) {
  const size_t start = at - 1;
  // Gives 0 past the end, which is no flag, digit, size or type, so the scans below stop there
  // without bounds checks of their own.
  auto peek = [&](size_t ahead = 0) -> char16_t { return at + ahead < format.size() ? format[at + ahead] : 0; };
  while (IsFlag(peek())) ++at;
  if (peek() == u'*') {
    conversion.starWidth = true;
    ++at;
  } else {
    while (IsDigit(peek())) ++at;
  }
  if (peek() == u'.') {
    ++at;
    if (peek() == u'*') {
      conversion.starPrecision = true;
      ++at;
    } else {
      while (IsDigit(peek())) ++at;
    }
  }
  // Sizes: only those that keep an integer at 32 bits or less, and the ones a double ignores.
  enum class Size { kNone, kShort, kLong, kLongDouble } size = Size::kNone;
  if (peek() == u'h') {
    size = Size::kShort;
    at += peek(1) == u'h' ? 2 : 1;
  } else if (peek() == u'l') {
    // A "ll" size would make the formatter read 64 bits where a 32-bit integer is passed.
    if (peek(1) == u'l') return false;
    size = Size::kLong;
    // Only "I32" is taken here. With "I64" the "I" is left in place, is read as the type below and
    // is refused by the default case.
    ++at;
  } else if (peek() == u'I' && peek(1) == u'3' && peek(2) == u'2') {
    size = Size::kLong;
    at += 3;
  } else if (peek() == u'L') {
    size = Size::kLongDouble;
    ++at;
  }
  const char16_t type = peek();
  // The format ended inside a conversion, as in "%-5".
  if (type == 0) return false;
  ++at;
  switch (type) {
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': case u'c':
      if (size == Size::kLongDouble) return false;
      conversion.kind = FormatArg::Kind::kInteger;
      break;
    case u'e': case u'E': case u'f': case u'F': case u'g': case u'G':
      if (size == Size::kShort) return false;
      conversion.kind = FormatArg::Kind::kNumber;
      break;
    case u's':
      // An "h" size would ask for narrow characters, while the text is passed as UTF-16.
      if (size == Size::kShort || size == Size::kLongDouble) return false;
      conversion.kind = FormatArg::Kind::kText;
      break;
    default:
      return false;
  }
  // The piece runs from the "%" through the type letter, so "%-*d" is kept whole and its star
  // still reads the width argument.
  conversion.spec = std::u16string(format.substr(start, at - start));
  return true;
}

// Walks the format: literal text goes to `literal`, each conversion with its arguments to
// `convert`. False at the first conversion that does not match.
template <typename Literal, typename Convert>
bool Walk(std::u16string_view format, std::span<const FormatArg> args, Literal literal, Convert convert) {
  size_t next = 0;
  // Hands out the next argument only if its kind fits, and moves on only then; null means the list
  // is used up or the kinds differ.
  auto take = [&](FormatArg::Kind kind) -> const FormatArg* {
    if (next >= args.size() || args[next].kind() != kind) return nullptr;
    return &args[next++];
  };
  size_t at = 0;
  while (at < format.size()) {
    const size_t percent = format.find(u'%', at);
    literal(format.substr(at, percent == std::u16string_view::npos ? std::u16string_view::npos : percent - at));
    if (percent == std::u16string_view::npos) break;
    at = percent + 1;
    if (at < format.size() && format[at] == u'%') {
      literal(u"%");
      ++at;
      continue;
    }
    Conversion conversion;
    if (!ReadConversion(format, at, conversion)) return false;
    // Width, precision and value are taken in the order in which printf reads them: "%*.*f" uses
    // two integers, then a number.
    const FormatArg* width = conversion.starWidth ? take(FormatArg::Kind::kInteger) : nullptr;
    if (conversion.starWidth && !width) return false;
    const FormatArg* precision = conversion.starPrecision ? take(FormatArg::Kind::kInteger) : nullptr;
    if (conversion.starPrecision && !precision) return false;
    const FormatArg* value = take(conversion.kind);
    if (!value) return false;
    convert(conversion, width, precision, *value);
  }
  return true;
}

// The stars in the conversion decide how many integers go before the value; passing more or fewer
// would shift what the formatter reads.
template <typename Value>
std::u16string FormatOne(const Conversion& conversion, const FormatArg* width, const FormatArg* precision,
                         Value value) {
  const char16_t* spec = conversion.spec.c_str();
  if (width && precision) return KxFormat(spec, width->integer(), precision->integer(), value);
  if (width) return KxFormat(spec, width->integer(), value);
  if (precision) return KxFormat(spec, precision->integer(), value);
  return KxFormat(spec, value);
}

}  // namespace

bool FormatMatches(std::u16string_view format, std::span<const FormatArg> args) {
  return Walk(
      format, args, [](std::u16string_view) {}, [](const Conversion&, const FormatArg*, const FormatArg*, const FormatArg&) {});
}

std::optional<std::u16string> FormatChecked(std::u16string_view format, std::span<const FormatArg> args) {
  // Nothing is formatted until the whole format has passed. The second walk sees the same input
  // and so cannot fail, which is why its result is ignored.
  if (!FormatMatches(format, args)) return std::nullopt;
  std::u16string result;
  Walk(
      format, args, [&](std::u16string_view text) { result.append(text); },
      [&](const Conversion& conversion, const FormatArg* width, const FormatArg* precision, const FormatArg& value) {
        switch (value.kind()) {
          case FormatArg::Kind::kInteger:
            result += FormatOne(conversion, width, precision, value.integer());
            break;
          case FormatArg::Kind::kNumber:
            result += FormatOne(conversion, width, precision, value.number());
            break;
          case FormatArg::Kind::kText:
            // The view need not end in a null, so a terminated copy is made; the temporary lives
            // until the call has returned.
            result += FormatOne(conversion, width, precision, std::u16string(value.text()).c_str());
            break;
        }
      });
  return result;
}
