/*
 * Keeps the KPI types in an immutable map that is replaced whole. A lookup takes the current
 * snapshot and works on it without the section's lock, while an add or a re-key copies the map,
 * changes the copy and swaps it in under that lock. Removing or reviving leaves the map alone and
 * only turns the type's own deleted flag. The public methods run inside KxMethod, clear their out
 * pointer first and pass a counted reference to the caller.
 */
#include "customization/kpi_types_section.h"

#include <atomic>

#include "customization/section_of_project.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"

namespace {

const LONG kKpiNotFound = 9201;      // KxOLE_KPITYPE_E_NOT_FOUND
const LONG kDuplicate = 9202;     // KxOLE_KPITYPE_E_DUPLICATE
const LONG kKpiCannotLoad = 9203;    // KxOLE_KPITYPE_E_CANNOT_LOAD
const LONG kKpiEmptyName = 9204;     // KxOLE_KPITYPE_EMPTY_NAME
const LONG kIsReferenced = 9206;  // KxOLE_KPITYPE_E_IS_REFERENCED
const LONG kKpiIsTemplate = 9207;    // KxOLE_KPITYPE_E_IS_TEMPLATE

// The ids of the types made here: -1, -2, ... in the process.
std::atomic<LONG> g_lastNewId{0};

}  // namespace

CCustomizationKPITypes::CCustomizationKPITypes() : CItemsSection(u"KPITypes") {}

HRESULT CCustomizationKPITypes::ParseSectionText(const WCHAR* text) {
  return ParseKeyedItems<CCustomizationKPIType>(text, kKpiCannotLoad);
}

// A null name is looked up as the empty name. The local shared_ptr keeps the map alive, so the
// iterator stays valid even if another thread swaps the snapshot meanwhile.
CComPtr<CCustomizationKPIType> CCustomizationKPITypes::Find(const WCHAR* name) {
  std::shared_ptr<const KPITypeMap> types = Current();
  auto it = types->find(CBstr(name ? name : u""));
  return it == types->end() ? CComPtr<CCustomizationKPIType>() : it->second;
}

// The map is keyed by name, so this walks the entries and asks each type for its id. Types not yet
// committed are found too, under their negative ids.
CComPtr<CCustomizationKPIType> CCustomizationKPITypes::FindById(LONG id) {
  std::shared_ptr<const KPITypeMap> types = Current();
  for (const auto& entry : *types) {
    if (entry.second->Id() == id) return entry.second;
  }
  return CComPtr<CCustomizationKPIType>();
}

// Only the map key moves here; the name stored in the type is not touched. A null type skips the
// identity check and moves whatever oldName holds.
HRESULT CCustomizationKPITypes::MoveType(CCustomizationKPIType* type, const CBstr& oldName, const CBstr& newName) {
  SectionLock lock(sectionLock_);
  std::shared_ptr<const KPITypeMap> types = snapshot_;
  auto from = types->find(oldName);
  if (from == types->end() || (type && from->second.p != type)) return Global::FailWithCode(kKpiNotFound);
  auto to = types->find(newName);
  // The same object under newName is no duplicate: going from "Cost" to "COST" finds the type
  // itself, because the keys ignore letter case.
  if (to != types->end() && to->second.p != from->second.p) return Global::FailWithCode(kDuplicate);
  auto next = std::make_shared<KPITypeMap>(*types);
  CComPtr<CCustomizationKPIType> moved = from->second;
  // The old key must go first. With "Cost" still present, the assignment for "COST" would find
  // that entry and keep its old spelling.
  next->erase(oldName);
  (*next)[newName] = moved;
  snapshot_ = std::move(next);
  return S_OK;
}

HRESULT CCustomizationKPITypes::get_KPIType(BSTR Name, ICustomizationKPIType** pVal) {
  return KxMethod(this, "get_KPIType", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<CCustomizationKPIType> found = Find(Name);
    if (!found) return Global::FailWithCode(kKpiNotFound);
    *pVal = found.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationKPITypes::get_KPITypeByID(LONG ID, ICustomizationKPIType** pVal) {
  return KxMethod(this, "get_KPITypeByID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<CCustomizationKPIType> found = FindById(ID);
    if (!found) return Global::FailWithCode(kKpiNotFound);
    *pVal = found.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationKPITypes::get_KPITypes(IList** pVal) {
  return KxMethod(this, "get_KPITypes", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::shared_ptr<const KPITypeMap> types = Current();
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& entry : *types) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // The pointer is borrowed from the snapshot without AddRef, so the variant must not be
      // cleared: VariantClear would release a reference that the map owns.
      item.pdispVal = static_cast<ICustomizationKPIType*>(entry.second.p);
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationKPITypes::AddKPIType(BSTR Name, BSTR measureType, BSTR EntityType, ICustomizationKPIType** pVal) {
  return KxMethod(this, "AddKPIType", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const CBstr name(Name ? Name : u"");
    if (name.IsBlank()) return Global::FailWithCode(kKpiEmptyName);
    CComPtr<CCustomizationKPIType> type;
    {
      // The lookup and the swap share one lock, so two threads adding the same name cannot both
      // insert it.
      SectionLock lock(sectionLock_);
      std::shared_ptr<const KPITypeMap> types = snapshot_;
      auto it = types->find(name);
      if (it == types->end()) {
        KPITypeData data;
        // The atomic decrement gives -1 first, then -2, and no two threads get the same id. If
        // Create fails, the id is spent.
        data.id = --g_lastNewId;
        data.name = name;
        data.measurementType = measureType ? measureType : u"";
        data.entityType = EntityType ? EntityType : u"";
        data.isNew = true;
        HRESULT hr = CCustomizationKPIType::Create(Link(), ProjectKey(), data, type);
        if (FAILED(hr)) return hr;
        auto next = std::make_shared<KPITypeMap>(*types);
        (*next)[name] = type;
        snapshot_ = std::move(next);
        *pVal = type.Detach();
        return S_OK;
      }
      // The reference is taken out of the block so that the type is asked only after the section's
      // lock is left. A revived type keeps its own measurement and entity type; those arguments
      // serve new types only.
      type = it->second;
    }
    if (!type->IsDeleted()) return Global::FailWithCode(kDuplicate);
    HRESULT hr = type->SetDeleted(VARIANT_FALSE);
    if (FAILED(hr)) return hr;
    *pVal = type.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationKPITypes::RemoveKPIType(BSTR Name) {
  return KxMethod(this, "RemoveKPIType", [&]() -> HRESULT {
    CComPtr<CCustomizationKPIType> type = Find(Name);
    if (!type) return Global::FailWithCode(kKpiNotFound);
    VARIANT_BOOL referenced = VARIANT_FALSE;
    HRESULT hr = type->get_IsReferenced(&referenced);
    if (FAILED(hr)) return hr;
    if (referenced) return Global::FailWithCode(kIsReferenced);
    // SetDeleted is called directly below, so the refusal of template types has to happen here.
    VARIANT_BOOL isTemplate = VARIANT_FALSE;
    hr = type->get_IsTemplate(&isTemplate);
    if (FAILED(hr)) return hr;
    if (isTemplate) return Global::FailWithCode(kKpiIsTemplate);
    return type->SetDeleted(VARIANT_TRUE);
  });
}

// Re-keys by name alone: the null type tells MoveType not to check which object is held under
// oldName.
HRESULT CCustomizationKPITypes::UpdateInternalKPITypeMap(BSTR oldName, BSTR NewName) {
  return KxMethod(this, "UpdateInternalKPITypeMap", [&]() -> HRESULT {
    return MoveType(nullptr, CBstr(oldName ? oldName : u""), CBstr(NewName ? NewName : u""));
  });
}
