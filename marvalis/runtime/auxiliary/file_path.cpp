/*
 * Parses Windows path texts into a kind, a server or drive and a normalised component text, and
 * compares the results. Set classifies the first characters, reads the root, then folds the
 * components one by one; it also records tail lengths, which GetPathBelow needs to match a
 * climbing path against the end of a base. CAbsoluteFilePath puts a check in front of Set and
 * Assign that lets through kinds 6 and 10. Failures are thrown as CServerException.
 */
#include "runtime/auxiliary/file_path.h"

#include <string_view>

#include "kx/hresult.h"
#include "kx/text.h"
#include "runtime/auxiliary/server_exception.h"

namespace NAuxiliary {
namespace {

constexpr int kReservedPathChars = 260;

bool IsAsciiLetter(WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (KxCharUpper(a[i]) != KxCharUpper(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsDotName(std::u16string_view segment) { return segment == u"." || segment == u".."; }

// The kind that the first characters of a text give.
uint32_t Classify(const WCHAR* text) {
  if (!text) return PATH_RELATIVE;
  // Each further character is read only after the one before it matched, so a short text is not
  // read past its terminator. "C:x" gives 5, "C:\x" 6 and "\\srv" 10.
  if (text[0] == u'\\') return text[1] == u'\\' ? PATH_SERVER | PATH_ROOTED : PATH_ROOTED;
  if (IsAsciiLetter(text[0]) && text[1] == u':')
    return text[2] == u'\\' ? PATH_DRIVE | PATH_ROOTED : PATH_DRIVE | PATH_RELATIVE;
  return PATH_RELATIVE;
}

[[noreturn]] void ThrowBadServer(const WCHAR* text) {
  throw CServerException("NAuxiliary::GetPathServer", CLSID_ProjectRepositorySource, g_currentInterfaceId,
                         ERROR_BAD_PATHNAME, u"The path '%s' is invalid", text);
}

// The segment from position to the next backslash or the end; position moves to its end.
std::u16string_view ReadSegment(const WCHAR*& position) {
  const WCHAR* start = position;
  while (*position && *position != u'\\') ++position;
  return std::u16string_view(start, static_cast<size_t>(position - start));
}

[[noreturn]] void ThrowNotAbsolute(const WCHAR* text) {
  throw CServerException("CAbsoluteFilePath::Set", CLSID_ProjectRepositorySource, g_currentInterfaceId,
                         ERROR_BAD_PATHNAME, u"The path '%s' must be absolute with either the server or drive specified",
                         text ? text : u"");
}

// Kind 2 has no relative bit but still lacks a drive or server, so it is refused by its own test.
bool IsAbsoluteKind(uint32_t kind) { return !(kind & PATH_RELATIVE) && kind != PATH_ROOTED; }

}  // namespace

std::u16string GetPathServer(const WCHAR* text, const WCHAR*& position) {
  position += 2;  // the two leading backslashes
  const std::u16string_view server = ReadSegment(position);
  if (server.empty() || IsDotName(server)) ThrowBadServer(text);
  if (!*position) return std::u16string(server);
  while (*position == u'\\') ++position;
  const std::u16string_view share = ReadSegment(position);
  if (IsDotName(share)) ThrowBadServer(text);
  if (share.empty()) return std::u16string(server);  // only backslashes followed the server
  std::u16string result(server);
  result += u'\\';
  result += share;
  return result;
}

void CFilePath::Assign(const CFilePath& other) { *this = other; }

void CFilePath::Set(const WCHAR* text) {
  // Parsed into a fresh object first, so a failure leaves this one as it was.
  CFilePath parsed;
  parsed.kind_ = Classify(text);
  const WCHAR* position = text ? text : u"";
  if (parsed.kind_ & PATH_SERVER) {
    parsed.server_ = GetPathServer(text, position);
  } else if (parsed.kind_ & PATH_DRIVE) {
    parsed.drive_ = text[0];
    position += 2;
  }
  while (*position == u'\\') ++position;

  std::vector<int32_t> components;  // lengths of the held components, in order
  while (*position) {
    const std::u16string_view segment = ReadSegment(position);
    if (*position) ++position;
    // Doubled backslashes give an empty segment, so "a\\b" reads as "a\b".
    if (segment.empty() || segment == u".") continue;
    if (segment == u"..") {
      if (!components.empty()) {
        // Cuts the last component and its backslash: "Temp\" has 5 characters, less 4 and 1 leaves
        // none.
        parsed.text_.resize(parsed.text_.size() - static_cast<size_t>(components.back()) - 1);
        components.pop_back();
      } else if (parsed.kind_ & PATH_RELATIVE) {
        // This happens only while no component is held, so the "..\" entries stand together at the
        // front of the text; GetPathBelow skips them as 3 characters per level.
        ++parsed.up_levels_;
        parsed.text_ += u"..\\";
      }
      continue;
    }
    components.push_back(static_cast<int32_t>(segment.size()));
    parsed.text_ += segment;
    parsed.text_ += u'\\';
  }
  // Summed from the last component backwards: for "dir\a.txt\" the entries become 0, 6 and 10. The
  // "..\" entries are not counted.
  for (auto length = components.rbegin(); length != components.rend(); ++length)
    parsed.tail_lengths_.push_back(parsed.tail_lengths_.back() + *length + 1);
  *this = std::move(parsed);
}

std::u16string CFilePath::GetString() const {
  std::u16string full;
  full.reserve(kReservedPathChars);
  if (kind_ & PATH_SERVER) {
    full += u"\\\\";
    full += server_;
  } else if (kind_ & PATH_DRIVE) {
    full += drive_;
    full += u':';
  }
  if (kind_ & PATH_ROOTED) full += u'\\';
  full += text_;
  return full;
}

int CFilePath::GetRootLength() const {
  if (kind_ & PATH_RELATIVE) return 0;
  if (kind_ & PATH_SERVER) return static_cast<int>(server_.size()) + 3;
  if (kind_ & PATH_DRIVE) return 3;
  return 1;
}

void CFilePath::TreatRootedAsRelative() {
  // The whole kind is compared, as a bit test would also catch drive and server paths.
  if (kind_ == PATH_ROOTED) kind_ = PATH_RELATIVE;
}

// Handles a rooted path by comparing prefixes, and a relative one by matching the folders it
// climbs out of and then names again. out is written only when the result is true.
bool CFilePath::GetPathBelow(const CFilePath& base, std::u16string* out) const {
  // A share below a bare server: \\srv\share\dir below \\srv.
  if (kind_ == base.kind_ && (kind_ & PATH_SERVER) && base.GetComponentCount() == 0 &&
      server_.size() > base.server_.size() && StartsWithNoCase(server_, base.server_) &&
      server_[base.server_.size()] == u'\\') {
    *out = server_.substr(base.server_.size() + 1);
    if (!text_.empty()) *out += u'\\' + text_;
    return true;
  }
  if ((kind_ & PATH_SERVER) && (!(base.kind_ & PATH_SERVER) || !EqualNoCase(server_, base.server_))) return false;
  // A base without a drive holds 0 here, which matches no letter.
  if ((kind_ & PATH_DRIVE) && KxCharUpper(drive_) != KxCharUpper(base.drive_)) return false;
  if (kind_ & PATH_ROOTED) {
    // Both texts end each component with a backslash, so "Data\" is no prefix of "Database\".
    if ((base.kind_ & PATH_RELATIVE) || !StartsWithNoCase(text_, base.text_)) return false;
    *out = text_.substr(base.text_.size());
    return true;
  }
  // Relative: the climb of this path must land on the tail of base.
  const uint32_t up = up_levels_;
  const uint32_t base_components = static_cast<uint32_t>(base.GetComponentCount());
  uint32_t climbed = up;
  if (base.kind_ & PATH_ROOTED) {
    // Climbing stops at a root, so surplus levels are capped: "..\..\Data\x" against "C:\Data\"
    // has up 2 but climbed 1.
    climbed = up < base_components ? up : base_components;
  } else if (base_components < up) {
    // What lies above a relative base is unknown, so a climb past its start cannot be matched.
    return false;
  }
  const size_t tail = static_cast<size_t>(base.tail_lengths_[climbed]);
  // With "..\Data\x" and the base "C:\Data\", prefix is 3 and tail is 5; "Data\" matches and "x\"
  // is left.
  const size_t prefix = 3 * static_cast<size_t>(up);
  if (text_.size() < prefix + tail) return false;
  const std::u16string_view base_tail = std::u16string_view(base.text_).substr(base.text_.size() - tail);
  if (!EqualNoCase(std::u16string_view(text_).substr(prefix, tail), base_tail)) return false;
  *out = text_.substr(prefix + tail);
  return true;
}

CAbsoluteFilePath::CAbsoluteFilePath(const WCHAR* text) { CAbsoluteFilePath::Set(text); }

CAbsoluteFilePath::CAbsoluteFilePath(const IAbsoluteFilePath& other) {
  if (const auto* path = dynamic_cast<const CAbsoluteFilePath*>(&other)) {
    CFilePath::Assign(*path);
  } else {
    // Another implementation offers its text only, which is parsed and checked like a caller's
    // own.
    const std::u16string text = other.GetString();
    CAbsoluteFilePath::Set(text.c_str());
  }
}

void CAbsoluteFilePath::Set(const WCHAR* text) {
  // Checked before parsing, so a refused text leaves the object unchanged.
  if (!IsAbsoluteKind(Classify(text))) ThrowNotAbsolute(text);
  CFilePath::Set(text);
}

void CAbsoluteFilePath::Assign(const CFilePath& other) {
  if (!IsAbsoluteKind(other.GetKind())) ThrowNotAbsolute(other.GetString().c_str());
  CFilePath::Assign(other);
}

}  // namespace NAuxiliary
