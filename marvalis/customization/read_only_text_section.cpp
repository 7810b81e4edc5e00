/*
 * Loads a section whose text is only read, never edited. The record's DATA is published unparsed
 * as one shared string along with its digest, and CopyValue hands out copies of it. The change
 * queries therefore have fixed answers.
 */
#include "customization/read_only_text_section.h"

#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace Global {

HRESULT ReadRawSectionText(const CBstr& text, CBstr& digest, CBstr& data) {
  if (text.IsBlank()) {
    return MakeError(E_INVALIDARG, u"The section text is blank.", GUID_NULL, GUID_NULL);
  }
  CFRec record(text);
  const int read = record.ReadRecord();
  // A negative result means unreadable text, zero means no record; each has its own error.
  if (read < 0) {
    return MakeKxError(KxOLE_INVALID_PARAM, u"The customization section text is not readable.", GUID_NULL, GUID_NULL);
  }
  if (read == 0) return MakeKxError(KxOLE_UNEXPECTED, u"Unexpected empty parameter.", GUID_NULL, GUID_NULL);
  digest = record.GetValue(u"DIGEST");
  data = record.GetValue(u"DATA");
  return S_OK;
}

}  // namespace Global

HRESULT CReadOnlyTextSection::LoadSection(const CBstr& sectionText) { return ParseSectionText(sectionText.GetString()); }

HRESULT CReadOnlyTextSection::ParseSectionText(const WCHAR* text) {
  return SectionOperation([&]() -> HRESULT {
    CBstr digest;
    auto value = std::make_shared<CBstr>();
    const HRESULT hr = Global::ReadRawSectionText(CBstr(text ? text : u""), digest, *value);
    // Returning before Publish keeps the previously loaded text.
    if (FAILED(hr)) return hr;
    Publish(std::move(value), digest);
    return S_OK;
  });
}

HRESULT CReadOnlyTextSection::GetChangesText(CBstr& changes) {
  changes = CBstr();
  return S_OK;
}

HRESULT CReadOnlyTextSection::IsSectionChanged(bool& changed) {
  changed = false;
  return S_OK;
}

HRESULT CReadOnlyTextSection::CopyValue(BSTR* out) {
  if (!out) return E_POINTER;
  // Holding the pointer keeps the string alive during the copy, even if a load replaces it.
  std::shared_ptr<const CBstr> value = Current();
  *out = SysAllocStringLen(value->GetString(), static_cast<UINT>(value->GetLength()));
  // Empty text still yields an allocated string, so null means only that memory ran out.
  return *out ? S_OK : E_OUTOFMEMORY;
}
