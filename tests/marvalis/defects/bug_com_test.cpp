// The defect's COM face: the interfaces its map answers, its error-information list, and its
// members reached late-bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bug_fixture.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/error_text.h"

namespace {

using bugtest::BugTest;

class BugComTest : public BugTest {
 protected:
  // Answers every GetBugValue call with the same record, so a test may read the defect as often as
  // it likes without queuing replies.
  CComPtr<IBug2> Stored() {
    const kxtest::WireAnswer answer = Records({{12, {{"BG_SUMMARY", "crash"}, {"BG_BUG_VER_STAMP", "7"}}}});
    Server().SetCallHandler("GetBugValue", [answer](const kxtest::ServerCall&) { return answer; });
    return Defect(12);
  }
};

// Pairs an interface id with its name, because a bare id in a failure message inside a loop would
// not tell which interface was meant.
struct NamedIid {
  const char* name;
  IID iid;
};
// The # operator turns the macro argument into the label, so the printed name and the queried id
// come from the same token and cannot drift apart.
#define KX_IID(I) NamedIid{#I, KxIidOf<I>()}

TEST_F(BugComTest, TheMapAnswersTheDefectsInterfacesAndNotTheInternalOnes) {
  CComPtr<IBug2> bug = Stored();
  ASSERT_TRUE(bug);
  const NamedIid answered[] = {
      KX_IID(IBug2),          KX_IID(IBug),           KX_IID(ILinkable),
      KX_IID(IAuditable),     KX_IID(IAlertable2Dispatch), KX_IID(IMailableEntity),
      KX_IID(IAlertable),     KX_IID(IAlertable2),    KX_IID(IFollowUpManager),
      KX_IID(_IEntitySupportBatchLock), KX_IID(IObjectLockingSupport), KX_IID(IObjectLockingSupport2),
      KX_IID(IBaseFieldEx),   KX_IID(IBaseFieldExMail), KX_IID(IBaseField),
      KX_IID(IBaseField2),    KX_IID(IBaseField3),    KX_IID(IBaseField4),
      KX_IID(_IBaseField),    KX_IID(IDispatch),      KX_IID(ISupportErrorInfo)};
  for (const NamedIid& i : answered) {
    // Declared inside the loop so that each round starts with an empty pointer and releases its
    // reference at the end of the round.
    CComPtr<IUnknown> part;
    EXPECT_EQ(bug->QueryInterface(i.iid, reinterpret_cast<void**>(&part)), S_OK) << i.name;
  }
  for (const NamedIid& i : {KX_IID(_IBaseFieldInternal), KX_IID(_IBaseFieldInternal2)}) {
    CComPtr<IUnknown> part;
    // The exact code matters here: COM callers take E_NOINTERFACE to mean that the object does not
    // offer the interface, while another failure code would suggest that the query itself broke.
    EXPECT_EQ(bug->QueryInterface(i.iid, reinterpret_cast<void**>(&part)), E_NOINTERFACE) << i.name;
  }
}

TEST_F(BugComTest, ErrorInformationIsKeptForTheFifteenInterfaces) {
  CComPtr<IBug2> bug = Stored();
  ASSERT_TRUE(bug);
  CComPtr<ISupportErrorInfo> info;
  ASSERT_EQ(bug->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&info)), S_OK);
  const NamedIid kept[] = {
      KX_IID(IBug),       KX_IID(IBug2),        KX_IID(IBaseField3),      KX_IID(IBaseField2),
      KX_IID(IBaseField), KX_IID(IAlertable),   KX_IID(IFollowUpManager), KX_IID(_IBaseField),
      KX_IID(IObjectLockingSupport), KX_IID(ILinkable), KX_IID(IAuditable), KX_IID(IBaseFieldEx),
      KX_IID(IBaseFieldExMail), KX_IID(IMailableEntity), KX_IID(IAlertable2Dispatch)};
  for (const NamedIid& i : kept) EXPECT_EQ(info->InterfaceSupportsErrorInfo(i.iid), S_OK) << i.name;
  // The defect does answer these three interfaces, as the map test above shows, yet the list
  // leaves them out. S_FALSE is a success code, so a caller has to compare with S_OK; SUCCEEDED
  // would accept both answers.
  for (const NamedIid& i : {KX_IID(IBaseField4), KX_IID(IAlertable2), KX_IID(IObjectLockingSupport2)})
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(i.iid), S_FALSE) << i.name;
}

TEST_F(BugComTest, LateBoundMembersReachTheirInterfaces) {
  CComPtr<IBug2> bug = Stored();
  ASSERT_TRUE(bug);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(bug->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  // Summary is a member of the defect's own interface and BugLinkFactory one of ILinkable, yet
  // both are called by name on the same dispatch pointer. This shows that late binding spans the
  // interfaces.
  const _variant_t summary = KxDispatchCall(dispatch, u"Summary", DISPATCH_PROPERTYGET);
  // The type is asserted before the value is read, because the members of a VARIANT share storage
  // and reading bstrVal from another type would use unrelated bits as a pointer.
  ASSERT_EQ(summary.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(summary.bstrVal), u"crash");
  const _variant_t factory = KxDispatchCall(dispatch, u"BugLinkFactory", DISPATCH_PROPERTYGET);
  ASSERT_EQ(factory.vt, VT_DISPATCH);
  CComPtr<ILinkFactory> links;
  EXPECT_EQ(factory.pdispVal->QueryInterface(KxIidOf<ILinkFactory>(), reinterpret_cast<void**>(&links)), S_OK);
}

TEST_F(BugComTest, FieldIsTheDefaultMemberAndTheEntityMembersKeepTheirIds) {
  CComPtr<IBug2> bug = Stored();
  ASSERT_TRUE(bug);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(bug->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  // A call without a member name reads the field named by its argument.
  _variant_t name(u"BG_SUMMARY");
  // One positional argument and no named ones. The structure only points at the variant, so name
  // has to stay alive until Invoke returns.
  DISPPARAMS params{&name, nullptr, 1, 0};
  _variant_t value;
  // No exception or argument-error structure is passed, so a failure would show only in the
  // returned HRESULT.
  ASSERT_EQ(dispatch->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_PROPERTYGET, &params, &value, nullptr, nullptr), S_OK);
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(value.bstrVal), u"crash");
  // The ids of the members every entity shares, from which those of the interfaces over them count.
  struct MemberId {
    const char* label;
    const char16_t* member;
    DISPID id;
  };
  const MemberId ids[] = {{"Field", u"Field", DISPID_VALUE}, {"IsLocked", u"IsLocked", 1}, {"ID", u"ID", 4},
                          {"Virtual", u"Virtual", 10},       {"HasAttachment", u"HasAttachment", 11},
                          {"Attachments", u"Attachments", 13}};
  for (const MemberId& m : ids) {
    // GetIDsOfNames takes its names through non-const pointers, hence the cast on the literal.
    LPOLESTR names[] = {const_cast<LPOLESTR>(m.member)};
    // The start value must match no id in the table. Zero would not do: it equals DISPID_VALUE, so
    // an id that was never written would pass as the one for Field.
    DISPID found = -100;
    EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &found), S_OK) << m.label;
    EXPECT_EQ(found, m.id) << m.label;
  }
}

TEST_F(BugComTest, TheLinkMakesTheDefectFactoryOfItsRow) {
  // The cast is checked at run time and gives null for another class, so this proves the concrete
  // type of the factory behind the interface pointer before its interfaces are tested.
  EXPECT_NE(dynamic_cast<CBugFactory*>(hold_.p), nullptr);
  const NamedIid answered[] = {KX_IID(IBugFactory2),          KX_IID(IBugFactory),      KX_IID(IBaseFactoryEx),
                               KX_IID(IBaseFactory),          KX_IID(ISearchableFactory), KX_IID(IMailableFactory),
                               KX_IID(IAlertableEntityFactory), KX_IID(_IFactorySupportBatchLock)};
  for (const NamedIid& i : answered) {
    CComPtr<IUnknown> part;
    EXPECT_EQ(hold_->QueryInterface(i.iid, reinterpret_cast<void**>(&part)), S_OK) << i.name;
  }
  // The defect factory has to refuse this interface; a caller that asks for it must be ready for
  // the query to fail.
  CComPtr<IUnknown> subtypes;
  EXPECT_EQ(hold_->QueryInterface(KxIidOf<ISupportEntitySubtypes>(), reinterpret_cast<void**>(&subtypes)),
            E_NOINTERFACE);
  CComPtr<ISupportErrorInfo> info;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&info)), S_OK);
  // Only three of the answered interfaces are sampled here, so the test does not pin down the
  // factory's whole error-information list.
  for (const NamedIid& i : {KX_IID(IBugFactory), KX_IID(IAlertableEntityFactory), KX_IID(ISearchableFactory)})
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(i.iid), S_OK) << i.name;
}

}  // namespace
