// The requirement entity over the requirements fixture: a new requirement's defaults and its
// creation, the tree fields, the name rule, the notifications cached requirements get from their
// brothers and sons, and a move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/com/comvariant.h"
#include "req_fixture.h"
#include "requirements/req_object.h"
#include "support/error_text.h"
#include "support/server/field_record.h"

namespace {

using kxtest::FieldItems;
using reqtest::ReqTest;

// The answer to a change of the root requirement, and to a direct write of a field such as the
// father or the template flag. The cast turns the unsigned literal into the signed, negative
// HRESULT that the calls return.
constexpr HRESULT kNoEdit = static_cast<HRESULT>(0x80040518u);   // 1304
// The answer to a name with a character that is not allowed, and to one that consists only of
// spaces.
constexpr HRESULT kBadName = static_cast<HRESULT>(0x80040519u);  // 1305
// The answer when the requirement's type does not use the field, for reading as well as for
// writing.
constexpr HRESULT kNotOfType = static_cast<HRESULT>(0x8004051Cu);  // 1308

// Gives the value of the first item with this name. A missing item gives "<absent>" and not an
// empty text, so a test can tell an item that was not sent from one sent empty.
std::string ValueOf(const FieldItems& record, const std::string& name) {
  for (const auto& [item, value] : record)
    if (item == name) return value;
  return "<absent>";
}

// Sets up requirements either as the server holds them, with Stored, or not yet created, with New,
// and then works on the entity behind the returned object. The requirements stay cached while a
// test holds them, which lets it watch how a post or a move of one changes the others.
class ReqEntityDataTest : public ReqTest {
 protected:
  // The tree and flag fields every type uses (inactive system fields count for every type).
  fieldtest::Definitions Fields() const override {
    // Starts from the fixture's own definitions and adds to them, so the fields that the base
    // tests rely on remain.
    fieldtest::Definitions fields = ReqTest::Fields();
    // The type is read as its name here (the project's reference translation of the id is the
    // customization's, not this entity's).
    for (const char16_t* column : {u"RQ_FATHER_ID", u"RQ_ORDER_ID", u"RQ_TYPE_ID", u"RQ_NO_OF_SONS",
                                   u"RQ_HAS_LINKAGE", u"RQ_ISTEMPLATE", u"RQ_REQ_REVIEWED",
                                   u"HAS_TRACED_TO", u"COVER_COUNT", u"RQ_HAS_RICH_CONTENT"})
      fields.push_back({{u"SF_TABLE_NAME", u"REQ"}, {u"SF_COLUMN_NAME", column}, {u"SF_COLUMN_TYPE", u"char"},
                        {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"N"}, {u"SF_IS_VIRTUAL", u"N"}});
    return fields;
  }

  // Asks the object the fixture holds for its factory interface. The reference belongs to the
  // returned smart pointer.
  CComPtr<IBaseFactory> Factory() {
    CComPtr<IBaseFactory> factory;
    EXPECT_EQ(hold_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
  }

  // Requirement `id` as the server holds it.
  CComPtr<IDispatch> Stored(LONG id, const FieldItems& fields) {
    // The list grows with each call and the reply is built from all of it, so requirements stored
    // earlier are still in the answer when a later one is fetched.
    records_.push_back({id, fields});
    const std::string reply = Reply(records_);
    // The reply is captured by value because the handler is called after this function has
    // returned.
    Server().SetCallHandler("GetReqValue", [reply](const kxtest::ServerCall&) { return kxtest::TextAnswer(reply); });
    CComPtr<IDispatch> item;
    EXPECT_EQ(Factory()->get_Item(_variant_t(id), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    return item;
  }

  // A null variant in place of an id asks the factory for a new requirement, one the server does
  // not know yet.
  CComPtr<IDispatch> New() {
    CComPtr<IDispatch> item;
    VARIANT none;
    none.vt = VT_NULL;
    EXPECT_EQ(Factory()->get_Item(none, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    return item;
  }

  std::vector<std::pair<LONG, FieldItems>> records_;

  // Goes from the interface pointer to the object's identity, from there to the CReq behind it,
  // and then to its data. The reference returned does not keep the object alive, so the caller
  // must hold the item while using it.
  static CKxBaseReq& Data(IDispatch* item) {
    CComPtr<IUnknown> identity;
    EXPECT_EQ(item->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    auto* req = dynamic_cast<CReq*>(identity.p);
    EXPECT_NE(req, nullptr);
    auto* data = dynamic_cast<CKxBaseReq*>(req->Data());
    EXPECT_NE(data, nullptr);
    return *data;
  }

  // Writes through the entity itself, with the item passed along, so a test sees the exact code
  // the entity returns.
  HRESULT Put(IDispatch* item, const char16_t* field, const VARIANT& value) {
    return Data(item).put_Field(field, value, item, ServerLink());
  }

  std::u16string Text(IDispatch* item, const char16_t* field) { return Read(Data(item), ServerLink(), field); }

  bool Modified(IDispatch* item, const char16_t* field) {
    VARIANT_BOOL modified = VARIANT_FALSE;
    EXPECT_EQ(Data(item)._IsFieldModified(field, nullptr, &modified, ServerLink()), S_OK);
    // Compared with VARIANT_FALSE because a true VARIANT_BOOL is -1 and not 1.
    return modified != VARIANT_FALSE;
  }

  // Collects the record sent with each call of the function. The first argument that starts with a
  // brace is taken as the record and the rest are skipped. A call without such an argument adds
  // nothing, so the count can be lower than the number of calls.
  std::vector<FieldItems> Requests(const char* function) {
    std::vector<FieldItems> requests;
    for (const kxtest::ServerCall& call : Server().CallsOf(function))
      for (const auto& argument : call.arguments)
        if (!argument.value.empty() && argument.value[0] == '{') {
          requests.push_back(kxtest::ReadFieldRecord(argument.value));
          break;
        }
    return requests;
  }
};

TEST_F(ReqEntityDataTest, ANewRequirementStartsUnderTheRootAndItsCreationSendsOrderAndFatherFirstAndRelaysTheNewOrders) {
  // A brother is cached with its order.
  CComPtr<IDispatch> brother = Stored(5, {{"RQ_ORDER_ID", "1"}, {"RQ_TYPE_ID", "Functional"}, {"RQ_FATHER_ID", "0"}});
  ASSERT_TRUE(brother);
  // Besides checking the start value, this read makes the brother hold its order before the post
  // changes it.
  EXPECT_EQ(Text(brother, u"RQ_ORDER_ID"), u"1");

  CComPtr<IDispatch> req = New();
  ASSERT_TRUE(req);
  EXPECT_EQ(Text(req, u"RQ_TYPE_ID"), u"0");
  // Default values must not count as changes made by the user.
  EXPECT_FALSE(Modified(req, u"RQ_ORDER_ID"));
  EXPECT_FALSE(Modified(req, u"RQ_TYPE_ID"));
  // Type 0 is no type: no field but the type is usable before a type is chosen.
  EXPECT_EQ(Put(req, u"RQ_REQ_NAME", CComVariant(u"a")), kNotOfType);
  ASSERT_EQ(Put(req, u"RQ_TYPE_ID", CComVariant(u"Functional")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // Choosing a type also fills in the order, and this still does not mark it as modified.
  EXPECT_EQ(Text(req, u"RQ_ORDER_ID"), u"-4");
  EXPECT_FALSE(Modified(req, u"RQ_ORDER_ID"));

  // A father of -1 on a new requirement is a child of the root.
  ASSERT_EQ(Put(req, u"RQ_FATHER_ID", CComVariant(LONG{-1})), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Text(req, u"RQ_FATHER_ID"), u"0");
  // The spaces around a name are removed when it is put, and the post further down sends the
  // trimmed name.
  ASSERT_EQ(Put(req, u"RQ_REQ_NAME", CComVariant(u"  a  ")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Text(req, u"RQ_REQ_NAME"), u"a");

  // Queued before the post that will receive it. The reply gives the new id, 12, and a nested
  // record of moved requirements, in which requirement 5, the brother, now has order 3.
  Server().Enqueue("PostReq", kxtest::TextAnswer(kxtest::WriteFieldRecord(
                                  {{"ID", "12"}, {"MOVED_REQ", kxtest::WriteFieldRecord({{"5", "3"}})}})));
  // The requirement is virtual until the server has created it; the same check after the post
  // gives false.
  EXPECT_TRUE(Data(req).IsVirtual());
  CComPtr<IBaseField> field;
  ASSERT_EQ(req->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&field)), S_OK);
  ASSERT_EQ(field->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> posts = Requests("PostReq");
  // Stops the test if there is not exactly one post, since the lines below index into it.
  ASSERT_EQ(posts.size(), 1u);
  ASSERT_GE(posts[0].size(), 2u);
  // Checked by position and not by name, because order and father must be the first two items of
  // the request.
  EXPECT_EQ(posts[0][0], (std::pair<std::string, std::string>("ORDER", "-4")));
  EXPECT_EQ(posts[0][1], (std::pair<std::string, std::string>("FATHERID", "0")));
  const FieldItems sent = kxtest::ReadFieldRecord(ValueOf(posts[0], "NEW_VALUES"));
  // Order and father travel only as items of the request itself and are not repeated among the new
  // values, even though the father was put by the test.
  EXPECT_EQ(ValueOf(sent, "RQ_ORDER_ID"), "<absent>");
  EXPECT_EQ(ValueOf(sent, "RQ_FATHER_ID"), "<absent>");
  // The test never put a status, so this value was added on creation.
  EXPECT_EQ(ValueOf(sent, "RQ_REQ_STATUS"), "Not Covered") << "a type with direct coverage";
  EXPECT_EQ(ValueOf(sent, "RQ_REQ_NAME"), "a");
  EXPECT_FALSE(Data(req).IsVirtual());
  // The fixture's handler would still answer order 1 for the brother, so the 3 can only have come
  // from the reply to the post.
  EXPECT_EQ(Text(brother, u"RQ_ORDER_ID"), u"3") << "the server's new order was relayed";
}

TEST_F(ReqEntityDataTest, TheTreeFieldsAndTheRootAreGuarded) {
  // The root is the requirement with id 0, and its own father is -1.
  CComPtr<IDispatch> root = Stored(0, {{"RQ_TYPE_ID", "Functional"}, {"RQ_FATHER_ID", "-1"}});
  ASSERT_TRUE(root);
  EXPECT_EQ(Put(root, u"RQ_REQ_NAME", CComVariant(u"x")), kNoEdit);
  // Even the type the root already has is refused.
  EXPECT_EQ(Put(root, u"RQ_TYPE_ID", CComVariant(u"Functional")), kNoEdit);
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"root requirement"), std::u16string::npos);

  CComPtr<IDispatch> req = Stored(8, {{"RQ_TYPE_ID", "Functional"}, {"RQ_FATHER_ID", "4"}, {"RQ_REQ_NAME", "n"}});
  ASSERT_TRUE(req);
  struct Refused {
    const char16_t* field;
    CComVariant value;
    HRESULT expected;
  };
  // The father of an existing requirement cannot be written as a field, and neither can the
  // template flag; Move is what changes the father. A name of three spaces fails because nothing
  // is left of it once it is trimmed.
  const Refused cases[] = {{u"RQ_FATHER_ID", CComVariant(LONG{7}), kNoEdit},
                           {u"RQ_ISTEMPLATE", CComVariant(u"Y"), kNoEdit},
                           {u"RQ_REQ_NAME", CComVariant(u"a*b"), kBadName},
                           {u"RQ_REQ_NAME", CComVariant(u"   "), kBadName}};
  for (const Refused& c : cases) {
    EXPECT_EQ(Put(req, c.field, c.value), c.expected) << KxToUtf8(c.field);
  }
  // A refused write must leave the old value in place, for the father as well as for the name.
  EXPECT_EQ(Text(req, u"RQ_FATHER_ID"), u"4");
  EXPECT_EQ(Text(req, u"RQ_REQ_NAME"), u"n");
  EXPECT_EQ(Data(req).FatherId(), 4) << "the father id read is kept";
}

TEST_F(ReqEntityDataTest, ACachedRequirementFollowsWhatOtherRequirementsTellIt) {
  CComPtr<IDispatch> req = Stored(
      9, {{"RQ_TYPE_ID", "Functional"}, {"RQ_NO_OF_SONS", "4"}, {"RQ_ORDER_ID", "2"}, {"HAS_TRACED_TO", "Y"},
          {"RQ_HAS_LINKAGE", "N"}, {"COVER_COUNT", "0"}});
  ASSERT_TRUE(req);
  // Reads the fields once so that the requirement holds their values before it is told of changes.
  // RQ_HAS_RICH_CONTENT is left out, so its case below starts without an earlier read.
  for (const char16_t* field : {u"RQ_NO_OF_SONS", u"RQ_ORDER_ID", u"HAS_TRACED_TO", u"RQ_HAS_LINKAGE", u"COVER_COUNT"})
    (void)Text(req, field);
  struct Told {
    LONG event;
    const char16_t* text;
    const char16_t* field;
    const char16_t* expected;
  };
  // The cases run in this order on one requirement and build on each other. Event 1 adds to the
  // sons, 4 + 2 = 6, and event 2 takes away from that, 6 - 1 = 5. Event 10 replaces the order 2
  // with 7, event 11 brings the cover count from 0 to 3, and event 23 needs no text to set its
  // flag to Y.
  const Told cases[] = {
      {1, u"2", u"RQ_NO_OF_SONS", u"6"},          {2, u"1", u"RQ_NO_OF_SONS", u"5"},
      {10, u"7", u"RQ_ORDER_ID", u"7"},           {11, u"3", u"COVER_COUNT", u"3"},
          {23, u"", u"RQ_HAS_RICH_CONTENT", u"Y"}};
  CRemApiLinkXPtr link = ServerLink();
  for (const Told& c : cases) {
    CNotifyPayload payload;
    payload.event = c.event;
    payload.text = CBstr(c.text);
    // Any success code is accepted; what matters is the value of the field afterwards.
    EXPECT_GE(Data(req).OnNotify(payload, &link), 0) << c.event;
    EXPECT_EQ(Text(req, c.field), c.expected) << c.event << " " << KxToUtf8(c.text);
  }
}

TEST_F(ReqEntityDataTest, AMoveTellsBothFathersOnlyWhenTheyDifferAndAlwaysRelaysTheNewOrders) {
  CComPtr<IDispatch> newFather = Stored(7, {{"RQ_TYPE_ID", "Folder"}, {"RQ_NO_OF_SONS", "1"}});
  CComPtr<IDispatch> oldFather = Stored(4, {{"RQ_TYPE_ID", "Folder"}, {"RQ_NO_OF_SONS", "3"}});
  CComPtr<IDispatch> brother = Stored(5, {{"RQ_TYPE_ID", "Functional"}, {"RQ_ORDER_ID", "1"}});
  CComPtr<IDispatch> req = Stored(8, {{"RQ_TYPE_ID", "Functional"}, {"RQ_FATHER_ID", "4"}});
  ASSERT_TRUE(newFather && oldFather && brother && req);
  // These reads put the counts and the order into the cached requirements, so the changes expected
  // later start from known values.
  EXPECT_EQ(Text(newFather, u"RQ_NO_OF_SONS"), u"1");
  EXPECT_EQ(Text(oldFather, u"RQ_NO_OF_SONS"), u"3");
  EXPECT_EQ(Text(brother, u"RQ_ORDER_ID"), u"1");

  // The reply names the old father, 4, and gives the brother's new order, 2. The new father is
  // known from the call itself.
  Server().Enqueue("PostReq", kxtest::TextAnswer(kxtest::WriteFieldRecord(
                                  {{"OLD_FATHER", "4"}, {"MOVED_REQ", kxtest::WriteFieldRecord({{"5", "2"}})}})));
  ASSERT_EQ(Data(req).Move(7, 2, ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  std::vector<FieldItems> moves = Requests("PostReq");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(ValueOf(moves[0], "METHOD"), "MOVE");
  EXPECT_EQ(ValueOf(moves[0], "ID"), "8");
  EXPECT_EQ(ValueOf(moves[0], "NEW_FATHER"), "7");
  EXPECT_EQ(ValueOf(moves[0], "NEW_ORDER"), "2");
  EXPECT_EQ(ValueOf(moves[0], "UNLOCK"), "1") << "auto-unlock is on by default";
  // The new father gains a son, 1 + 1 = 2, and the old one loses a son, 3 - 1 = 2. The handler
  // would still answer 1 and 3, so these numbers come from the notifications.
  EXPECT_EQ(Text(newFather, u"RQ_NO_OF_SONS"), u"2");
  EXPECT_EQ(Text(oldFather, u"RQ_NO_OF_SONS"), u"2");
  EXPECT_EQ(Text(brother, u"RQ_ORDER_ID"), u"2");

  // Within the same father: no son counts change, the orders are still relayed.
  Server().Enqueue("PostReq", kxtest::TextAnswer(kxtest::WriteFieldRecord(
                                  {{"OLD_FATHER", "7"}, {"MOVED_REQ", kxtest::WriteFieldRecord({{"5", "4"}})}})));
  // The reply now names 7 as the old father, the same as the new one. Telling both would take a
  // son away and add it again, and telling only one would leave a wrong count.
  ASSERT_EQ(Data(req).Move(7, 1, ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Text(newFather, u"RQ_NO_OF_SONS"), u"2");
  EXPECT_EQ(Text(oldFather, u"RQ_NO_OF_SONS"), u"2");
  // The brother's order changes again, from 2 to 4, although neither father was told anything.
  EXPECT_EQ(Text(brother, u"RQ_ORDER_ID"), u"4");
}

TEST_F(ReqEntityDataTest, AFieldTheTypeDoesNotUseIsRefusedForReadAndWrite) {
  // The server does send a value for RQ_USER_01, so the refusal depends on the type and not on
  // whether there is a value.
  CComPtr<IDispatch> req = Stored(8, {{"RQ_TYPE_ID", "Functional"}, {"RQ_USER_01", "u"}});
  ASSERT_TRUE(req);
  CComVariant value;
  EXPECT_EQ(Data(req).get_Field(u"RQ_USER_01", &value, req, ServerLink()), kNotOfType);
  // A refused read leaves the caller's variant empty and does not pass on the value the server
  // sent.
  EXPECT_EQ(value.vt, VT_EMPTY);
  // The error text names the field, so a user can see which one the type does not have.
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"RQ_USER_01"), std::u16string::npos);
  EXPECT_EQ(Put(req, u"RQ_USER_01", CComVariant(u"v")), kNotOfType);
}

}  // namespace
