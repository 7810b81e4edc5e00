// The server link as the runtime's feature checks and helper routines see it, over the real link:
// the user session's group mask and privileged states, the project's properties and parameters,
// the transport through the session check, and the context flag.
#include <gtest/gtest.h>

#include <thread>

#include "connection/bypass_guard.h"
#include "connection/link_services.h"
#include "connection/remapi_context.h"
#include "ferrant_api.h"
#include "runtime/permissions/feature_checks.h"
#include "server_link_test_support.h"
#include "support/error_codes.h"

namespace {

using servertest::AddLoginInfo;
using servertest::AddSession;
using servertest::NewContextLink;

using kxtest::kNotConnected;

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value; a failed
// creation is reported here and the pointer is returned as it is.
CComPtr<_IKxServerLinkServices> ServicesOf(const CRemApiLinkXPtr& link) {
  CComPtr<_IKxServerLinkServices> services;
  EXPECT_EQ(Global::CreateLinkServices(link, &services), S_OK);
  return services;
}

// The project's setting "DISABLE_COMMAND_INTERFACE" names group 1 and 3 (mask "5").
class LinkServicesTest : public kxtest::LoggedInServerLinkTest {
 protected:
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    // The user's mask "1" overlaps the setting: 5 & 1 = 1. The property OTHER serves the lookup
    // test further down.
    options.group = u"1";
    options.projectProperties = {{u"DISABLE_COMMAND_INTERFACE", u"5"}, {u"OTHER", u"x"}};
    return options;
  }
};

TEST_F(LinkServicesTest, TheSettingMaskDecidesOverTheRealLink) {
  const WCHAR* name = u"DISABLE_COMMAND_INTERFACE";
  // A link without a user session has no group to compare, and the answer is then a refusal, not a
  // permission.
  CRemApiLinkXPtr noSession = NewContextLink(link_);
  EXPECT_FALSE(Global::IsAllowedBySettingMask(name, ServicesOf(noSession)));

  CComPtr<_IKxServerLinkServices> services = ServicesOf(ServerLink());
  EXPECT_FALSE(Global::IsAllowedBySettingMask(name, services)) << "the user's group is in the mask";
  {
    CFieldCheckBypassGuard bypass;
    EXPECT_TRUE(Global::IsAllowedBySettingMask(name, services));
    // Starts as true, so the check below passes only if the other thread really stored a refusal.
    // The join comes before the read, which makes the plain bool enough.
    bool onOtherThread = true;
    std::thread([&] { onOtherThread = Global::IsAllowedBySettingMask(name, services); }).join();
    EXPECT_FALSE(onOtherThread) << "the guard raised the bypass for another thread";
  }
  EXPECT_FALSE(Global::IsAllowedBySettingMask(name, services)) << "the guard's end did not restore the state";

  // A user of group 2 only (mask "2") shares no group with the setting.
  CRemApiLinkXPtr otherGroup = NewContextLink(link_);
  AddLoginInfo(otherGroup, u"bob");
  AddSession(otherGroup, u"2");
  // 5 & 2 = 0: with no shared group the setting does not apply to bob, and the command is allowed.
  EXPECT_TRUE(Global::IsAllowedBySettingMask(name, ServicesOf(otherGroup)));
  otherGroup.ReleaseUserSession();
}

TEST_F(LinkServicesTest, TheUserSessionAnswersItsGroupAndFlags) {
  CComPtr<_IKxUserSessionAccess> session;
  ASSERT_EQ(ServicesOf(ServerLink())->UserSession(&session), S_OK);
  ASSERT_TRUE(session);
  kxtest::OutBstr mask;
  ASSERT_EQ(session->GroupMask(&mask), S_OK);
  EXPECT_EQ(mask.Text(), u"1");

  // The out values in this test start at the opposite of the expected answer, so a call that
  // returns S_OK without writing fails.
  VARIANT_BOOL privileged = VARIANT_TRUE;
  ASSERT_EQ(session->PrivilegedFlag(&privileged), S_OK);
  EXPECT_EQ(privileged, VARIANT_FALSE);
  *ServerLink().LoginInfo()->FieldCheckBypassFlag() = 1;
  // The same session object is asked again after the stored flag changed, so it has to read the
  // flag at the time of the call and not keep the value from its creation.
  ASSERT_EQ(session->PrivilegedFlag(&privileged), S_OK);
  EXPECT_EQ(privileged, VARIANT_TRUE) << "the stored field-check bypass is the privileged state";
  *ServerLink().LoginInfo()->FieldCheckBypassFlag() = 0;

  VARIANT_BOOL nesting = VARIANT_TRUE;
  ASSERT_EQ(session->NestingFlag(&nesting), S_OK);
  EXPECT_EQ(nesting, VARIANT_FALSE);
  ServerLink().LoginInfo()->SetNestingFlag(1);
  ASSERT_EQ(session->NestingFlag(&nesting), S_OK);
  EXPECT_EQ(nesting, VARIANT_TRUE);
  ServerLink().LoginInfo()->SetNestingFlag(0);

  CComPtr<_IKxUserSessionAccess> none;
  // Success alone does not mean there is a session: a caller has to test the pointer as well. The
  // project properties and the transport answer the same situation with kNotConnected instead.
  ASSERT_EQ(ServicesOf(NewContextLink(link_))->UserSession(&none), S_OK);
  EXPECT_FALSE(none) << "no session is null with S_OK";
}

TEST_F(LinkServicesTest, ASessionObjectOutlivingTheSessionAnswersNotConnected) {
  CRemApiLinkXPtr link = NewContextLink(link_);
  AddLoginInfo(link, u"bob");
  AddSession(link, u"4");
  CComPtr<_IKxUserSessionAccess> session;
  ASSERT_EQ(ServicesOf(link)->UserSession(&session), S_OK);
  // The session object is still referenced by the test when the link drops its session. From here
  // on its methods have to answer with an error and not with bob's old mask "4".
  link.ReleaseUserSession();
  kxtest::OutBstr mask;
  EXPECT_EQ(session->GroupMask(&mask), kNotConnected);
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(session->PrivilegedFlag(&flag), kNotConnected);
}

TEST_F(LinkServicesTest, PropertiesAndParametersComeFromTheProjectAndTheSession) {
  CComPtr<_IKxServerLinkServices> services = ServicesOf(ServerLink());
  CComPtr<IProjectProperties> properties;
  ASSERT_EQ(services->ProjectProperties(&properties), S_OK);
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  // The variant owns this string, and VariantClear frees it once the lookup has returned.
  name.bstrVal = SysAllocString(u"OTHER");
  BSTR value = nullptr;
  ASSERT_EQ(properties->get_ParamValue(name, &value), S_OK);
  VariantClear(&name);
  EXPECT_EQ(kxtest::TakeText(value), u"x");

  CComPtr<IProjectProperties> none;
  EXPECT_EQ(ServicesOf(NewContextLink(link_))->ProjectProperties(&none), kNotConnected);

  kxtest::OutBstr parameter;
  // An unknown parameter is a success with an empty text, so a caller tells it from a missing
  // session only by the result code checked below.
  ASSERT_EQ(services->ProjectParameter(kxtest::Bstr(u"NO_SUCH_PARAMETER"), &parameter), S_OK);
  EXPECT_EQ(parameter.Text(), u"");
  kxtest::OutBstr unconnected;
  EXPECT_EQ(ServicesOf(NewContextLink(link_))->ProjectParameter(kxtest::Bstr(u"X"), &unconnected), kNotConnected);
}

TEST_F(LinkServicesTest, TheTransportIsHandedOutThroughTheSessionCheck) {
  CComPtr<IUnknown> api;
  ASSERT_EQ(ServicesOf(ServerLink())->ServerApi(&api), S_OK);
  // Both sides are queried for the same interface before the pointers are compared, since two
  // interfaces of one object may have different addresses.
  CComPtr<IKxServerApi> asApi;
  ASSERT_EQ(api->QueryInterface(IID_IKxServerApi, reinterpret_cast<void**>(&asApi)), S_OK);
  CComPtr<IKxServerApi> expected;
  ASSERT_EQ(Api()->QueryInterface(IID_IKxServerApi, reinterpret_cast<void**>(&expected)), S_OK);
  EXPECT_EQ(asApi.get(), expected.get());

  CComPtr<IUnknown> refused;
  EXPECT_EQ(ServicesOf(NewContextLink(link_))->ServerApi(&refused), kNotConnected);
  EXPECT_FALSE(refused);
}

// The setter raises the internal-operation flag for the calling thread alone: every copy of the
// link answers it there, another thread of the same connection never sees it; the context's stored
// flag is answered on every thread and is not changed by the setter.
TEST_F(LinkServicesTest, TheContextFlagSetterRaisesItForTheCallingThreadOnly) {
  CComPtr<_IKxServerLinkServices> first = ServicesOf(ServerLink());
  // Built from a copy of the link, to show that a flag raised through one services object is
  // answered by the other.
  CComPtr<_IKxServerLinkServices> second = ServicesOf(CRemApiLinkXPtr(ServerLink()));
  LONG flag = -1;
  ASSERT_EQ(first->ContextFlag(&flag), S_OK);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(first->SetContextFlag(1), S_OK);
  ASSERT_EQ(second->ContextFlag(&flag), S_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(Global::InternalOperationRaisedOnThread());
  // The stored flag is still 0, so the 1 read above came from the thread's state and not from the
  // context.
  EXPECT_EQ(ServerLink().Context()->Flag(), 0);
  LONG seenElsewhere = -1;
  std::thread other([&] { second->ContextFlag(&seenElsewhere); });
  other.join();
  // The value moved from -1 to 0, so the other thread got an answer, and it was the stored flag,
  // not the raise made on this thread.
  EXPECT_EQ(seenElsewhere, 0);
  // Lowered through the other services object: the raise belongs to the thread, not to the object
  // that made it.
  ASSERT_EQ(second->SetContextFlag(0), S_OK);
  ASSERT_EQ(first->ContextFlag(&flag), S_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_FALSE(Global::InternalOperationRaisedOnThread());

  // A stored flag: every thread reads it; a raise and the restore of the value read leave the
  // thread's own state down.
  ServerLink().Context()->SetFlag(1);
  std::thread reader([&] { second->ContextFlag(&seenElsewhere); });
  reader.join();
  EXPECT_EQ(seenElsewhere, 1);
  // With the stored flag at 1, a caller that saves ContextFlag before raising reads 1, so its
  // raise and its restore are both SetContextFlag(1). After the pair the thread's own state has to
  // be down, or the raise would outlast the caller.
  ASSERT_EQ(first->SetContextFlag(1), S_OK);
  ASSERT_EQ(first->SetContextFlag(1), S_OK);
  EXPECT_FALSE(Global::InternalOperationRaisedOnThread());
  ServerLink().Context()->SetFlag(0);
  // With the stored flag back at 0, any raise left over on this thread would show here as 1.
  ASSERT_EQ(first->ContextFlag(&flag), S_OK);
  EXPECT_EQ(flag, 0);

  CComPtr<_IKxServerLinkServices> noContext = ServicesOf(CRemApiLinkXPtr());
  // The 7 shows that the flag is written as 0 even though the result is S_FALSE.
  flag = 7;
  EXPECT_EQ(noContext->ContextFlag(&flag), S_FALSE);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(noContext->SetContextFlag(1), S_FALSE);
  CComPtr<_IKxServerLinkAccess> access;
  // The services object of a link without context still answers interface queries; only the flag
  // calls report S_FALSE.
  EXPECT_EQ(noContext->QueryInterface(KxIidOf<_IKxServerLinkAccess>(), reinterpret_cast<void**>(&access)), S_OK);
}

}  // namespace
