/*
 * Turns the section text into one list of attribute objects per entity and answers look-ups by
 * entity name. LoadSection refuses blank text and passes the rest to ParseSectionText, which
 * builds a new map through ReadAttributes and publishes it together with the digest.
 * GetEntityAttributes reads whichever map is current.
 */
#include "customization/entity_attributes_section.h"

#include "customization/section_text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

HRESULT CopyText(const CBstr& text, BSTR* out) {
  // The explicit length keeps the whole text, even with a null character inside; an empty text
  // gives an allocated empty string, not null.
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The attributes of one entity's value text; a null list when it holds no record.
HRESULT ReadAttributes(const WCHAR* value, CComPtr<IList>& list) {
  CFRec records(value ? value : u"");
  int state = 0;
  // ReadRecord gives 1 for each record read; a negative state ends the loop too and is told apart
  // from the normal end below.
  while ((state = records.ReadRecord()) == 1) {
    // Created on the first record only, which is how a value without records leaves the list null.
    if (!list) {
      HRESULT hr = Global::CreatePlainList(&list);
      if (FAILED(hr)) return hr;
    }
    CComPtr<CCustomizationEntityAttribute> attribute;
    HRESULT hr = CCustomizationEntityAttribute::Create(records.GetValuePos(0), records.GetValuePos(1),
                                                       records.GetValuePos(2), attribute);
    if (FAILED(hr)) return hr;
    // The variant borrows the pointer without adding a reference, so it must not be cleared:
    // VariantClear would release a reference that belongs to the smart pointer.
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = static_cast<ICustomizationEntityAttribute*>(attribute.p);
    hr = list->Add(item);
    if (FAILED(hr)) return hr;
  }
  if (state < 0) {
    return Global::MakeKxError(KxOLE_INVALID_PARAM, u"The customization section text is not readable.", GUID_NULL,
                               GUID_NULL);
  }
  return S_OK;
}

}  // namespace

HRESULT CCustomizationEntityAttribute::Create(const WCHAR* id, const WCHAR* name, const WCHAR* defaultValue,
                                              CComPtr<CCustomizationEntityAttribute>& attribute) {
  CComPtr<CCustomizationEntityAttribute> made;
  const HRESULT hr = KxCreate<CCustomizationEntityAttribute>(&made);
  if (FAILED(hr)) return hr;
  // The texts are filled in before the object is handed out; nothing here writes them later, so
  // the getters read them without a lock.
  made->id_ = id ? id : u"";
  made->name_ = name ? name : u"";
  made->defaultValue_ = defaultValue ? defaultValue : u"";
  attribute = made;
  return S_OK;
}

HRESULT CCustomizationEntityAttribute::get_ID(BSTR* pVal) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT { return CopyText(id_, pVal); });
}

HRESULT CCustomizationEntityAttribute::get_Name(BSTR* pVal) {
  return KxMethod(this, "get_Name", [&]() -> HRESULT { return CopyText(name_, pVal); });
}

HRESULT CCustomizationEntityAttribute::get_DefaultValue(BSTR* pVal) {
  return KxMethod(this, "get_DefaultValue", [&]() -> HRESULT { return CopyText(defaultValue_, pVal); });
}

CCustomizationEntityAttributes::CCustomizationEntityAttributes() : CSnapshotSection(u"EntityAttributes") {}

HRESULT CCustomizationEntityAttributes::LoadSection(const CBstr& sectionText) {
  if (sectionText.IsBlank()) {
    return Global::MakeError(E_INVALIDARG, u"The section text is blank.", GUID_NULL, GUID_NULL);
  }
  return ParseSectionText(sectionText.GetString());
}

HRESULT CCustomizationEntityAttributes::ParseSectionText(const WCHAR* text) {
  return SectionOperation([&]() -> HRESULT {
    CSectionText read;
    HRESULT hr = Global::ReadRecordedSectionText(text, read);
    if (FAILED(hr)) return hr;
    // Filled aside and published only after the last entity, so an error halfway through never
    // exposes a partial map.
    auto next = std::make_shared<EntityAttributeLists>(100);
    next->max_load_factor(1.0f);
    // DATA's first record is the record of the entities.
    for (int i = 1; i <= read.columns.Count(); ++i) {
      CComPtr<IList> list;
      hr = ReadAttributes(read.columns.ValueAt(i), list);
      if (FAILED(hr)) return hr;
      // If a name occurs twice, the later list replaces the earlier one, but a later value without
      // records leaves it in place.
      if (list) (*next)[std::u16string(read.columns.NameAt(i).GetString())] = list;
    }
    Publish(std::move(next), read.digest);
    return S_OK;
  });
}

HRESULT CCustomizationEntityAttributes::GetChangesText(CBstr& changes) {
  changes = CBstr();
  return S_OK;
}

HRESULT CCustomizationEntityAttributes::IsSectionChanged(bool& changed) {
  changed = false;
  return S_OK;
}

HRESULT CCustomizationEntityAttributes::GetEntityAttributes(BSTR EntityName, IList** pVal) {
  return KxMethod(this, "GetEntityAttributes", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // This reference keeps the map alive during the look-up even if a load publishes another one
    // meanwhile.
    std::shared_ptr<const EntityAttributeLists> lists = Current();
    auto it = lists->find(std::u16string(EntityName ? EntityName : u""));
    // The temporary pointer adds a reference and Detach passes it to the caller, who must release
    // it.
    if (it != lists->end()) *pVal = CComPtr<IList>(it->second).Detach();
    return S_FALSE;
  });
}
