// A project whose customization root is a double, for the section objects that reach their root
// again by project key: the fixture enters a project key in a fresh project map and installs a
// root maker, so that CProjectData::GetCustomizationByKey finds the double. The double's
// customization answers the user groups and the fields the way a test sets them: the missing
// section's error (as the root does before the section has read a text), or a groups double that knows
// groups by id and by name (case-insensitive). It serves the tests of what a real root cannot be
// made to show: the groups or fields section missing, groups that answer with no group. A test
// that needs a loaded root uses the real one (support/marvalis/real_customization.h).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "connection/customization_maker.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "customization_root.h"
#include "customization_sections.h"
#include "customization_sections_doubles.h"
#include "kx/com/comptr.h"
#include "support/counted.h"
#include "support/customization_fake.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "support/seam_guard.h"

namespace sections_test {

inline const CBstr kProjectKey(u"srv.corp.example@@Default@@Modules");

class GroupCom : public kxtest::FakeRoot,
                 public KxNotImplemented<ICustomizationUsersGroup, IDispatchImpl<ICustomizationUsersGroup>> {
 public:
  BEGIN_COM_MAP(GroupCom)
    COM_INTERFACE_ENTRY(ICustomizationUsersGroup)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationUsersGroup)
  END_COM_MAP()
  HRESULT get_ID(LONG* id) override;
  HRESULT get_Name(BSTR* out) override;
  LONG id = 0;
  std::u16string name;
};

class GroupsCom : public kxtest::FakeRoot,
                  public KxNotImplemented<ICustomizationUsersGroups, IDispatchImpl<ICustomizationUsersGroups>> {
 public:
  BEGIN_COM_MAP(GroupsCom)
    COM_INTERFACE_ENTRY(ICustomizationUsersGroups)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationUsersGroups)
  END_COM_MAP()
  // By VT_I4 id or VT_BSTR name; 1480 for none, as the groups section does.
  HRESULT get_Group(VARIANT key, ICustomizationUsersGroup** group) override;
  void Add(LONG id, const std::u16string& name);
  std::map<LONG, CComPtr<GroupCom>> groups;
  // 0: found groups are handed out; else get_Group succeeds with no group.
  bool answerNull = false;
};

class RootCom : public kxtest::FakeRoot, public kxtest::CustomizationFake {
 public:
  BEGIN_COM_MAP(RootCom)
    COM_INTERFACE_ENTRY(ICustomization7)
    COM_INTERFACE_ENTRY(ICustomization)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomization7)
  END_COM_MAP()
  // The groups double when set, else 5200 "Users groups are not initialized.".
  HRESULT get_UsersGroups(ICustomizationUsersGroups** groups) override;
  // Always 5200 "Customization fields are not initialized.".
  HRESULT get_Fields(ICustomizationFields** fields) override;
  CComPtr<GroupsCom> groups;
};

class RootDouble : public kxtest::Counted<IProjectCustomization> {
 public:
  HRESULT Initialize(const CRemApiLinkXPtr&) override { return S_OK; }
  HRESULT LoadFirst() override { return S_OK; }
  void SetServerLink(const CRemApiLinkXPtr&) override {}
  HRESULT GetDispatch(IDispatch** customization) override;
  // One customization object for every connection: the double answers no user of its own.
  HRESULT GetDispatchForLink(const CRemApiLinkXPtr&, IDispatch** customization) override { return GetDispatch(customization); }
  HRESULT GetPermissions(IDispatch**) override { return E_NOTIMPL; }
  void CloseProject() override {}
  CComPtr<RootCom> com = kxtest::MakeFake<RootCom>();
};

// A fresh project map with kProjectKey entered and its root made (a RootDouble).
class ProjectWithRoot : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  RootCom& Root() { return *root_->com; }

  CRemApiLinkXPtr link_;
  ProjectDataRef project_;
  IProjectCustomization* rootReference_ = nullptr;
  RootDouble* root_ = nullptr;
  kxtest::SeamGuards seams_;  // the derived fixtures' seams too
};

using kxtest::TakeErrorDescription;

}  // namespace sections_test
