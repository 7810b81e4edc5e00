/*
 * Loads breakdown types from a section text, matches each to its KPI type by id, and lists or
 * extends the result. One class plays two roles, told apart by owner_: without an owner it is the
 * section that keeps the list, with one it is a view that goes to the root's section to list or
 * add. A load builds a new list and publishes it once; an add copies the current list, appends and
 * swaps, so a reader goes on with the list it took.
 */
#include "customization/breakdown_types_section.h"

#include "customization/kpi_types_section.h"
#include "customization/section_items.h"
#include "customization/section_of_project.h"
#include "customization/section_text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"

namespace {

const LONG kBreakdownNotFound = 9201;    // KxOLE_KPITYPE_E_NOT_FOUND
const LONG kCannotLoad = 9203;  // KxOLE_KPITYPE_E_CANNOT_LOAD
const LONG kEmptyName = 9204;   // KxOLE_KPITYPE_EMPTY_NAME

}  // namespace

CCustomizationBreakdownTypes::CCustomizationBreakdownTypes() : CItemsSection(u"BreakdownTypes") {}

HRESULT CCustomizationBreakdownTypes::CreateOfKPIType(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                                      ICustomizationKPIType* owner,
                                                      CComPtr<CCustomizationBreakdownTypes>& types) {
  CComPtr<CCustomizationBreakdownTypes> made;
  const HRESULT hr = KxCreate<CCustomizationBreakdownTypes>(&made);
  if (FAILED(hr)) return hr;
  made->BindCustomization(link, projectKey);
  // The one place that sets owner_, so null means the section itself. The counted reference keeps
  // the KPI type alive while its view exists.
  made->owner_ = owner;
  types = made;
  return S_OK;
}

HRESULT CCustomizationBreakdownTypes::ParseSectionText(const WCHAR* text) {
  return SectionOperation([&]() -> HRESULT {
    CSectionText read;
    HRESULT hr = Global::ReadSectionText(CBstr(text ? text : u""), read);
    if (FAILED(hr)) return hr;
    // S_FALSE is a success code, so it passes the FAILED test above and needs its own.
    if (hr == S_FALSE) return Global::MakeKxError(kCannotLoad, GUID_NULL, GUID_NULL);
    // Returning before a list is made leaves the held one in place. A text with columns but no
    // usable row goes on and publishes an empty list.
    if (!read.hasColumns) {
      SetDigest(read.digest);
      return S_OK;
    }
    CRemApiLinkXPtr link;
    CBstr projectKey;
    BindingCopy(link, projectKey);
    // The KPI types as the root holds them now (they are read before the breakdown types).
    CComPtr<IUnknown> heldTypes;
    CCustomizationKPITypes* kpiTypes = nullptr;
    // A failed lookup does not end the load: with kpiTypes null every row is skipped below and the
    // new list is empty.
    if (FAILED(Global::SectionOfProject(projectKey, CustomizationSectionId::kKPITypes, heldTypes, kpiTypes))) {
      kpiTypes = nullptr;
    }
    auto next = std::make_shared<BreakdownTypeList>();
    for (const CSectionRecord& row : read.rows) {
      const BreakdownTypeData data = CCustomizationBreakdownType::DataOfRow(read, row);
      CComPtr<CCustomizationKPIType> kpiType = kpiTypes ? kpiTypes->FindById(data.kpiTypeId) : nullptr;
      if (!kpiType) continue;  // a row of no known KPI type is skipped
      CComPtr<CCustomizationBreakdownType> type;
      if (FAILED(CCustomizationBreakdownType::CreateLoaded(link, projectKey, data, kpiType, type))) continue;
      next->push_back(type);
    }
    Publish(std::move(next), read.digest);
    return S_OK;
  });
}

// section is a bare pointer kept alive only by held, so held must outlive every use of it.
HRESULT CCustomizationBreakdownTypes::RootSection(CComPtr<IUnknown>& held, CCustomizationBreakdownTypes*& section) {
  return Global::SectionOfProject(ProjectKeyCopy(), CustomizationSectionId::kBreakdownTypes, held, section);
}

HRESULT CCustomizationBreakdownTypes::AddBreakdownType(BSTR Name, IDispatch** pVal) {
  return KxMethod(this, "AddBreakdownType", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const CBstr name(Name ? Name : u"");
    if (name.IsBlank()) return Global::FailWithCode(kEmptyName);
    if (!owner_) return Global::FailWithCode(kBreakdownNotFound);
    CComPtr<IUnknown> held;
    CCustomizationBreakdownTypes* section = nullptr;
    HRESULT hr = RootSection(held, section);
    if (FAILED(hr)) return hr;
    CRemApiLinkXPtr link;
    CBstr projectKey;
    BindingCopy(link, projectKey);
    CComPtr<CCustomizationBreakdownType> type;
    hr = CCustomizationBreakdownType::Create(link, projectKey, name, owner_, true, type);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationBreakdownTypesInternal> internal;
    hr = held->QueryInterface(KxIidOf<ICustomizationBreakdownTypesInternal>(), reinterpret_cast<void**>(&internal));
    if (FAILED(hr)) return hr;
    // The append takes its own reference, so Detach can pass the creating one to the caller. If it
    // fails, type releases the object and *pVal stays null.
    hr = internal->AddBreakdownTypeObject(static_cast<ICustomizationBreakdownType*>(type.p));
    if (FAILED(hr)) return hr;
    *pVal = static_cast<IDispatch*>(static_cast<ICustomizationBreakdownType*>(type.Detach()));
    return S_OK;
  });
}

HRESULT CCustomizationBreakdownTypes::RemoveBreakdownType(BSTR) {
  return KxMethod(this, "RemoveBreakdownType", [&]() -> HRESULT {
    return KxMethodError(E_NOTIMPL, u"Breakdown types cannot be removed.");
  });
}

HRESULT CCustomizationBreakdownTypes::AddBreakdownTypeObject(IUnknown* type) {
  CCustomizationBreakdownType* breakdownType = dynamic_cast<CCustomizationBreakdownType*>(type);
  if (!breakdownType) return E_INVALIDARG;
  // The lock spans copy and swap: two adds that both copied a list of 4 would otherwise each
  // publish 5, losing one type.
  SectionLock lock(sectionLock_);
  auto next = std::make_shared<BreakdownTypeList>(*snapshot_);
  next->emplace_back(breakdownType);
  snapshot_ = std::move(next);
  return S_OK;
}

HRESULT CCustomizationBreakdownTypes::get_BreakdownTypes(IList** pVal) {
  return KxMethod(this, "get_BreakdownTypes", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::shared_ptr<const BreakdownTypeList> types = Current();
    LONG ownerId = 0;
    CComPtr<IUnknown> held;
    if (owner_) {
      CCustomizationBreakdownTypes* section = nullptr;
      HRESULT hr = RootSection(held, section);
      if (FAILED(hr)) return hr;
      types = section->Current();
      hr = owner_->get_ID(&ownerId);
      if (FAILED(hr)) return hr;
    }
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& type : *types) {
      LONG id = 0;
      // The section itself lists every type without asking for an id. For an owner with id 3 and
      // types of KPI ids 3, 5, 3 the first and third are listed; a type whose KPITypeId returns
      // false is left out.
      if (owner_ && (!type->KPITypeId(id) || id != ownerId)) continue;
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // item borrows the pointer without adding a reference, so it must not go to VariantClear,
      // which would release one.
      item.pdispVal = static_cast<ICustomizationBreakdownType*>(type.p);
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}
