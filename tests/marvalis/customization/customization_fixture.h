// The customization root's tests: a root made by the installed maker's function and initialised
// over the shared logged-in server link, the thread's error description, and a connection double
// whose action-permission service answers a scripted permission type.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "KxTestLib.h"
#include "connection/link_connection.h"
#include "connection/login_info.h"
#include "connection/remapi_context.h"
#include "connection_seams.h"
#include "connection_seams_doubles.h"
#include "customization/customization.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "support/link_answers.h"
#include "support/logged_in_server_link.h"

namespace custtest {

using kxtest::TakeErrorDescription;

// The action-permission service: every question answers `type`; the questions are kept.
class ActionPermissionDouble : public kxtest::FakeRoot,
                               public KxNotImplemented<IActionPermission2, IDispatchImpl<IActionPermission2>> {
 public:
  BEGIN_COM_MAP(ActionPermissionDouble)
    COM_INTERFACE_ENTRY(IActionPermission2)
    COM_INTERFACE_ENTRY(IActionPermission)
    COM_INTERFACE_ENTRY2(IDispatch, IActionPermission2)
  END_COM_MAP()
  HRESULT get_ActionPermissionType(BSTR action, BSTR user, LONG* type) override {
    asked.push_back(kxtest::Text(action) + u"/" + kxtest::Text(user));
    if (onAsked) onAsked();
    *type = answer;
    return S_OK;
  }

  LONG answer = 0;
  std::vector<std::u16string> asked;
  // Runs inside each question (a test takes its connection lock there).
  std::function<void()> onAsked;
};

// The connection object the context's back-pointer hands out.
class ConnectionObjectDouble : public kxtest::FakeRoot, public IDispatchImpl<ITestActionPermissionHost> {
 public:
  BEGIN_COM_MAP(ConnectionObjectDouble)
    COM_INTERFACE_ENTRY(ITestActionPermissionHost)
    COM_INTERFACE_ENTRY2(IDispatch, ITestActionPermissionHost)
  END_COM_MAP()
  HRESULT get_ActionPermission(IDispatch** permission) override {
    ++reads;
    return service.QueryInterface(permission);
  }

  CComPtr<ActionPermissionDouble> service = kxtest::MakeFake<ActionPermissionDouble>();
  std::atomic<int> reads{0};
};

// The connection behind a context, for the action permission only; its connection object is
// an `Object` made as a fake.
template <class Object = ConnectionObjectDouble>
class LinkConnectionDouble : public ILinkConnection {
 public:
  VARIANT_BOOL Fire_OnAddingItem(BSTR, VARIANT) override { return VARIANT_TRUE; }
  void Fire_OnAddItem(BSTR, VARIANT) override {}
  void Fire_OnUpdateItem(BSTR, VARIANT) override {}
  void SetTransferWord(LONG) override {}
  HRESULT ConnectionObject(IDispatch** connection) override { return object.QueryInterface(connection); }

  CComPtr<Object> object = kxtest::MakeFake<Object>();
};

class CustomizationTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    kxtest::LoggedInServerLinkTest::SetUp();
    if (HasFatalFailure()) return;
    // A fields section that loads asks for its by-code values; without answers of its own a test
    // gets none.
    Server().SetCallHandler("GetByCodeValue", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  }
  void TearDown() override {
    if (ServerLink().Context()) ServerLink().Context()->SetConnection(nullptr);
    kxtest::LoggedInServerLinkTest::TearDown();
  }

  // A new root, initialised over the test's link.
  CComPtr<CCustomization> MakeRoot() {
    CComPtr<IProjectCustomization> made;
    EXPECT_EQ(Global::MakeCustomization(&made), S_OK);
    CComPtr<CCustomization> root(static_cast<CCustomization*>(made.p));
    EXPECT_EQ(root->Initialize(ServerLink()), S_OK);
    return root;
  }
  // The context's connection becomes the double.
  void ConnectActionPermission() { ServerLink().Context()->SetConnection(&connection_); }
  // The accepted client type of the session.
  void SetClientType(const char16_t* type) { ServerLink().LoginInfo()->ClientType() = CBstr(type); }

  LinkConnectionDouble<> connection_;
};

}  // namespace custtest
