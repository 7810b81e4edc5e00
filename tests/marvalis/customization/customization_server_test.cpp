// The customization root's members that reach the server or the connection: the versions, the
// action permission and the extended user-field flag.
#include "customization_fixture.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/link_answers.h"

namespace custtest {
namespace {

// Returned when the action is refused before anything is sent, so it comes from the root and not
// from the test server.
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514);

// The permission is asked first and the request goes out only when it is granted. A refusal must
// therefore leave the server's call count as it was, besides giving the error and its text.
TEST_F(CustomizationTest, IncrementServerVersionNeedsFullPermissionForAMajorChange) {
  ConnectActionPermission();
  CComPtr<CCustomization> root = MakeRoot();
  struct Case {
    LONG type;
    HRESULT result;
    size_t sent;
  };
  // The server's list of calls grows over the whole test, so each case looks at the difference.
  // The totals after the three cases are 0, 0 and 1, which gives 0, 0 and 1 new calls.
  size_t sentBefore = 0;
  for (const Case& c : {Case{0, kNoPermission, 0}, Case{1, kNoPermission, 0}, Case{2, S_OK, 1}}) {
    SCOPED_TRACE(c.type);
    // The case's type is what the permission service will answer to the next question.
    connection_.object->service->answer = c.type;
    // Queued only when a request is expected. An answer queued for a refused case would stay
    // behind and be used by a later call.
    if (c.sent) Server().Enqueue("IncrementProjectCustomizationVersion", kxtest::TextAnswer(""));
    EXPECT_EQ(root->IncrementServerVersion(), c.result);
    if (FAILED(c.result)) {
      EXPECT_EQ(TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
    }
    const size_t sent = Server().CallsOf("IncrementProjectCustomizationVersion").size();
    EXPECT_EQ(sent - sentBefore, c.sent);
    sentBefore = sent;
  }
  // Asked for the logged-in user each time.
  const std::vector<std::u16string> asked(3, u"ac_modify_major_change/alice");
  EXPECT_EQ(connection_.object->service->asked, asked);
}

// ConnectActionPermission is left out on purpose, so there is no service to ask. The missing
// service counts as a refusal and not as consent, and nothing reaches the server.
TEST_F(CustomizationTest, WithoutAConnectionNoActionIsPermitted) {
  CComPtr<CCustomization> root = MakeRoot();
  EXPECT_FALSE(root->IsActionPermitted(u"ac_modify_major_change"));
  EXPECT_EQ(root->IncrementServerVersion(), kNoPermission);
  EXPECT_TRUE(Server().CallsOf("IncrementProjectCustomizationVersion").empty());
}

TEST_F(CustomizationTest, IsActionPermittedOnlyForFullPermission) {
  ConnectActionPermission();
  CComPtr<CCustomization> root = MakeRoot();
  // The value 3 shows that the check is for exactly 2 and not for 2 or more.
  for (LONG type : {0, 1, 2, 3}) {
    connection_.object->service->answer = type;
    EXPECT_EQ(root->IsActionPermitted(u"ac_KESSA_Category"), type == 2) << type;
  }
}

TEST_F(CustomizationTest, RetrieveServerVersionAnswersTheServersTextAsItComes) {
  CComPtr<CCustomization> root = MakeRoot();
  // The blanks around the number are there to show that the text is neither trimmed nor turned
  // into a number.
  Server().Enqueue("GetProjectCustomizationVersion", kxtest::TextAnswer(" 42 "));
  kxtest::OutBstr version;
  ASSERT_EQ(root->RetrieveServerVersion(&version), S_OK);
  EXPECT_EQ(version.Text(), u" 42 ");
  ASSERT_EQ(Server().CallsOf("GetProjectCustomizationVersion").size(), 1u);
  EXPECT_EQ(root->RetrieveServerVersion(nullptr), E_POINTER);

  // A server failure is the call's error.
  EXPECT_TRUE(FAILED(root->RetrieveServerVersion(&version)));
}

TEST_F(CustomizationTest, TheVersionIsEmptyBeforeAnyLoad) {
  CComPtr<CCustomization> root = MakeRoot();
  kxtest::OutBstr version;
  ASSERT_EQ(root->get_Version(&version), S_OK);
  EXPECT_EQ(version.Text(kxtest::kNull), u"");
}

// Options supplies the settings for the fixture's server link, so overriding it is enough to put
// the setting into the session before the root is made.
class ExtendedUdfTest : public CustomizationTest {
 protected:
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    options.sessionItems[u"ExtendedUDFSupport"] = u"y";
    return options;
  }
};

TEST_F(ExtendedUdfTest, ExtendedUDFSupportFollowsTheProjectsSetting) {
  CComPtr<CCustomization> root = MakeRoot();
  // Starts as the opposite of the expected answer, as in the test without the setting, so a result
  // that was never written cannot pass for a correct one.
  VARIANT_BOOL supported = VARIANT_FALSE;
  ASSERT_EQ(root->get_ExtendedUDFSupport(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);
}

TEST_F(CustomizationTest, ExtendedUDFSupportIsOffWithoutTheSetting) {
  CComPtr<CCustomization> root = MakeRoot();
  VARIANT_BOOL supported = VARIANT_TRUE;
  ASSERT_EQ(root->get_ExtendedUDFSupport(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_FALSE);
}

}  // namespace
}  // namespace custtest

namespace custtest {
namespace {

// Goes through IDispatch, as a script client would, so names and results take the late-bound path
// and not the typed getters used elsewhere.
TEST_F(CustomizationTest, TheRootAnswersByNameAndKeepsErrorInformationForItsInterfaces) {
  CComPtr<CCustomization> root = MakeRoot();
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(root->GetDispatch(&dispatch), S_OK);
  _variant_t version = KxDispatchCall(dispatch, u"Version", DISPATCH_PROPERTYGET, {});
  EXPECT_EQ(kxtest::VariantText(version), u"");
  // A section getter reached by name hands out its section, and once the root is released answers
  // its error as the exception's description.
  _variant_t conditions = KxDispatchCall(dispatch, u"MailConditions", DISPATCH_PROPERTYGET, {});
  // Called by name, the getter's interface pointer comes back inside a variant, so its type has to
  // be checked before the pointer is read.
  EXPECT_EQ(conditions.vt, VT_DISPATCH);
  EXPECT_NE(conditions.pdispVal, nullptr);
  SetClientType(u"Zenthra Client UI");
  root->CloseProject();
  ASSERT_TRUE(root->IsReleased());
  // A failing call by name is reported as a thrown _com_error and not as a returned HRESULT. If
  // nothing is thrown, the line after the call marks the test as failed.
  try {
    KxDispatchCall(dispatch, u"MailConditions", DISPATCH_PROPERTYGET, {});
    ADD_FAILURE() << "the mail conditions were handed out by a released root";
  } catch (const _com_error& error) {
    EXPECT_EQ(kxtest::Text(error.Description()), u"Unexpected Error : error code has no string attached");
  }
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(dispatch.QueryInterface(&support), S_OK);
  // Checks newer and older interfaces of the root alike, since a client asks about the one it
  // called before it reads the error information.
  for (const IID& iid : {IID_ICustomization7, IID_ICustomization4, IID_ICustomization, IID_IObjectLockingSupport}) {
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_OK);
  }
  CComPtr<IObjectLockingSupport2> locking;
  EXPECT_EQ(dispatch.QueryInterface(&locking), S_OK);
  CComPtr<ICustomizationSupportedEntitiesInternal> tables;
  EXPECT_EQ(dispatch.QueryInterface(&tables), S_OK);
}

}  // namespace
}  // namespace custtest
