// CCustomizationModules (coclass CustomizationModules): the customization's modules section, the
// project's modules by id, filled from the section text "Modules" and committed as the item
// "Modules". A member given an id that no module has answers S_FALSE, changes nothing and leaves
// its out-value empty.
//
// Threads: the modules are one snapshot (snapshot_section.h); a failed parse leaves the modules
// and the digest as they were. A module itself is safe to use from several threads.
#pragma once

#include <map>
#include <memory>

#include "customization/snapshot_section.h"
#include "customization/module_item.h"
#include "customization_modules.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CCustomizationModules : public IDispatchImpl<ICustomizationModules3>,
                              public KxSupportErrorInfoOf<CCustomizationModules>,
                              public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CCustomizationModules>,
                              public CSnapshotSection<std::map<LONG, CComPtr<CModule>>> {
  KX_COCLASS(CCustomizationModules, CustomizationModules)

  typedef std::map<LONG, CComPtr<CModule>> ModuleMap;

  CCustomizationModules();

  // The rest of the section contract (the record item is "Modules").
  using CSnapshotSection::LoadSection;
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;

  // A VT_BSTR section text is parsed; VT_EMPTY asks the server for the section alone
  // ("GetProjectCustomizationData" with {Modules: ""}) and parses the answer's "Modules" item
  // when it has one; any other type is E_INVALIDARG. A server failure is returned.
  [[nodiscard]] HRESULT LoadSection(const VARIANT& section);

  // Reads a section text: DIGEST becomes the digest; a DATA without records keeps the modules;
  // otherwise its column record gives each column's 1-based position and every further record is
  // one module, the first of two with one MD_ID kept. E_INVALIDARG for a text without a record;
  // the reader's error for a malformed one. A failure leaves modules and digest as they were.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;
  // The changes text: one record per updated module in id order, empty when none. E_POINTER for
  // a null out-parameter.
  [[nodiscard]] HRESULT GetChangesText(BSTR* text);
  bool IsAnyModuleUpdated();

  HRESULT get_Name(LONG ModuleID, BSTR* pVal) override;
  // Name, GUID, Description: a text equal to the current one without regard to case and to the
  // blanks around it changes nothing; another is stored as given and marks the module updated.
  HRESULT put_Name(LONG ModuleID, BSTR newVal) override;
  HRESULT get_GUID(LONG ModuleID, BSTR* pVal) override;
  HRESULT put_GUID(LONG ModuleID, BSTR newVal) override;
  HRESULT get_Description(LONG ModuleID, BSTR* pVal) override;
  HRESULT put_Description(LONG ModuleID, BSTR newVal) override;
  // Groups 0 to 31 of the visible mask as the bits of a number.
  HRESULT get_Visible(LONG ModuleID, LONG* pVal) override;
  HRESULT put_Visible(LONG ModuleID, LONG newVal) override;
  // Group: a group id, a group name (through the customization's user groups) or a group object.
  // 5100 "Failed to find user group." for a group that cannot be resolved; the user groups'
  // own error when they cannot be asked. A group not yet committed (negative id) reads as not
  // visible and its put fails with 1002 (group_resolution.h).
  HRESULT get_IsVisibleForGroup(LONG ModuleID, VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_IsVisibleForGroup(LONG ModuleID, VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_VisibleForGroups(LONG ModuleID, IList** pVal) override;
  HRESULT get_Modules(IList** pVal) override;
  HRESULT get_Module(LONG ModuleID, IModule** pVal) override;

 private:
  // Through the project key as last bound, read under the section's lock: a new link may be
  // bound on another thread while a reader resolves a group.
  HRESULT CustomizationOfProject(CComPtr<ICustomization>& customization);
  HRESULT ParseInto(const WCHAR* text);
  CComPtr<CModule> Find(LONG id);
  // Through the shared group resolution: a write refuses a group not yet committed (negative id).
  HRESULT ResolveGroup(const VARIANT& group, bool forWrite, LONG& id);
  // A text property of one module: S_FALSE with a null text for an unknown id.
  HRESULT GetText(const char* method, LONG id, BSTR* value, HRESULT (CModule::*get)(BSTR*));
  HRESULT PutText(const char* method, LONG id, BSTR value, HRESULT (CModule::*get)(BSTR*),
                  HRESULT (CModule::*put)(BSTR));
};
