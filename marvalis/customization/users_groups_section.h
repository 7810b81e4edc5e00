// CCustomizationUsersGroups (coclass CustomizationUsersGroups): the customization's user-groups
// section, the project's groups by id, filled from the section text "Groups" and committed as the
// item "Groups". Deleting a group only marks it; it stays, keeps its id and still counts toward the
// limit until the next load, so the ids of new groups (minus the number of groups) never repeat.
//
// Threads: the groups are one snapshot (snapshot_section.h); a failed parse leaves the groups and
// the digest as they were. AddGroup makes the next map under the section's lock, so two of them on
// two threads never lose one another's group.
#pragma once

#include <map>
#include <memory>

#include "customization/snapshot_section.h"
#include "customization/users_group.h"
#include "customization_sections.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CCustomizationUsersGroups : public IDispatchImpl<ICustomizationUsersGroups3>,
                                  public KxSupportErrorInfoOf<CCustomizationUsersGroups>,
                                  public CComObjectRootEx<CComMultiThreadModel>,
                                  public CComCoClass<CCustomizationUsersGroups>,
                                  public CSnapshotSection<std::map<LONG, CComPtr<CCustomizationUsersGroup>>> {
  KX_COCLASS(CCustomizationUsersGroups, CustomizationUsersGroups)

  typedef std::map<LONG, CComPtr<CCustomizationUsersGroup>> GroupMap;

  // The most groups a project holds: system, user-defined and deleted ones alike.
  static constexpr size_t kMaxGroups = 511;

  CCustomizationUsersGroups();

  // The rest of the section contract (the record item is "Groups").
  using CSnapshotSection::LoadSection;
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;

  // A VT_BSTR section text is parsed; VT_EMPTY asks the server for the section alone
  // ("GetProjectCustomizationData" with {Groups: ""}) and parses the answer's "Groups" item, or
  // empties the section when the answer has none; any other type is E_INVALIDARG.
  [[nodiscard]] HRESULT LoadSection(const VARIANT& section);
  // Reads a section text: DIGEST becomes the digest and every row of DATA one group (a later row
  // of one id replaces the earlier). 5000 "Unexpected empty parameter." for a text without a
  // record; the reader's error for a malformed one. A failure leaves groups and digest as they were.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;
  // One record per updated group in id order; a null text when none.
  [[nodiscard]] HRESULT GetChangesText(BSTR* text);
  bool IsAnyGroupUpdated();
  // The group of an id, counted; 1480 "The specified user group does not exist." when none.
  [[nodiscard]] HRESULT FindGroupById(LONG id, CComPtr<CCustomizationUsersGroup>& group);

  // AddGroup and AddGroupAsGroup: 1002 at the limit (before the name is looked at), 5100 for an
  // empty name or "[CurrentUser]", 1482 for a name a group has (deleted ones too) or a source
  // name none has. The new group's id is -(number of groups).
  HRESULT AddGroup(BSTR Name, ICustomizationUsersGroup** pVal) override;
  // Key: a group name (any letter case) or a group id (VT_I2, VT_I4); deleted groups are found
  // too. 1480 when none.
  HRESULT get_Group(VARIANT key, ICustomizationUsersGroup** group) override;
  // Marks the group deleted (the group's Deleted = TRUE); 1480 when none has the name.
  HRESULT RemoveGroup(BSTR Name) override;
  HRESULT get_Groups(IList** groups) override;
  HRESULT IsNameValid(BSTR Name, LONG ID, VARIANT_BOOL* pVal) override;
  HRESULT AddGroupAsGroup(BSTR Name, BSTR SourceName, ICustomizationUsersGroup** pVal) override;

 private:
  CComPtr<CCustomizationUsersGroup> FindByName(const WCHAR* name);
  HRESULT ParseInto(const WCHAR* text);
  HRESULT MakeGroup(BSTR name, const WCHAR* sourceName, ICustomizationUsersGroup** made);
};
