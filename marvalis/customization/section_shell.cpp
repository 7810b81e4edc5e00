/*
 * Stands in for sections by keeping only digests and the last text, while reporting no changes.
 * The makers at the end fix a shell's one or two names through Init; InitializeSection then binds
 * it to a link and project and clears its state, and LoadSection fills it. The index of a name in
 * names_ is also the index of its digest in digests_, which DigestHolder relies on. textLock_
 * guards lastText_.
 */
#include "customization/section_shell.h"

#include "customization/section_maker.h"
#include "customization/section_text.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/make_error.h"

void CCustomizationShellPart::Init(const WCHAR* first, const WCHAR* second) {
  names_[0] = first;
  names_[1] = second;
}

HRESULT CCustomizationShellPart::InitializeSection(const CRemApiLinkXPtr& link, const CBstr& projectKey) {
  BindCustomization(link, projectKey);
  for (CCustomizationPartDigest& digest : digests_) digest.ResetDigest();
  std::lock_guard<std::mutex> guard(textLock_);
  lastText_ = CBstr();
  return S_OK;
}

HRESULT CCustomizationShellPart::LoadOne(int index, const CBstr& sectionText) {
  CSectionText read;
  HRESULT hr = Global::ReadSectionText(sectionText, read);
  if (FAILED(hr)) return hr;
  // S_FALSE passes the FAILED test, so a text without a record needs its own check to become an
  // error.
  if (hr == S_FALSE) {
    return Global::MakeKxError(KxOLE_INVALID_PARAM, u"The customization section text holds no record.", GUID_NULL,
                               GUID_NULL);
  }
  digests_[index].SetDigest(read.digest);
  return S_OK;
}

// An empty text succeeds and changes nothing: the digests and the last text of an earlier load
// stay.
HRESULT CCustomizationShellPart::LoadSection(const CBstr& sectionText) {
  if (sectionText.IsEmpty()) return S_OK;
  if (!names_[1]) {
    HRESULT hr = LoadOne(0, sectionText);
    if (FAILED(hr)) return hr;
  } else {
    // Two sections travel in their own items of the customization record.
    CFRec record(sectionText);
    if (record.ReadRecord() != 1) {
      return Global::MakeKxError(KxOLE_INVALID_PARAM, u"The customization record is not readable.", GUID_NULL,
                                 GUID_NULL);
    }
    // An item the record lacks stays empty here and is skipped below, so its digest is kept. With
    // only "Tables" present, digests_[0] is set and digests_[1] stays as it was.
    CBstr texts[2];
    for (int i = 0; i < 2; ++i) {
      const WCHAR* text = record.GetValue(names_[i]);
      if (text) texts[i] = text;
    }
    for (int i = 0; i < 2; ++i) {
      if (texts[i].IsEmpty()) continue;
      HRESULT hr = LoadOne(i, texts[i]);
      if (FAILED(hr)) return hr;
    }
  }
  // Reached only when every part loaded, so a failed load leaves the earlier text in place. For
  // the permissions the whole record is kept, not its two items.
  std::lock_guard<std::mutex> guard(textLock_);
  lastText_ = sectionText;
  return S_OK;
}

HRESULT CCustomizationShellPart::GetChangesText(CBstr& changes) {
  changes = CBstr();
  return S_OK;
}

HRESULT CCustomizationShellPart::IsSectionChanged(bool& changed) {
  changed = false;
  return S_OK;
}

void CCustomizationShellPart::SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) {
  BindCustomization(link, projectKey);
}

// The pointer leads into this shell's own array, so it is valid only while the shell lives. Names
// match in any letter case; an unknown name gives null.
CCustomizationPartDigest* CCustomizationShellPart::DigestHolder(const WCHAR* sectionName) {
  if (!sectionName) return nullptr;
  for (int i = 0; i < 2; ++i) {
    // A shell of one name has null in the second place, which must not reach lstrcmpiW.
    if (names_[i] && lstrcmpiW(names_[i], sectionName) == 0) return &digests_[i];
  }
  return nullptr;
}

// Returns a copy taken under the lock, as a load on another thread may replace the text.
CBstr CCustomizationShellPart::LastSectionText() const {
  std::lock_guard<std::mutex> guard(textLock_);
  return lastText_;
}

HRESULT CCustomizationShell::GetChangesText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return S_OK;
}

HRESULT CCustomizationRBTShell::GetChangesText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return S_OK;
}

// A null bstrVal is a valid empty BSTR; it becomes the empty text, which the load accepts without
// change.
HRESULT CCustomizationRBTShell::LoadSection(VARIANT text) {
  if (text.vt != VT_BSTR) return E_INVALIDARG;
  return CCustomizationShellPart::LoadSection(CBstr(text.bstrVal ? text.bstrVal : u""));
}

HRESULT CCustomizationRBTShell::SetUpdated(VARIANT_BOOL) {
  return Global::MakeError(E_NOTIMPL, u"The risk-based testing settings are not available.", GUID_NULL, GUID_NULL);
}

HRESULT CCustomizationRBTShell::ValidateForCommit(VARIANT_BOOL* valid) {
  if (!valid) return E_POINTER;
  *valid = VARIANT_TRUE;
  return S_OK;
}

HRESULT CCustomizationRBTShell::GetTestingPolicyText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return Global::MakeError(E_NOTIMPL, u"The risk-based testing settings are not available.", GUID_NULL, GUID_NULL);
}

namespace Global {

HRESULT MakeCustomizationShell(CustomizationSectionId id, IUnknown** object, CCustomizationSection** section) {
  const WCHAR* const name = CustomizationSectionRowOf(id).sectionName;
  if (id == CustomizationSectionId::kRBT) {
    return MakeCustomizationSection<CCustomizationRBTShell>(object, section, name, nullptr);
  }
  // The permissions' row has a single name, so both are given here. "Tables" gets index 0 and
  // "TransitionsRules" index 1, and the second name is what makes LoadSection expect a record of
  // two items.
  if (id == CustomizationSectionId::kPermissions) {
    return MakeCustomizationSection<CCustomizationShell>(object, section, u"Tables", u"TransitionsRules");
  }
  return MakeCustomizationSection<CCustomizationShell>(object, section, name, nullptr);
}

}  // namespace Global
