// The UTF-16 printf engine (rules in kx/format.h).
#include "kx/format.h"

#include <cstdio>
#include <cstring>

#include "kx/codepage.h"

namespace {

// Collects output up to a limit while counting the full length.
class Output {
 public:
  // A null buffer sets the limit to 0, so the same formatting code only measures.
  Output(char16_t* buffer, size_t limit) : buffer_(buffer), limit_(buffer ? limit : 0) {}
  void Put(char16_t c) {
    if (length_ < limit_) buffer_[length_] = c;
    // Counts units past the limit too, which lets callers detect truncation and learn the size
    // needed. No terminator is written here; that is left to the caller.
    ++length_;
  }
  void Put(const char16_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(s[i]);
  }
  void Repeat(char16_t c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
  size_t length() const { return length_; }

 private:
  char16_t* buffer_;
  size_t limit_;
  size_t length_ = 0;
};

struct Spec {
  bool left = false, plus = false, space = false, alternate = false, zero = false;
  int width = 0;
  // -1 means that no precision was given, which differs from 0: a precision of 0 prints no digits
  // for the value 0.
  int precision = -1;
  int bits = 0;       // 0: default int; 8, 16, 32, 64
  int wide = 0;       // 1: l/w (UTF-16), -1: h (8-bit), 0: by conversion
  bool long_double = false;
};

// Pads `body` (already including any sign/prefix) to the width.
void Emit(Output& out, const Spec& spec, const char16_t* prefix, size_t prefix_len, const char16_t* body,
          size_t body_len, bool zero_pad_allowed) {
  // A text longer than the width is not cut; it just gets no padding.
  int pad = spec.width - static_cast<int>(prefix_len + body_len);
  if (pad < 0) pad = 0;
  if (spec.left) {
    out.Put(prefix, prefix_len);
    out.Put(body, body_len);
    out.Repeat(u' ', pad);
  } else if (spec.zero && zero_pad_allowed) {
    // Zeros go between the prefix and the digits: -42 with width 6 gives "-00042". The left flag
    // is tested first and so overrides the zero flag.
    out.Put(prefix, prefix_len);
    out.Repeat(u'0', pad);
    out.Put(body, body_len);
  } else {
    out.Repeat(u' ', pad);
    out.Put(prefix, prefix_len);
    out.Put(body, body_len);
  }
}

// Takes the sign apart from the magnitude, so that all 64-bit values fit. Digits are produced from
// the last to the first and then turned round.
void EmitInteger(Output& out, const Spec& spec, char16_t conv, uint64_t magnitude, bool negative) {
  unsigned base = (conv == u'x' || conv == u'X' || conv == u'p') ? 16 : conv == u'o' ? 8 : 10;
  const char* digits_set = (conv == u'x') ? "0123456789abcdef" : "0123456789ABCDEF";
  char16_t digits[96];
  size_t n = 0;
  char16_t reversed[64];
  size_t r = 0;
  // A magnitude of 0 produces no digits here; the minimum of one digit below supplies the "0".
  for (uint64_t v = magnitude; v; v /= base) reversed[r++] = static_cast<char16_t>(digits_set[v % base]);
  int min_digits = spec.precision < 0 ? 1 : spec.precision;
  // Keeps the leading zeros within digits, with room left for the extra octal zero.
  if (min_digits > 64) min_digits = 64;
  for (int k = static_cast<int>(r); k < min_digits; ++k) digits[n++] = u'0';
  while (r) digits[n++] = reversed[--r];
  // The octal form needs a leading 0 but not a second one: 8 gives "10" and then "010", while
  // "%#.4o" already has "0010". With value 0 and precision 0 it supplies the only digit.
  if (conv == u'o' && spec.alternate && (n == 0 || digits[0] != u'0')) {
    std::memmove(digits + 1, digits, n * sizeof(char16_t));
    digits[0] = u'0';
    ++n;
  }
  char16_t prefix[3];
  size_t p = 0;
  if (conv == u'd' || conv == u'i') {
    if (negative)
      prefix[p++] = u'-';
    else if (spec.plus)
      prefix[p++] = u'+';
    else if (spec.space)
      prefix[p++] = u' ';
  } else if ((conv == u'x' || conv == u'X') && spec.alternate && magnitude != 0) {
    prefix[p++] = u'0';
    prefix[p++] = conv;
  }
  // As in C, a given precision switches off zero padding: "%06.3d" of 5 gives three spaces and
  // "005".
  Emit(out, spec, prefix, p, digits, n, spec.precision < 0);
}

void EmitText(Output& out, const Spec& spec, const char16_t* text, size_t n) {
  // Precision cuts the text in UTF-16 units; the width is then filled around what is left.
  if (spec.precision >= 0 && n > static_cast<size_t>(spec.precision)) n = spec.precision;
  Emit(out, spec, nullptr, 0, text, n, true);
}

// Rebuilds the conversion as a narrow format and leaves digits, sign and padding to snprintf, so
// Emit is not used. Width and precision travel as '*' arguments, which keeps the format far below
// 32 characters.
bool EmitFloat(Output& out, const Spec& spec, char16_t conv, double value) {
  char format[32];
  char* f = format;
  *f++ = '%';
  if (spec.left) *f++ = '-';
  if (spec.plus) *f++ = '+';
  if (spec.space) *f++ = ' ';
  if (spec.alternate) *f++ = '#';
  if (spec.zero) *f++ = '0';
  *f++ = '*';
  *f++ = '.';
  *f++ = '*';
  *f++ = static_cast<char>(conv);
  *f = 0;
  int precision = spec.precision < 0 ? 6 : spec.precision;
  // snprintf treats a negative precision as absent, which for %a means as many digits as the exact
  // value needs, not six.
  if (conv == u'a' || conv == u'A') precision = spec.precision;  // -1: exact
  // The first call measures and the second writes; the extra byte in text is for the terminator,
  // which is not put out.
  int needed = std::snprintf(nullptr, 0, format, spec.width, precision, value);
  if (needed < 0) return false;
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, spec.width, precision, value);
  for (int i = 0; i < needed; ++i) out.Put(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
  return true;
}

// Arguments narrower than int arrive promoted to int, so they are read as such and then cut: 300
// with %hhu gives 44. The l modifier means 32 bits here, so a 64-bit argument needs ll, I64, I, L,
// z, t or j.
uint64_t ReadUnsigned(va_list& args, int bits) {
  if (bits == 64) return static_cast<uint64_t>(va_arg(args, unsigned long long));
  unsigned v = va_arg(args, unsigned);
  if (bits == 8) return static_cast<uint8_t>(v);
  if (bits == 16) return static_cast<uint16_t>(v);
  return v;
}

// The same reading with sign: 40000 with %hd gives -25536.
int64_t ReadSigned(va_list& args, int bits) {
  if (bits == 64) return static_cast<int64_t>(va_arg(args, long long));
  int v = va_arg(args, int);
  if (bits == 8) return static_cast<int8_t>(v);
  if (bits == 16) return static_cast<int16_t>(v);
  return v;
}

// Formats into `out`; false for a refused format.
bool FormatInto(Output& out, const char16_t* format, va_list& args) {
  // Reads from args directly, so the callers pass a copy when they need the list again. On a
  // refusal, out may already hold the text that came before the bad conversion.
  if (!format) return false;
  for (const char16_t* p = format; *p; ++p) {
    if (*p != u'%') {
      out.Put(*p);
      continue;
    }
    ++p;
    Spec spec;
    // Flags may come in any order and repeat. A 0 at this point is the zero flag, so a width
    // starts with another digit.
    for (;; ++p) {
      if (*p == u'-') spec.left = true;
      else if (*p == u'+') spec.plus = true;
      else if (*p == u' ') spec.space = true;
      else if (*p == u'#') spec.alternate = true;
      else if (*p == u'0') spec.zero = true;
      else break;
    }
    if (*p == u'*') {
      spec.width = va_arg(args, int);
      // A negative width from an argument means left alignment with its absolute value. INT32_MIN
      // has no positive counterpart in int, so it counts as no width.
      if (spec.width < 0) {
        spec.left = true;
        spec.width = spec.width == INT32_MIN ? 0 : -spec.width;
      }
      ++p;
    } else {
      // Digits stop adding to the value once it has reached 100000, so a long run of digits cannot
      // overflow the int.
      for (; *p >= u'0' && *p <= u'9'; ++p) spec.width = spec.width >= 100000 ? spec.width : spec.width * 10 + (*p - u'0');
    }
    if (*p == u'.') {
      ++p;
      // A '.' without digits means precision 0. A negative value from an argument means that no
      // precision was given.
      spec.precision = 0;
      if (*p == u'*') {
        spec.precision = va_arg(args, int);
        if (spec.precision < 0) spec.precision = -1;
        ++p;
      } else {
        for (; *p >= u'0' && *p <= u'9'; ++p)
          spec.precision = spec.precision >= 100000 ? spec.precision : spec.precision * 10 + (*p - u'0');
      }
    }
    // Bounds the padding one conversion can ask for, also when the number came from an argument.
    if (spec.width > 100000 || spec.precision > 100000) return false;
    switch (*p) {
      case u'h':
        if (p[1] == u'h') {
          spec.bits = 8;
          ++p;
        } else {
          spec.bits = 16;
        }
        spec.wide = -1;
        ++p;
        break;
      // One l sets 32 bits for integers and UTF-16 for text; ll sets only the integer size.
      case u'l':
        if (p[1] == u'l') {
          spec.bits = 64;
          ++p;
        } else {
          spec.bits = 32;
          spec.wide = 1;
        }
        ++p;
        break;
      case u'w':
        spec.wide = 1;
        ++p;
        break;
      case u'L':
        spec.bits = 64;
        spec.long_double = true;
        ++p;
        break;
      case u'z':
      case u't':
      case u'j':
        spec.bits = 64;
        ++p;
        break;
      case u'I':
        if (p[1] == u'6' && p[2] == u'4') {
          p += 3;
        } else if (p[1] == u'3' && p[2] == u'2') {
          spec.bits = 32;
          p += 3;
          break;
        } else {
          ++p;
        }
        spec.bits = 64;
        break;
      default:
        break;
    }
    char16_t conv = *p;
    switch (conv) {
      case u'%':
        out.Put(u'%');
        break;
      case u'd':
      case u'i': {
        int64_t v = ReadSigned(args, spec.bits);
        // Negating as unsigned is defined for the smallest value too: INT64_MIN gives the
        // magnitude 2^63, which int64_t cannot hold.
        uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        EmitInteger(out, spec, conv, magnitude, v < 0);
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o':
        EmitInteger(out, spec, conv, ReadUnsigned(args, spec.bits), false);
        break;
      case u'p': {
        // Pointers are printed as 16 uppercase hex digits without 0x, whatever precision or # the
        // format gave: 0x7FF gives "00000000000007FF".
        Spec pointer_spec = spec;
        pointer_spec.precision = 16;
        pointer_spec.alternate = false;
        EmitInteger(out, pointer_spec, u'X', reinterpret_cast<uintptr_t>(va_arg(args, void*)), false);
        break;
      }
      case u'c':
      case u'C': {
        int v = va_arg(args, int);
        // In this UTF-16 format %c takes a UTF-16 unit and %C a byte; h forces the byte and l or w
        // the unit.
        bool narrow = spec.wide < 0 || (conv == u'C' && spec.wide == 0);
        char16_t c = static_cast<char16_t>(v);
        if (narrow) {
          unsigned char byte = static_cast<unsigned char>(v);
          // A single byte from 0x80 up is not a complete UTF-8 character, so it becomes U+FFFD.
          c = byte < 0x80 ? byte : u'\xFFFD';
        }
        EmitText(out, spec, &c, 1);
        break;
      }
      case u's':
      case u'S': {
        // The same rule as for characters: %s takes UTF-16 and %S takes UTF-8, unless h, l or w
        // decides. A wrong choice would read the string with the wrong unit size.
        bool narrow = spec.wide < 0 || (conv == u'S' && spec.wide == 0);
        if (narrow) {
          const char* s = va_arg(args, const char*);
          if (!s) {
            EmitText(out, spec, u"(null)", 6);
            break;
          }
          // Precision also bounds how far the string is read, so a buffer without a terminator may
          // be printed if its length is given as precision. The UTF-16 branch does the same.
          size_t n = spec.precision >= 0 ? strnlen(s, static_cast<size_t>(spec.precision)) : std::strlen(s);
          std::u16string text = KxFromUtf8(std::string_view(s, n));
          EmitText(out, spec, text.data(), text.size());
        } else {
          const char16_t* s = va_arg(args, const char16_t*);
          if (!s) {
            EmitText(out, spec, u"(null)", 6);
            break;
          }
          size_t n = 0;
          while ((spec.precision < 0 || n < static_cast<size_t>(spec.precision)) && s[n]) ++n;
          EmitText(out, spec, s, n);
        }
        break;
      }
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        if (!EmitFloat(out, spec, conv, va_arg(args, double))) return false;
        break;
      default:
        return false;  // %n, unknown conversions, and a format ending in '%'
    }
  }
  return true;
}

// Shared by the bounded functions: always terminates when count > 0.
int BoundedFormat(char16_t* buffer, size_t count, const char16_t* format, va_list args) {
  if (!buffer || count == 0) return -1;
  va_list copy;
  // Formats from a copy, because reading a va_list uses it up and the caller still owns the
  // original.
  va_copy(copy, args);
  // Keeps the last unit free for the terminator.
  Output out(buffer, count - 1);
  bool ok = FormatInto(out, format, copy);
  va_end(copy);
  if (!ok) {
    buffer[0] = 0;
    return -1;
  }
  // A text that is too long stays in the buffer, cut off: with count 4, "abcd" leaves "abc" and
  // returns -1, while "abc" returns 3.
  if (out.length() >= count) {
    buffer[count - 1] = 0;
    return -1;
  }
  buffer[out.length()] = 0;
  return static_cast<int>(out.length());
}

}  // namespace

int vswprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args) {
  return BoundedFormat(buffer, count, format, args);
}

int swprintf(char16_t* buffer, size_t count, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int r = BoundedFormat(buffer, count, format, args);
  va_end(args);
  return r;
}

// Differs from the Microsoft C runtime for a text of exactly count units: here it loses its last
// unit, is terminated and gives -1.
int _vsnwprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args) {
  return BoundedFormat(buffer, count, format, args);
}

int _snwprintf(char16_t* buffer, size_t count, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int r = BoundedFormat(buffer, count, format, args);
  va_end(args);
  return r;
}

// Runs the same formatting without a buffer, so the result matches what the writing functions
// produce. It leaves out the terminator: a buffer needs one unit more.
int _vscwprintf(const char16_t* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  Output out(nullptr, 0);
  bool ok = FormatInto(out, format, copy);
  va_end(copy);
  return ok && out.length() <= 0x7FFFFFFF ? static_cast<int>(out.length()) : -1;
}

int _scwprintf(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int r = _vscwprintf(format, args);
  va_end(args);
  return r;
}

std::u16string KxFormatV(const char16_t* format, va_list args) {
  // Most texts fit a small buffer: one pass. A longer one is measured by that pass and written
  // again at its size.
  constexpr size_t kLocal = 256;
  char16_t local[kLocal];
  va_list copy;
  va_copy(copy, args);
  // All 256 units may be filled, since the string is built from a length and needs no terminator.
  Output out(local, kLocal);
  const bool ok = FormatInto(out, format, copy);
  va_end(copy);
  // A refused format gives an empty string, which the caller cannot tell from an empty result.
  if (!ok || out.length() > 0x7FFFFFFF) return {};
  const size_t n = out.length();
  if (n <= kLocal) return std::u16string(local, n);
  // The extra unit holds the terminator that BoundedFormat writes; resize then removes it. args
  // can be read here because the first pass used only its copy.
  std::u16string text(n + 1, u'\0');
  BoundedFormat(text.data(), text.size(), format, args);
  text.resize(n);
  return text;
}

std::u16string KxFormat(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = KxFormatV(format, args);
  va_end(args);
  return text;
}
