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

#include "connection/server_link.h"
#include "customization_root.h"
#include "kx/com/comptr.h"
#include "support/customization_fake.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "support/marvalis/groups_double.h"
#include "support/marvalis/root_double.h"
#include "support/seam_guard.h"

namespace sections_test {

inline const CBstr kProjectKey(u"srv.corp.example@@Default@@Modules");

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
  CComPtr<kxtest::GroupsDouble> groups;
};

using RootDouble = kxtest::ProjectRootDouble<RootCom>;

// A fresh project map with kProjectKey entered and its root made (a RootDouble).
class ProjectWithRoot : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  RootCom& Root() { return *root_->com; }

  CRemApiLinkXPtr link_;
  RootDouble* root_ = nullptr;
  kxtest::SeamGuards seams_;  // the derived fixtures' seams too
  kxtest::ProjectWithRootDouble project_;
};

using kxtest::TakeErrorDescription;

}  // namespace sections_test
