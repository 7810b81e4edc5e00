// The users section over the logged-in server link (user "alice", group mask "1": group 3 alone),
// its project's customization root a double whose user groups are KxAdmin (0), QATester (3),
// Viewer (5) and "Made today" (-12, made by AddGroup and not committed yet). The section is loaded
// with alice (mask "1"), bob (mask "0") and carol (mask "84": groups 0 and 5).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/project_data.h"
#include "customization/users_section.h"
#include "framework/list.h"
#include "kx/com/comptr.h"
#include "runtime/containers/plain_list_maker.h"
#include "section_root_doubles.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/logged_in_server_link.h"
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
    root_ = new sections_test::RootDouble();
    root_->com->groups = kxtest::MakeFake<sections_test::GroupsCom>();
    root_->com->groups->Add(0, u"KxAdmin");
    root_->com->groups->Add(3, u"QATester");
    root_->com->groups->Add(5, u"Viewer");
    root_->com->groups->Add(-12, u"Made today");
    NextRoot() = root_;
    seams_.Install(&Global::SetCustomizationMaker, &TakeNextRoot);
    ProjectDataRef data;
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
    ASSERT_EQ(data->GetCustomization(ServerLink(), &rootReference_), S_OK);
    CComObject<CCustomizationUsers>* made = nullptr;
    ASSERT_EQ(CComObject<CCustomizationUsers>::CreateInstance(&made), S_OK);
    users_ = made;
    ASSERT_EQ(users_->InitializeSection(ServerLink(), CBstr(serverLink_.ProjectKey().c_str())), S_OK);
    ASSERT_EQ(users_->ParseSectionText(kxtest::UsersSectionText(u"d-1", kUsers).c_str()), S_OK);
  }
  void TearDown() override {
    users_.Release();
    if (rootReference_) rootReference_->Release();
    rootReference_ = nullptr;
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

  CComPtr<CComObject<CCustomizationUsers>> users_;
  sections_test::RootDouble* root_ = nullptr;

 private:
  static sections_test::RootDouble*& NextRoot() {
    static sections_test::RootDouble* next = nullptr;
    return next;
  }
  static HRESULT TakeNextRoot(IProjectCustomization** root) {
    *root = NextRoot();
    NextRoot() = nullptr;
    return *root ? S_OK : E_FAIL;
  }

  IProjectCustomization* rootReference_ = nullptr;
  kxtest::SeamGuards seams_;
};

}  // namespace userstest
