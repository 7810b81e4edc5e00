// The users section over the logged-in server link (user "alice", group mask "1": group 3 alone),
// its project's customization root the real one, loaded with the user groups KxAdmin (0),
// QATester (3), Viewer (5) and nine more (20 to 28), so that "Made today", made by AddGroup and not
// committed yet, takes -12. The section is loaded with alice (mask "1"), bob (mask "0") and carol
// (mask "84": groups 0 and 5).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/project_data.h"
#include "customization/users_section.h"
#include "customization_root.h"
#include "customization_sections.h"
#include "framework/list.h"
#include "kx/com/comptr.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/logged_in_server_link.h"
#include "support/marvalis/groups_actions_text.h"
#include "support/marvalis/real_customization.h"
#include "support/marvalis/users_text.h"
#include "support/seam_guard.h"

namespace userstest {

using kxtest::TakeErrorDescription;

inline const std::vector<kxtest::UserRow> kUsers = {
    {.name = u"alice", .group = u"1", .email = u"alice@example.test"},
    {.name = u"bob", .group = u"0", .email = u"bob@example.test", .domainAuth = u"corp\\bob"},
    {.name = u"carol", .group = u"84", .active = u"n", .expiration = u"2027-01-31"},
};

class UsersTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    LoggedInServerLinkTest::SetUp();
    if (HasFatalFailure()) return;
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    std::vector<kxtest::GroupRow> groups = {{u"0", u"KxAdmin", u"", u"Y", u"N"},
                                            {u"3", u"QATester", u"", u"N", u"N"},
                                            {u"5", u"Viewer", u"", u"N", u"N"}};
    for (const char16_t* id : {u"20", u"21", u"22", u"23", u"24", u"25", u"26", u"27", u"28"}) {
      groups.push_back({id, std::u16string(u"Group ") + id, u"", u"N", u"N"});
    }
    kxtest::LoadRealCustomization(Server(), ServerLink(), {{u"Groups", kxtest::GroupsSectionText(u"g-1", groups)}}, seams_,
                                  customization_);
    if (HasFatalFailure()) return;
    ASSERT_EQ(customization_->get_UsersGroups(&groups_), S_OK);
    CComPtr<ICustomizationUsersGroup> madeToday;
    ASSERT_EQ(groups_->AddGroup(kxtest::Bstr(u"Made today"), &madeToday), S_OK);
    Server().ClearCalls();  // the tests look at the calls of their own, not at the root's load
    CComObject<CCustomizationUsers>* made = nullptr;
    ASSERT_EQ(CComObject<CCustomizationUsers>::CreateInstance(&made), S_OK);
    users_ = made;
    ASSERT_EQ(users_->InitializeSection(ServerLink(), CBstr(serverLink_.ProjectKey().c_str())), S_OK);
    ASSERT_EQ(users_->ParseSectionText(kxtest::UsersSectionText(u"d-1", kUsers).c_str()), S_OK);
  }
  void TearDown() override {
    users_.Release();
    groups_.Release();
    customization_.Release();
    LoggedInServerLinkTest::TearDown();
  }

  CComPtr<ICustomizationUser2> User(const char16_t* name) {
    CComPtr<ICustomizationUser> user;
    EXPECT_EQ(users_->get_User(kxtest::Bstr(name), &user), S_OK) << kxtest::Utf8(kxtest::Bstr(name));
    CComPtr<ICustomizationUser2> latest;
    if (user) { EXPECT_EQ(user.QueryInterface(&latest), S_OK); }
    return latest;
  }
  static std::u16string Text(HRESULT (ICustomizationUser::*get)(BSTR*), ICustomizationUser* user) {
    kxtest::OutBstr text;
    EXPECT_EQ((user->*get)(&text), S_OK);
    return text.Text();
  }
  static VARIANT_BOOL Flag(HRESULT (ICustomizationUser::*get)(VARIANT_BOOL*), ICustomizationUser* user) {
    VARIANT_BOOL flag = 2;
    EXPECT_EQ((user->*get)(&flag), S_OK);
    return flag;
  }
  // The changes text; a null text reads as "<null>".
  std::u16string Changes() {
    BSTR text = nullptr;
    EXPECT_EQ(users_->GetChangesText(&text), S_OK);
    return kxtest::TakeText(text, u"<null>");
  }

  // The root's group of that id, as an object argument.
  _variant_t GroupObject(LONG id) {
    CComPtr<ICustomizationUsersGroup> group;
    EXPECT_EQ(groups_->get_Group(_variant_t(id), &group), S_OK) << id;
    return _variant_t(static_cast<IDispatch*>(group.p));
  }

  CComPtr<CCustomizationUsers> users_;

 private:
  kxtest::SeamGuards seams_;
  CComPtr<ICustomization3> customization_;
  CComPtr<ICustomizationUsersGroups> groups_;
};

}  // namespace userstest
