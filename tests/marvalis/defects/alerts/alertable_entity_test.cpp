// An alertable entity class answers IAlertable, IAlertable2, IFollowUpManager and, late-bound,
// IAlertable2Dispatch through the alert part of its data object with its own link; an entity kind
// without an alert part answers each member with a clear error.
#include "alertable_thing.h"
#include "alerts_fixture.h"
#include "kx/com/object.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/object_type_manager.h"

namespace alerttest {
namespace {

class AlertableEntityTest : public AlertsTest {
 protected:
  void SetUp() override {
    Global::CreateObjectTypeManager();
    AlertsTest::SetUp();
  }
  void TearDown() override {
    AlertsTest::TearDown();
    Global::DestroyObjectTypeManager();
  }

  // A new entity of the class bound to a new data object of the BUG type.
  template <class C, class D>
  CComPtr<IUnknown> Make(D*& data) {
    const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(u"BUG");
    EXPECT_NE(type, nullptr);
    CComPtr<IUnknown> entity;
    EXPECT_EQ(KxCreate<C>(&entity), S_OK);
    data = new D(type);
    RefPtr<CKxBaseField> held(data);
    EXPECT_EQ(Global::BindEntityData(entity, ServerLink(), held), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    return entity;
  }
};

TEST_F(AlertableEntityTest, TheAlertMembersReachTheDataSAlertPart) {
  CAlertableThingData* data = nullptr;
  CComPtr<IUnknown> entity = Make<CAlertableThing>(data);
  ASSERT_TRUE(entity && data);
  data->alertData = Text16(Records({Alert{1, 0}, Alert{2, 2}, Alert{3, 1}}));

  CComPtr<IAlertable2> alertable;
  ASSERT_EQ(entity.QueryInterface(&alertable), S_OK);
  CComPtr<IList> list;
  ASSERT_EQ(alertable->GetAlertList(VARIANT_FALSE, &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(IdsOf(list), (std::vector<LONG>{2, 1}));
  CComPtr<IFollowUpManager> followUp;
  ASSERT_EQ(entity.QueryInterface(&followUp), S_OK);
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_EQ(followUp->HasFollowUp(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);

  // Late-bound through the entity's IDispatch, the same part.
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(entity.QueryInterface(&dispatch), S_OK);
  EXPECT_EQ(KxDispatchCall(dispatch, u"HasNewAlerts", DISPATCH_METHOD), _variant_t(true));
  Answer("DeleteAlert", "");
  KxDispatchCall(dispatch, u"DeleteAlert", DISPATCH_METHOD, {_variant_t(u"1")});
  EXPECT_EQ(Request("DeleteAlert"), (FieldItems{{"IDS", "1"}}));
  list.Release();
  ASSERT_EQ(alertable->GetAlertList(VARIANT_FALSE, &list), S_OK);
  EXPECT_EQ(IdsOf(list), (std::vector<LONG>{2}));

  // An entity's deletion runs as an entity manager: a common alert is not cleared.
  EXPECT_EQ(alertable->DeleteAlert(_variant_t(u"2")), kNotCleared);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The Alert could not be cleared.");
}

TEST_F(AlertableEntityTest, AnEntityKindWithoutAlertPartSaysSo) {
  CUnalertableThingData* data = nullptr;
  CComPtr<IUnknown> entity = Make<CUnalertableThing>(data);
  ASSERT_TRUE(entity);
  CComPtr<IAlertable2> alertable;
  ASSERT_EQ(entity.QueryInterface(&alertable), S_OK);
  VARIANT_BOOL has = VARIANT_FALSE;
  EXPECT_EQ(alertable->HasAlerts(&has), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"HasAlerts is not available yet.");
  CComPtr<IFollowUpManager> followUp;
  ASSERT_EQ(entity.QueryInterface(&followUp), S_OK);
  EXPECT_EQ(followUp->CancelFollowUp(), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"CancelFollowUp is not available yet.");
  EXPECT_EQ(Server().CallCount("DeleteAlert"), 0u);
}

}  // namespace
}  // namespace alerttest
