// The version-control operations of the versioned factories over the loopback server: the
// "CheckOut" and "CheckIn" requests of a REQ test factory (OBJKEY, COMMENTS, the single item's
// version) and the cached entities their replies reload, the "GetCheckedOutCount" request with and without an owner,
// and the members of a composed stub factory that forward to them.
#include "framework/factory_version_control.h"

#include <gtest/gtest.h>

#include <functional>

#include "composed_extensible_factory.h"
#include "composed_factory_fixture.h"
#include "connection/login_info.h"
#include "framework_entities_doubles.h"
#include "framework_entity_services_doubles.h"
#include "framework_entities.h"
#include "framework_entity_services.h"
#include "support/marvalis/framework_fakes.h"

namespace factorytest {
namespace {

// The version data of a versioned entity double.
class VersionDataDouble : public kxtest::FakeRoot,
                          public KxNotImplemented<IVersionData, KxNotImplemented<IDispatch, IVersionData>> {
 public:
  BEGIN_COM_MAP(VersionDataDouble)
  COM_INTERFACE_ENTRY(IVersionData)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT get_VersionNumber(LONG* number) override {
    *number = number_;
    return S_OK;
  }
  HRESULT get_IsCurrent(VARIANT_BOOL* current) override {
    *current = current_;
    return S_OK;
  }
  // By default the data shows a current version; VersionedValue overwrites both values.
  LONG number_ = 0;
  VARIANT_BOOL current_ = VARIANT_TRUE;
};

// An entity with an id and, unless `data` is null, version data.
class VersionedEntity : public fakes::Entity,
                        public KxNotImplemented<IVersionedEntity, IDispatchImpl<IVersionedEntity>> {
 public:
  // IDispatch is reachable through both IBaseField and IVersionedEntity, so the map has to name
  // the path, here the one over IBaseField.
  BEGIN_COM_MAP(VersionedEntity)
  COM_INTERFACE_ENTRY(IBaseField)
  COM_INTERFACE_ENTRY2(IDispatch, IBaseField)
  COM_INTERFACE_ENTRY(IVersionedEntity)
  END_COM_MAP()
  HRESULT get_VersionData(IDispatch** data) override {
    *data = data_;
    // The caller owns the returned reference. Without data the call still succeeds and hands out
    // null, which is the "no version data" case below.
    if (data_) data_->AddRef();
    return S_OK;
  }
  CComPtr<IDispatch> data_;
};

// An entity without IVersionedEntity, for the items that cannot show a version.
_variant_t EntityValue(LONG id) { return fakes::DispatchValue(fakes::MakeEntity(_variant_t(id))); }

// Without data the flag and the number are not used: the entity is versioned but has nothing to
// tell.
_variant_t VersionedValue(LONG id, bool hasData, VARIANT_BOOL current, LONG number) {
  CComPtr<VersionedEntity> entity = kxtest::MakeFake<VersionedEntity>();
  entity->id_ = _variant_t(id);
  if (hasData) {
    CComPtr<VersionDataDouble> data = kxtest::MakeFake<VersionDataDouble>();
    data->current_ = current;
    data->number_ = number;
    // The member is an IDispatch pointer, and the cast says through which base of the double it is
    // reached.
    entity->data_ = static_cast<IVersionData*>(data.p);
  }
  return fakes::DispatchValue(static_cast<IBaseField*>(entity.p));
}

CComPtr<fakes::List> ListOf(std::vector<_variant_t> items) {
  CComPtr<fakes::List> list = kxtest::MakeFake<fakes::List>();
  list->items = std::move(items);
  return list;
}

// A list whose Item(2) fails.
class SecondItemFails : public fakes::List {
 public:
  // Items are counted from 1, so the first one is still read. The failure comes in the middle of
  // joining the ids, before the text is complete.
  HRESULT get_Item(LONG index, VARIANT* item) override {
    return index == 2 ? E_ACCESSDENIED : fakes::List::get_Item(index, item);
  }
};

// Finds the record among the arguments of the n-th call, counted from 0, by its opening brace.
// Returns nothing if there were fewer calls or none of the arguments is a record.
FieldItems RequestOf(kxtest::ProtocolServer& server, const char* function, size_t n = 0) {
  std::vector<kxtest::ServerCall> calls = server.CallsOf(function);
  if (calls.size() <= n) return {};
  for (const auto& argument : calls[n].arguments)
    if (!argument.value.empty() && argument.value[0] == '{') return kxtest::ReadFieldRecord(argument.value);
  return {};
}

std::string ValueOf(const FieldItems& items, const std::string& name) {
  for (const auto& [item, value] : items)
    if (item == name) return value;
  // Differs from an empty value, so a test can tell a missing item from one sent empty.
  return "<absent>";
}

// The fixture's project with REQ fields and a test factory of type 7 (REQ).
class VersionControlTest : public FactoryTest {
 protected:
  // The base's definitions know no REQ table. An id and a name are added, the least needed to
  // reload an entity and read a field back.
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions fields = FactoryTest::Fields();
    fields.push_back({{u"SF_TABLE_NAME", u"REQ"},
                      {u"SF_COLUMN_NAME", u"RQ_REQ_ID"},
                      {u"SF_COLUMN_TYPE", u"number"},
                      {u"SF_IS_SYSTEM", u"Y"},
                      {u"SF_IS_ACTIVE", u"Y"},
                      {u"SF_IS_VIRTUAL", u"N"}});
    fields.push_back({{u"SF_TABLE_NAME", u"REQ"},
                      {u"SF_COLUMN_NAME", u"RQ_REQ_NAME"},
                      {u"SF_COLUMN_TYPE", u"char"},
                      {u"SF_IS_SYSTEM", u"N"},
                      {u"SF_IS_ACTIVE", u"Y"},
                      {u"SF_IS_VIRTUAL", u"N"}});
    return fields;
  }
  void SetUp() override {
    FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    reqType_ = Global::GetObjectTypeManager().FindByTableName(u"REQ");
    // Fatal, since the factory data below is built on this type.
    ASSERT_NE(reqType_, nullptr);
    req_ = std::make_unique<kxtest::TestFactoryData>(reqType_);
    ASSERT_EQ(req_->BindToLink(ServerLink()), S_OK);
    // An empty reply reloads nothing. It suits the tests that look at the request alone; the
    // others set a handler of their own.
    Server().SetCallHandler("CheckOut", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  }
  void TearDown() override {
    // The project is missing if SetUp stopped early. Otherwise the cached REQ entities are let go
    // before the factory data that made them, and both before the base ends the connection.
    if (!project_.IsNull()) {
      if (CDispCache* cache = project_->FindObjectCache(u"REQ")) cache->Empty();
    }
    req_.reset();
    FactoryTest::TearDown();
  }
  FieldItems CheckOutSent(size_t n = 0) { return RequestOf(Server(), "CheckOut", n); }

  const CObjectTypeInfo* reqType_ = nullptr;
  std::unique_ptr<kxtest::TestFactoryData> req_;
};

TEST_F(VersionControlTest, CheckOutSendsTheTableTheJoinedIdsTheCommentAndNoVersionForSeveralItems) {
  // The ids are joined in the order of the list and not sorted: 1, 5, 3 become "1,5,3". A null
  // comment is sent as empty text, and VERSION -1 says that no particular version is meant.
  ASSERT_EQ(Global::CheckOutEntities(*req_, ListOf({EntityValue(1), EntityValue(5), EntityValue(3)}), nullptr), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(CheckOutSent(),
            (FieldItems{{"TABLE_NAME", "REQ"}, {"OBJKEY", "1,5,3"}, {"COMMENTS", ""}, {"VERSION", "-1"}}));

  // An empty list is no error: the request still goes out, with an empty OBJKEY.
  ASSERT_EQ(Global::CheckOutEntities(*req_, ListOf({}), CComBSTR(u"why")), S_OK);
  EXPECT_EQ(CheckOutSent(1),
            (FieldItems{{"TABLE_NAME", "REQ"}, {"OBJKEY", ""}, {"COMMENTS", "why"}, {"VERSION", "-1"}}));
}

TEST_F(VersionControlTest, ASingleItemShowingAnOlderVersionChecksOutThatVersion) {
  // A version number is sent when the list has exactly one item, that item has version data and
  // its current flag is not VARIANT_TRUE. VARIANT_TRUE is -1, so a flag of 1 does not count as
  // current and version 4 is sent. With two items the versions 4 and 2 are both ignored and -1 is
  // sent.
  struct Case {
    const char* name;
    std::vector<_variant_t> items;
    const char* version;
  } cases[] = {
      {"an older version", {VersionedValue(8, true, VARIANT_FALSE, 4)}, "4"},
      {"the current version", {VersionedValue(8, true, VARIANT_TRUE, 4)}, "-1"},
      {"a current flag other than VARIANT_TRUE", {VersionedValue(8, true, 1, 4)}, "4"},
      {"no version data", {VersionedValue(8, false, VARIANT_FALSE, 4)}, "-1"},
      {"no versioned entity", {EntityValue(8)}, "-1"},
      {"two older versions",
       {VersionedValue(8, true, VARIANT_FALSE, 4), VersionedValue(9, true, VARIANT_FALSE, 2)},
       "-1"},
  };
  // The calls add up on the server, so row n reads the n-th request, starting with 0.
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Global::CheckOutEntities(*req_, ListOf(c.items), nullptr), S_OK);
    EXPECT_EQ(ValueOf(CheckOutSent(n++), "VERSION"), c.version);
  }
}

TEST_F(VersionControlTest, TheReplyReloadsTheCachedEntities) {
  // The reply is a record within a record: ID names the entity and FIELDS holds its values,
  // encoded once more as text.
  Server().SetCallHandler("CheckOut", [](const kxtest::ServerCall&) {
    const std::string fields = kxtest::WriteFieldRecord({{"RQ_REQ_ID", "5"}, {"RQ_REQ_NAME", "checked out"}});
    return kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "5"}, {"FIELDS", fields}}));
  });
  ASSERT_EQ(Global::CheckOutEntities(*req_, ListOf({EntityValue(5)}), nullptr), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IDispatch> item;
  ASSERT_EQ(req_->get_Item(_variant_t(5L), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_FALSE(req_->Made().empty());
  // Taken after get_Item, which may fetch by itself, so the comparison covers just the reading of
  // the field.
  const size_t fetches = Fetches();
  // The name is found in no other answer of this test, so it must have come through the reply of
  // the check-out.
  EXPECT_EQ(Read(req_->Made().back()->Data(), ServerLink(), u"RQ_REQ_NAME"), u"checked out");
  EXPECT_EQ(Fetches(), fetches) << "the field came from the reply";
}

TEST_F(VersionControlTest, AFailedJoinOrALostSessionSendsNothing) {
  // The list's own error comes back unchanged, and a partly joined list of ids is not sent.
  CComPtr<SecondItemFails> failing = kxtest::MakeFake<SecondItemFails>();
  failing->items = {EntityValue(1), EntityValue(2), EntityValue(3)};
  EXPECT_EQ(Global::CheckOutEntities(*req_, failing, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(Server().CallCount("CheckOut"), 0u);

  // A reference into the live login data: emptying it is how the test produces the lost session.
  CBstr& user = ServerLink().LoginInfo()->UserName();
  const CBstr kept = user;
  user.Empty();
  const HRESULT hr = Global::CheckOutEntities(*req_, ListOf({EntityValue(1)}), nullptr);
  // Restored before the expectations, so the rest of the test and the teardown work with a valid
  // session whatever the result was.
  user = kept;
  EXPECT_EQ(hr, static_cast<HRESULT>(0x800403FDu));  // 1021
  EXPECT_FALSE(kxtest::TakeErrorDescription().empty());
  EXPECT_EQ(Server().CallCount("CheckOut"), 0u);
}

TEST_F(VersionControlTest, CheckInSendsTheTableTheJoinedIdsAndTheCommentAndReloadsTheCachedEntities) {
  Server().SetCallHandler("CheckIn", [](const kxtest::ServerCall&) {
    const std::string fields = kxtest::WriteFieldRecord({{"RQ_REQ_ID", "5"}, {"RQ_REQ_NAME", "checked in"}});
    return kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "5"}, {"FIELDS", fields}}));
  });
  ASSERT_EQ(Global::CheckInEntities(*req_, ListOf({EntityValue(3), EntityValue(5)}), CComBSTR(u"c")), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  // Unlike the check-out, this request has no VERSION item; the comparison of the whole record
  // shows that.
  EXPECT_EQ(RequestOf(Server(), "CheckIn"), (FieldItems{{"TABLE_NAME", "REQ"}, {"OBJKEY", "3,5"}, {"COMMENTS", "c"}}));
  CComPtr<IDispatch> item;
  ASSERT_EQ(req_->get_Item(_variant_t(5L), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_FALSE(req_->Made().empty());
  // As in the check-out test, the baseline follows get_Item, so a later fetch can come just from
  // reading the field.
  const size_t fetches = Fetches();
  EXPECT_EQ(Read(req_->Made().back()->Data(), ServerLink(), u"RQ_REQ_NAME"), u"checked in");
  EXPECT_EQ(Fetches(), fetches) << "the field came from the reply";

  // The handler still answers with entity 5 though 3 was given in; here the second request, at
  // index 1, is what counts.
  ASSERT_EQ(Global::CheckInEntities(*req_, ListOf({EntityValue(3)}), nullptr), S_OK);
  EXPECT_EQ(ValueOf(RequestOf(Server(), "CheckIn", 1), "COMMENTS"), "") << "a null comment goes as empty text";
}

TEST_F(VersionControlTest, CheckInAnswersAFailedJoinOrTheServersErrorAndANullList) {
  // A null list is refused, whereas an empty one is a valid list in the check-out above.
  EXPECT_EQ(Global::CheckInEntities(*req_, nullptr, nullptr), E_POINTER);
  CComPtr<SecondItemFails> failing = kxtest::MakeFake<SecondItemFails>();
  failing->items = {EntityValue(1), EntityValue(2)};
  EXPECT_EQ(Global::CheckInEntities(*req_, failing, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(Server().CallCount("CheckIn"), 0u) << "nothing is sent";

  // The server's error number becomes the returned HRESULT. Its text is searched for and not
  // compared whole, as the description may hold more than the server sent.
  Server().Enqueue("CheckIn", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040417u), "Not checked out.")}});
  EXPECT_EQ(Global::CheckInEntities(*req_, ListOf({EntityValue(1)}), nullptr), static_cast<HRESULT>(0x80040417u));
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"Not checked out."), std::u16string::npos);
}

TEST_F(VersionControlTest, TheCheckedOutCountNamesTheRegisteredTableAndATypedOwnersNumber) {
  Server().SetCallHandler("GetCheckedOutCount", [](const kxtest::ServerCall&) {
    return kxtest::TextAnswer(kxtest::WriteFieldRecord({{"VC_CHECKED_OUT_COUNT", "6"}}));
  });
  // Starts at a value no count can have, so the 6 must come from the reply.
  LONG count = -1;
  ASSERT_EQ(Global::GetCheckedOutEntitiesCount(*req_, &count), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(count, 6);
  EXPECT_EQ(RequestOf(Server(), "GetCheckedOutCount", 0), (FieldItems{{"TABLE_NAME", "REQ"}}));

  // The owner limits the count just when it is a typed text with an ID part: "…TYPE:REQ~ID:42" is
  // sent as PARENT_ID 42. A bare "42" names no type, so the request goes out as if there were no
  // owner.
  struct Case {
    const char16_t* owner;
    FieldItems sent;
  } cases[] = {
      {u"DOMAIN:D~PROJECT:P~TYPE:REQ~ID:42", {{"TABLE_NAME", "REQ"}, {"PARENT_ID", "42"}}},
      {u"42", {{"TABLE_NAME", "REQ"}}},
  };
  // Request 0 was the one without owner above, so the rows start at 1.
  size_t n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.owner));
    // The owner is fixed when the factory data is initialized, so each row needs its own instead
    // of the shared one.
    kxtest::TestFactoryData owned(reqType_);
    ASSERT_EQ(owned.InitializeFactory(7, _variant_t(c.owner), false, ServerLink()), S_OK);
    ASSERT_EQ(Global::GetCheckedOutEntitiesCount(owned, &count), S_OK);
    EXPECT_EQ(RequestOf(Server(), "GetCheckedOutCount", n++), c.sent);
  }
}

TEST_F(VersionControlTest, TheCheckedOutCountOfAnEmptyReplyIsZeroAndANullOutSendsNothing) {
  // Checked before the loop below, as long as the server's count can still be compared with 0.
  EXPECT_EQ(Global::GetCheckedOutEntitiesCount(*req_, nullptr), E_POINTER);
  EXPECT_EQ(Server().CallCount("GetCheckedOutCount"), 0u);

  // An empty reply, a record without the count and a count without text all mean zero and not an
  // error. The -1 set before the call proves that the zero is written.
  for (const std::string& reply : {std::string(), kxtest::WriteFieldRecord({{"OTHER", "1"}}),
                                   kxtest::WriteFieldRecord({{"VC_CHECKED_OUT_COUNT", ""}})}) {
    SCOPED_TRACE(reply);
    Server().Enqueue("GetCheckedOutCount", kxtest::TextAnswer(reply));
    LONG count = -1;
    EXPECT_EQ(Global::GetCheckedOutEntitiesCount(*req_, &count), S_OK);
    EXPECT_EQ(count, 0);
  }

  Server().Enqueue("GetCheckedOutCount",
                   {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040417u), "No version control.")}});
  // On a failure the out value is left alone, unlike after an empty reply, so the caller's 77
  // survives.
  LONG untouched = 77;
  EXPECT_EQ(Global::GetCheckedOutEntitiesCount(*req_, &untouched), static_cast<HRESULT>(0x80040417u));
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"No version control."), std::u16string::npos);
  EXPECT_EQ(untouched, 77);
}

// The members of IVersionedEntitiesFactory on a composed stub factory that shares them.
class VersionMembersTest : public ComposedFactoryTest {};

TEST_F(VersionMembersTest, TheMembersForwardToTheSharedOperations) {
  // CreateInstance returns an object with a reference count of zero. The CComPtr below takes the
  // first reference and from then on decides its lifetime.
  CComObject<kxtest::CTestStubFactory>* made = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestStubFactory>::CreateInstance(&made), S_OK);
  CComPtr<IUnknown> hold(made->GetUnknown());
  ASSERT_EQ(static_cast<CBaseFactory*>(made)->BindToLink(ServerLink()), S_OK);
  CComPtr<IVersionedEntitiesFactory> versioned;
  ASSERT_EQ(hold->QueryInterface(KxIidOf<IVersionedEntitiesFactory>(), reinterpret_cast<void**>(&versioned)), S_OK);

  // A marker that is compared and not used as an object. ViewVersion answers E_NOTIMPL without
  // writing the out pointer.
  IDispatch* const marker = reinterpret_cast<IDispatch*>(0x10);
  IDispatch* item = marker;
  EXPECT_EQ(versioned->ViewVersion(_variant_t(5L), 2, &item), E_NOTIMPL);
  EXPECT_EQ(item, marker);

  CComPtr<fakes::List> list = ListOf({EntityValue(4)});
  EXPECT_EQ(versioned->UndoCheckOutEntities(list), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The undo check-out is not available.");
  // This fixture sets no default answers for the version-control calls, so both handlers are given
  // here. Their empty replies leave the cache alone.
  Server().SetCallHandler("CheckIn", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  EXPECT_EQ(versioned->CheckInEntities(list, CComBSTR(u"done")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // The comment and, further down, the id in the sent request prove that the member passes its
  // arguments on to the shared operation.
  EXPECT_EQ(ValueOf(RequestOf(Server(), "CheckIn"), "COMMENTS"), "done");

  Server().SetCallHandler("CheckOut", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  EXPECT_EQ(versioned->CheckOutEntities(list, nullptr), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(ValueOf(RequestOf(Server(), "CheckOut"), "OBJKEY"), "4");
  // The same answer to a null out pointer as from the shared count, which sends nothing in that
  // case.
  EXPECT_EQ(versioned->get_CheckedOutEntitiesCount(nullptr), E_POINTER);
}

// A class that does not share a member answers that it is not available.
TEST_F(VersionMembersTest, AMemberTheClassDoesNotShareIsLeftOpen) {
  CComObject<kxtest::CTestExtensibleFactory>* made = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestExtensibleFactory>::CreateInstance(&made), S_OK);
  CComPtr<IUnknown> hold(made->GetUnknown());
  // The interface is offered although the class shares none of the members tried here, so a caller
  // learns from the call and not from QueryInterface that one is unavailable.
  CComPtr<IVersionedEntitiesFactory> versioned;
  ASSERT_EQ(hold->QueryInterface(KxIidOf<IVersionedEntitiesFactory>(), reinterpret_cast<void**>(&versioned)), S_OK);
  // Keeps its value, as a member that is not available writes no result.
  LONG count = 3;
  EXPECT_EQ(versioned->get_CheckedOutEntitiesCount(&count), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"CheckedOutEntitiesCount of the BUG factory is not available.");
  EXPECT_EQ(count, 3);
  // Refused before a request is built, so the server sees no call even though the list is valid.
  EXPECT_EQ(versioned->CheckOutEntities(ListOf({EntityValue(4)}), nullptr), E_NOTIMPL);
  EXPECT_EQ(Server().CallCount("CheckOut"), 0u);
}

}  // namespace
}  // namespace factorytest
