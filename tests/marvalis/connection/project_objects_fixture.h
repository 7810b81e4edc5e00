// The session fixture with a project whose customization the real root loads from the test
// server: groups 0 (KxAdmin) to 4, the users bob (Developer and QATester), alice (Viewer) and root
// (KxAdmin), a few actions and the BUG table's field permissions. The connect reply gives the
// session the group mask of the user who opens the project.
#pragma once

#include <string>

#include "kx/codepage.h"
#include "kx_connection_session_fixture.h"
#include "runtime/containers/plain_list_maker.h"
#include "framework/list.h"

namespace kxtest {

// The customization record of the fixture's project.
std::u16string ProjectCustomizationText();

class ProjectObjectsTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    Answer("GetProjectCustomizationData", TextAnswer(KxToUtf8(ProjectCustomizationText())));
    // The fields section asks for the values it shows by code; the project has none.
    Answer("GetByCodeValue", TextAnswer(""));
  }

  // The user's group mask as the customization's users section has it.
  static std::string MaskOf(const std::string& user) {
    if (user == "bob") return "3";
    if (user == "alice") return "08";
    if (user == "root") return "8";
    return "0";
  }

  // Logged in as the user, with the login parameters (name, value), and connected to DOM.PROJ
  // with the user's group mask and the further connect items.
  void OpenAs(const std::string& user, const std::vector<std::pair<std::string, std::string>>& parameters = {},
              FieldItems connectItems = {}) {
    Init();
    if (HasFatalFailure()) return;
    std::string params;
    for (const auto& [name, value] : parameters) params += WriteFieldRecord({{"PARAM_NAME", name}, {"PARAM_VALUE", value}});
    ScriptLogin(user, {{"KxParams", params}});
    ASSERT_EQ(Connection()->Login(Bstr(KxFromUtf8(user)), Bstr(u"pw")), S_OK) << KxToUtf8(ErrorText());
    connectItems.push_back({"User", WriteFieldRecord({{"Group", MaskOf(user)}})});
    ScriptConnect("DOM", "PROJ", connectItems);
    ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
  }

  IKxConnection12* Objects() const {
    CComPtr<IKxConnection12> objects;
    EXPECT_EQ(Connection()->QueryInterface(KxIidOf<IKxConnection12>(), reinterpret_cast<void**>(&objects)), S_OK);
    return objects.get();  // the fixture's connection keeps the object alive
  }
};

}  // namespace kxtest
