/*
 * Turns one field record into an MSG element or a list of debugger lines. AppendXmlRecord walks
 * the attributes by position and passes each name through XmlName and each value through XmlText,
 * while DebuggerLines looks attributes up by name and leaves their values unescaped. No state is
 * kept between calls.
 */
#include "runtime/log/log_format.h"

#include "kx/format.h"
#include "kx/text.h"
#include "runtime/records/cfrec.h"

namespace LogFormat {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A missing value comes back as null, which must not reach the string constructor, so it is turned
// into an empty text.
std::u16string ValueOf(const CFRec& record, const WCHAR* name) {
  const WCHAR* value = record.GetValue(name);
  return value ? std::u16string(value) : std::u16string();
}

}  // namespace

std::u16string XmlText(const WCHAR* value) {
  std::u16string out;
  if (!value) return out;
  for (size_t i = 0; value[i]; ++i) {
    const char16_t c = value[i];
    switch (c) {
      case u'&': out += u"&amp;"; continue;
      case u'<': out += u"&lt;"; continue;
      case u'>': out += u"&gt;"; continue;
      case u'"': out += u"&quot;"; continue;
      case u'\'': out += u"&apos;"; continue;
      case u'\r': out += u"&#13;"; continue;  // a bare CR would be read back as a line feed
      case u'\t':
      case u'\n': out += c; continue;
      default: break;
    }
    // Tab, line feed and carriage return were handled in the switch, so only the forbidden
    // controls are left below 0x20.
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) {
      out += kReplacement;
    } else if (KxIsHighSurrogate(c)) {
      // At the end of the text the next unit is the terminating NUL, so a lone high surrogate is
      // replaced without reading further; a full pair is copied and i skips its second half.
      if (KxIsLowSurrogate(value[i + 1])) {
        out += c;
        out += value[++i];
      } else {
        out += kReplacement;
      }
    } else if (KxIsLowSurrogate(c)) {
      out += kReplacement;
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string XmlName(const WCHAR* name) {
  std::u16string out;
  for (size_t i = 0; name && name[i]; ++i) {
    const char16_t c = name[i];
    // Each input character adds exactly one output character, so this holds for the first one
    // only: "1a b" becomes "_a_b".
    const bool first = out.empty();
    const bool allowed = IsAsciiLetter(c) || c == u'_' ||
                         (!first && ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.'));
    out += allowed ? c : u'_';
  }
  // A null or empty name would otherwise give the tag "<>", which no XML parser accepts.
  if (out.empty()) out = u"_";
  return out;
}

void AppendXmlRecord(const CFRec& record, std::u16string* out) {
  *out += u"<MSG>\r\n";
  for (int i = 0; i < record.GetNumberOfAttributes(); ++i) {
    const std::u16string name = XmlName(record.GetAttributeName(i));
    *out += u'<';
    *out += name;
    *out += u'>';
    *out += XmlText(record.GetValuePos(i));
    *out += u"</";
    *out += name;
    *out += u">\r\n";
  }
  *out += u"</MSG>\r\n";
}

std::vector<std::u16string> DebuggerLines(const CFRec& record) {
  const std::u16string rule(54, u'-');
  std::vector<std::u16string> lines;
  lines.push_back(rule + u"\n");
  lines.push_back(ValueOf(record, u"TYPE") + u" : " + ValueOf(record, u"METHOD") + u"\n");
  lines.push_back(u"Thread " + ValueOf(record, u"Thread") + u" : Object " + ValueOf(record, u"Object") + u"\n");
  if (record.IsAttribute(u"StartTime")) lines.push_back(u"\tStart : " + ValueOf(record, u"StartTime") + u"\n");
  // Stops at the first missing number: with Text0, Text1 and Text3 present, only the first two are
  // printed.
  for (int n = 0;; ++n) {
    const std::u16string name = KxFormat(u"Text%d", n);
    if (!record.IsAttribute(name.c_str())) break;
    lines.push_back(ValueOf(record, name.c_str()) + u"\n");
  }
  if (record.IsAttribute(u"EndTime")) lines.push_back(u"\tEnd : " + ValueOf(record, u"EndTime") + u"\n");
  if (record.IsAttribute(u"Clock")) lines.push_back(u"CPU Clock : " + ValueOf(record, u"Clock") + u"\n");
  lines.push_back(rule + u"\n");
  return lines;
}

}  // namespace LogFormat
