// A user group and the user groups of a customization root double: the groups a test adds, found
// by id or by name in any letter case as the users groups section finds them, an unknown one
// answered with the section's "does not exist" error. Scripted answers for what the section
// cannot be made to show: a look-up that succeeds with no group, a failing list of all groups.
//
//   CComPtr<kxtest::GroupsDouble> groups = kxtest::MakeFake<kxtest::GroupsDouble>();
//   groups->Add(2, u"QATester");
#pragma once

#include <map>
#include <string>
#include <vector>

#include "customization_sections.h"
#include "customization_sections_doubles.h"
#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/fake_object.h"

namespace kxtest {

class GroupDouble : public FakeRoot,
                    public KxNotImplemented<ICustomizationUsersGroup, IDispatchImpl<ICustomizationUsersGroup>> {
 public:
  BEGIN_COM_MAP(GroupDouble)
    COM_INTERFACE_ENTRY(ICustomizationUsersGroup)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationUsersGroup)
  END_COM_MAP()
  HRESULT get_ID(LONG* id) override;
  HRESULT get_Name(BSTR* name) override;

  LONG id = 0;
  std::u16string name;
};

// A group of its own, in no groups double.
CComPtr<GroupDouble> MakeGroupDouble(LONG id, const std::u16string& name = u"");

class GroupsDouble : public FakeRoot,
                     public KxNotImplemented<ICustomizationUsersGroups, IDispatchImpl<ICustomizationUsersGroups>> {
 public:
  BEGIN_COM_MAP(GroupsDouble)
    COM_INTERFACE_ENTRY(ICustomizationUsersGroups)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationUsersGroups)
  END_COM_MAP()
  // By a VT_I4 id (kept in idsAsked) or a VT_BSTR name without case; none: error 1480.
  HRESULT get_Group(VARIANT key, ICustomizationUsersGroup** group) override;
  // A new list of the groups in id order, or groupsResult when that is a failure.
  HRESULT get_Groups(IList** groups) override;

  void Add(LONG id, const std::u16string& name);

  std::map<LONG, CComPtr<GroupDouble>> groups;
  bool answerNull = false;  // get_Group succeeds with no group
  HRESULT groupsResult = S_OK;
  std::vector<LONG> idsAsked;
};

}  // namespace kxtest
