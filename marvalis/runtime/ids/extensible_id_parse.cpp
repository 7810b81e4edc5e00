// Reading extensible id texts back into id objects.
#include <memory>

#include "kx/comutil.h"
#include "kx/text.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/ids/versioned_id.h"

namespace {

// The shortest text that can hold the four tags with one character each is longer than this.
constexpr int kLongestNonIdText = 22;

// The base is fixed at 10, so a leading zero does not mean octal: "017" gives 17.
LONG DecimalOf(const CBstr& text) { return wcstol(text.GetString(), nullptr, 10); }

// The four parts every extensible id text has; false when one of them is empty.
struct RequiredParts {
  CBstr domain, project, id, type;

  // Stops at the first empty part, so after false the later members are still unset and none
  // should be used. The length test is only a quick way out for short texts; the tag searches
  // decide the rest.
  bool Read(const CBstr& text) {
    if (text.GetLength() <= kLongestNonIdText) return false;
    domain = CExtensibleID::GetTaggedPart(text, u"DOMAIN:");
    if (domain.IsEmpty()) return false;
    project = CExtensibleID::GetTaggedPart(text, u"PROJECT:");
    if (project.IsEmpty()) return false;
    id = CExtensibleID::GetTaggedPart(text, u"ID:");
    if (id.IsEmpty()) return false;
    type = CExtensibleID::GetTaggedPart(text, u"TYPE:");
    return !type.IsEmpty();
  }
};

}  // namespace

// In "DOMAIN:D~PROJECT:P~TYPE:T~ID:17" the tag "PROJECT:" is found at 9, so the part starts at 17;
// the next "~" is at 18, which gives "P".
CBstr CExtensibleID::GetTaggedPart(const CBstr& text, const WCHAR* tag) {
  const int at = text.Find(tag, 0);
  if (at < 0) return CBstr();
  const int first = at + lstrlenW(tag);
  const int end = text.Find(u'~', first);
  // The last part has no "~" after it and runs to the end of the text.
  if (end < 0) return text.Mid(first);
  return text.Mid(first, end - first);
}

CExtensibleID* CExtensibleID::Parse(const CBstr& text) {
  RequiredParts parts;
  if (!parts.Read(text)) return nullptr;
  const LONG number = DecimalOf(parts.id);
  const CBstr baseline = GetTaggedPart(text, u"BASELINE:");
  // The baseline is tested first, so a text with both parts gives a baselined id and its version
  // is dropped.
  if (!baseline.IsEmpty())
    return new CBaselinedID(parts.domain, parts.project, number, parts.type, DecimalOf(baseline));
  const CBstr version = GetTaggedPart(text, u"VERSION:");
  if (!version.IsEmpty()) return new CVersionedID(parts.domain, parts.project, number, parts.type, DecimalOf(version));
  return new CExtensibleID(parts.domain, parts.project, number, parts.type);
}

// A text whose ID part is itself -1 gives the same result as one that does not parse.
LONG CExtensibleID::ParseNumericId(const CBstr& text) {
  const std::unique_ptr<CExtensibleID> id(Parse(text));
  return id ? id->GetID() : -1;
}

bool CExtensibleID::IsExtensibleIdText(const CBstr& text) {
  RequiredParts parts;
  // Does the same checks as Parse without creating an id object.
  return parts.Read(text);
}

void CExtensibleID::SetType(CExtensibleID& id, const CBstr& type) { id.SetTypeName(type); }

CBstr CExtensibleID::ReplaceNumericId(const CBstr& text, LONG number, const CBstr& type) {
  const std::unique_ptr<CExtensibleID> id(Parse(text));
  if (!id) _com_issue_error(E_INVALIDARG);
  id->SetID(number);
  SetType(*id, type);
  // ToString is virtual, so a baselined or versioned id writes its extra part again after the new
  // number.
  return id->ToString();
}
