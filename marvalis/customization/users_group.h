// CCustomizationUsersGroup (coclass CustomizationUsersGroup): one user group of the project
// customization. Its id is the group's bit number in every group mask; a group made on this client
// and not yet committed has a negative id. Made by the user-groups section, from a row of its
// section text or by AddGroup.
//
// Threads: every member takes the object's lock for the group's own data and leaves it before it
// asks the rest of the customization (the users, the actions, the groups' name check), so a group
// handed to a client may be used from several threads and never holds its lock across a call that
// could come back to it.
#pragma once

#include "customization/customization_base.h"
#include "customization_sections.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CChangesTextWriter;

class CCustomizationUsersGroup : public IDispatchImpl<ICustomizationUsersGroup3>,
                                 public KxSupportErrorInfoOf<CCustomizationUsersGroup>,
                                 public CComObjectRootEx<CComMultiThreadModel>,
                                 public CComCoClass<CCustomizationUsersGroup>,
                                 public CCustomizationBase {
  KX_COCLASS(CCustomizationUsersGroup, CustomizationUsersGroup)

  // The administrators' group: adding and removing its members needs the administrators' bit
  // (group 0) in the logged-in user's own mask.
  static constexpr const WCHAR* kAdministratorsGroup = u"KxAdmin";

  // What a group is made of.
  struct Definition {
    CBstr name;
    LONG id = 0;
    bool system = false;
    bool isTemplate = false;
    CBstr hideFilter;
    CBstr sourceGroupName;
    bool updated = false;
  };

  // A new group with one reference for the caller, bound to the link and the project key.
  [[nodiscard]] static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                      const Definition& definition, CComPtr<CCustomizationUsersGroup>& group);

  LONG Id();
  CBstr Name();
  bool IsUpdated();
  // The group's record of the groups changes text: GR_GROUP_NAME, GR_PREDEF_FILTER (the whole
  // filter record), GR_IS_SYSTEM, GR_GROUP_ID, Deleted and SourceGroupName.
  void AddChangesRecord(CChangesTextWriter& changes);

  HRESULT get_ID(LONG* id) override;
  HRESULT get_Name(BSTR* pVal) override;
  // 1481 for a system group; 5100 for an empty name or a name another group has (any letter
  // case); the groups section's error when it cannot be asked. Marks the group updated.
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Is_System(VARIANT_BOOL* pVal) override;
  // User: a user name (VT_BSTR, looked up in the project's users) or a user object; E_INVALIDARG
  // for anything else. AddUser of a deleted group is 6002; either member on "KxAdmin" needs the
  // administrators' bit in the logged-in user's mask (else 1300). The user's own AddToGroup or
  // RemoveFromGroup decides; on its success the group is marked updated.
  HRESULT AddUser(VARIANT User) override;
  HRESULT RemoveUser(VARIANT User) override;
  // The project's users (in the users' order) that are members of this group.
  HRESULT UsersList(IList** pVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override;
  // A system group cannot be deleted (5210). TRUE on a user-defined group takes every member out
  // of the group; TRUE and FALSE both take the group out of every action that permits it. The
  // first failure ends the call with the flag as it was; then the flag is stored and the group
  // marked updated.
  HRESULT put_Deleted(VARIANT_BOOL newVal) override;
  HRESULT get_IsSystem(VARIANT_BOOL* pVal) override;
  // The filter of one type from the stored filter record (empty when absent); "*" gives the whole
  // record text; null when the record holds no record at all.
  HRESULT get_HideFilter(BSTR FilterType, BSTR* pVal) override;
  // Stores the filter of one type ("[Filter]", any letter case, stores an empty filter) and marks
  // the group updated. 5100 for an empty type or "*", which name no single filter.
  HRESULT put_HideFilter(BSTR FilterType, BSTR newVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_SourceGroupName(BSTR* pVal) override;
  HRESULT put_SourceGroupName(BSTR newVal) override;

 private:
  HRESULT CustomizationOfGroup(CComPtr<ICustomization>& customization);
  HRESULT ChangeMembership(VARIANT user, bool add);
  HRESULT RemoveFromActions(ICustomization* customization, const CBstr& name);
  HRESULT RemoveMembers(const CBstr& name);
  HRESULT GetFlag(const char* method, const bool& flag, VARIANT_BOOL* out);
  HRESULT GetText(const char* method, const CBstr& text, BSTR* out);

  Definition data_;
  bool deleted_ = false;
};
