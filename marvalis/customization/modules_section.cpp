/*
 * Keeps the modules as a map by id that is replaced as a whole and not edited in place. A load
 * parses the section text into a new map and publishes it together with the digest; readers take
 * the current map and work on it without caring about a later load. The properties look up the
 * module by id and pass the call on to it, so edits live in the modules themselves. GetChangesText
 * then collects the records of those marked updated.
 */
#include "customization/modules_section.h"

#include "customization/group_resolution.h"
#include "customization/project_customization.h"
#include "customization/section_text.h"
#include "customization_sections.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "runtime/permissions/group_list.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/strings/string_helpers.h"

// The returned pointer holds its own reference, so the module stays usable after a load has
// replaced the map. Changes made to it from then on no longer reach GetChangesText, which walks
// the current map.
CComPtr<CModule> CCustomizationModules::Find(LONG id) {
  std::shared_ptr<const ModuleMap> modules = Current();
  auto it = modules->find(id);
  return it == modules->end() ? CComPtr<CModule>() : it->second;
}

HRESULT CCustomizationModules::CustomizationOfProject(CComPtr<ICustomization>& customization) {
  return Global::CustomizationOfProject(ProjectKeyCopy(), customization);
}

CCustomizationModules::CCustomizationModules() : CSnapshotSection(u"Modules") {}

HRESULT CCustomizationModules::LoadSection(const VARIANT& section) {
  // A null BSTR is parsed as an empty text. The type must match exactly, so a VT_BSTR passed by
  // reference ends in E_INVALIDARG below.
  if (section.vt == VT_BSTR) return ParseSectionText(section.bstrVal ? section.bstrVal : u"");
  if (section.vt != VT_EMPTY) return E_INVALIDARG;
  return SectionOperation([&]() -> HRESULT {
    CBstr text;
    if (FetchSectionText(u"", text) == S_FALSE) return S_OK;
    // ParseSectionText opens a SectionOperation of its own inside this one, so that helper has to
    // stay nestable.
    return ParseSectionText(text.GetString());
  });
}

HRESULT CCustomizationModules::ParseSectionText(const WCHAR* text) {
  return SectionOperation([&]() -> HRESULT { return ParseInto(text); });
}

HRESULT CCustomizationModules::ParseInto(const WCHAR* text) {
  CSectionText read;
  HRESULT hr = Global::ReadSectionText(CBstr(text ? text : u""), read);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return E_INVALIDARG;  // no record at all
  // A text without a column record updates the digest only and keeps the modules. One with columns
  // but no rows goes on and publishes an empty map.
  if (!read.hasColumns) {
    SetDigest(read.digest);
    return S_OK;
  }
  // Built apart from the current map, so a row that fails returns with the old modules and digest
  // still in place.
  auto modules = std::make_shared<ModuleMap>();
  for (const CSectionRecord& row : read.rows) {
    CComPtr<CModule> module;
    hr = CModule::CreateFromRow(read, row, module);
    if (FAILED(hr)) return hr;
    modules->emplace(module->Id(), module);  // a repeated id keeps the first module
  }
  // Map and digest change together, as the last step. The new modules start as not updated, so
  // edits still pending in the old ones drop out of the changes text.
  Publish(std::move(modules), read.digest);
  return S_OK;
}

HRESULT CCustomizationModules::GetChangesText(CBstr& changes) {
  return SectionOperation([&]() -> HRESULT {
    std::shared_ptr<const ModuleMap> modules = Current();
    CChangesTextWriter writer;
    // The map's order puts the records in ascending id order. No flag is cleared here, so a second
    // call gives the same records again until the flags are reset or a load replaces the modules.
    for (const auto& entry : *modules) {
      if (entry.second->IsUpdated()) entry.second->AddChangesRecord(writer);
    }
    changes = writer.Text();
    return S_OK;
  });
}

// The caller frees the text. With no updated module it is an empty BSTR and not null, so a null
// result always comes with a failure code.
HRESULT CCustomizationModules::GetChangesText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  CBstr changes;
  const HRESULT hr = GetChangesText(changes);
  if (FAILED(hr)) return hr;
  *text = SysAllocStringLen(changes.GetString(), static_cast<UINT>(changes.GetLength()));
  return *text ? S_OK : E_OUTOFMEMORY;
}

bool CCustomizationModules::IsAnyModuleUpdated() {
  std::shared_ptr<const ModuleMap> modules = Current();
  for (const auto& entry : *modules) {
    if (entry.second->IsUpdated()) return true;
  }
  return false;
}

HRESULT CCustomizationModules::IsSectionChanged(bool& changed) {
  changed = IsAnyModuleUpdated();
  return S_OK;
}

HRESULT CCustomizationModules::ResolveGroup(const VARIANT& group, bool forWrite, LONG& id) {
  CComPtr<ICustomization> customization;
  // Failing to get the customization is not an error yet: the resolution goes on with a null one
  // and decides the result. get_VisibleForGroups, by contrast, returns that failure.
  if (FAILED(CustomizationOfProject(customization))) customization = nullptr;
  return forWrite ? Global::ResolveGroupForMaskWrite(group, customization, id)
                  : Global::ResolveGroupId(group, customization, id);
}

HRESULT CCustomizationModules::GetText(const char* method, LONG id, BSTR* value, HRESULT (CModule::*get)(BSTR*)) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = nullptr;
    CComPtr<CModule> module = Find(id);
    return module ? (module->*get)(value) : S_FALSE;
  });
}

HRESULT CCustomizationModules::get_Name(LONG ModuleID, BSTR* pVal) {
  return GetText("get_Name", ModuleID, pVal, &CModule::get_Name);
}

// Reads the current text through get and calls put only for a real difference. With "Defects"
// stored, " defects " is trimmed, compares equal and leaves the module not updated, so a change of
// case alone is not stored here.
HRESULT CCustomizationModules::PutText(const char* method, LONG id, BSTR value, HRESULT (CModule::*get)(BSTR*),
                                       HRESULT (CModule::*put)(BSTR)) {
  return KxMethod(this, method, [&]() -> HRESULT {
    CComPtr<CModule> module = Find(id);
    if (!module) return S_FALSE;
    BSTR current = nullptr;
    HRESULT hr = (module->*get)(&current);
    if (FAILED(hr)) return hr;
    // No SysFreeString follows, so freeing the text that get returned rests on this CBstr.
    const CBstr currentText(current, false);
    CBstr given(value ? value : u"");
    given.Trim();
    if (given.CompareNoCase(currentText.GetString()) == 0) return S_OK;
    // Passes the caller's own value and not the trimmed copy, so " Bugs " is stored with its
    // blanks.
    return (module->*put)(value);
  });
}

HRESULT CCustomizationModules::put_Name(LONG ModuleID, BSTR newVal) {
  return PutText("put_Name", ModuleID, newVal, &CModule::get_Name, &CModule::put_Name);
}

HRESULT CCustomizationModules::get_GUID(LONG ModuleID, BSTR* pVal) {
  return GetText("get_GUID", ModuleID, pVal, &CModule::get_GUID);
}

HRESULT CCustomizationModules::put_GUID(LONG ModuleID, BSTR newVal) {
  return PutText("put_GUID", ModuleID, newVal, &CModule::get_GUID, &CModule::put_GUID);
}

HRESULT CCustomizationModules::get_Description(LONG ModuleID, BSTR* pVal) {
  return GetText("get_Description", ModuleID, pVal, &CModule::get_Description);
}

HRESULT CCustomizationModules::put_Description(LONG ModuleID, BSTR newVal) {
  return PutText("put_Description", ModuleID, newVal, &CModule::get_Description, &CModule::put_Description);
}

HRESULT CCustomizationModules::get_Visible(LONG ModuleID, LONG* pVal) {
  return KxMethod(this, "get_Visible", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    CComPtr<CModule> module = Find(ModuleID);
    if (!module) return S_FALSE;
    BSTR mask = nullptr;
    HRESULT hr = module->get_Visible(&mask);
    if (FAILED(hr)) return hr;
    const CBstr maskText(mask, false);
    *pVal = Global::HexMaskToLong(maskText.GetString());
    return S_OK;
  });
}

HRESULT CCustomizationModules::put_Visible(LONG ModuleID, LONG newVal) {
  return KxMethod(this, "put_Visible", [&]() -> HRESULT {
    CComPtr<CModule> module = Find(ModuleID);
    // Uses the numeric put because the module's own put_Visible takes a mask text and would
    // replace the whole mask.
    return module ? module->put_NumericVisible(newVal) : S_FALSE;
  });
}

HRESULT CCustomizationModules::get_IsVisibleForGroup(LONG ModuleID, VARIANT Group, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsVisibleForGroup", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    // The module is looked up before the group, so an unknown id answers S_FALSE even when the
    // group could not be resolved either.
    CComPtr<CModule> module = Find(ModuleID);
    if (!module) return S_FALSE;
    LONG group = -1;
    HRESULT hr = ResolveGroup(Group, false, group);
    if (FAILED(hr)) return hr;
    BSTR mask = nullptr;
    hr = module->get_Visible(&mask);
    if (FAILED(hr)) return hr;
    const CBstr maskText(mask, false);
    *pVal = Global::IsGroupInMask(maskText.GetString(), group) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationModules::put_IsVisibleForGroup(LONG ModuleID, VARIANT Group, VARIANT_BOOL newVal) {
  return KxMethod(this, "put_IsVisibleForGroup", [&]() -> HRESULT {
    CComPtr<CModule> module = Find(ModuleID);
    if (!module) return S_FALSE;
    LONG group = -1;
    // Resolved for writing, so a group not yet committed is refused here, before the module is
    // touched.
    const HRESULT hr = ResolveGroup(Group, true, group);
    if (FAILED(hr)) return hr;
    return module->put_VisibleForGroup(group, newVal);
  });
}

HRESULT CCustomizationModules::get_VisibleForGroups(LONG ModuleID, IList** pVal) {
  return KxMethod(this, "get_VisibleForGroups", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<CModule> module = Find(ModuleID);
    if (!module) return S_FALSE;
    BSTR mask = nullptr;
    HRESULT hr = module->get_Visible(&mask);
    if (FAILED(hr)) return hr;
    const CBstr maskText(mask, false);
    CComPtr<ICustomization> customization;
    // The mask was copied out above, so the module's lock is not held while the customization is
    // fetched and the list is built.
    hr = CustomizationOfProject(customization);
    if (FAILED(hr)) return hr;
    return Global::MaskToGroupList(maskText.GetString(), customization, pVal);
  });
}

HRESULT CCustomizationModules::get_Modules(IList** pVal) {
  return KxMethod(this, "get_Modules", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::shared_ptr<const ModuleMap> modules = Current();
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    // The list holds the ids in ascending order as VT_I4 numbers, not module objects; get_Module
    // gives the object for an id. If an Add fails, the partial list is released and the caller's
    // pointer stays null.
    for (const auto& entry : *modules) {
      VARIANT id;
      VariantInit(&id);
      id.vt = VT_I4;
      id.lVal = entry.first;
      hr = list->Add(id);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationModules::get_Module(LONG ModuleID, IModule** pVal) {
  return KxMethod(this, "get_Module", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // The client gets the live module and not a copy, with the reference Find took. What it puts
    // there is seen by this section at once and skips the comparison in PutText.
    CComPtr<CModule> module = Find(ModuleID);
    if (!module) return S_FALSE;
    *pVal = module.Detach();
    return S_OK;
  });
}
