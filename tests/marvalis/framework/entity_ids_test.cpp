// An entity's ids and object key, over a stand-in for the entity data object that does what its
// initialisation does with them, on a link logged in to the loopback server (domain DEFAULT,
// project Demo).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/entity_ids.h"
#include "framework/virtual_id_counters.h"
#include "kx/comerror.h"
#include "metadata/object_type_manager.h"
#include "runtime/ids/versioned_id.h"
#include "support/logged_in_server_link.h"
#include "support/string_text.h"

namespace {

const CLSID kTextIdClsid = {0x5b1c2f7e, 0x0d43, 0x4e51, {0x9a, 0x3e, 0x27, 0x61, 0x0c, 0x8b, 0x44, 0x91}};
// Type code under which SetUp registers a type with text ids, next to BUG and TEST, whose ids are
// numbers.
constexpr LONG kTextIdTypeCode = 7001;

// The id part of an entity data object: its type descriptor and its ids; Initialize takes a
// temporary id for a virtual entity as the entity's initialisation does.
class EntityDataDouble {
 public:
  explicit EntityDataDouble(const CObjectTypeInfo& type) : type_(type) {}

  // A virtual entity ignores the id passed in and draws the next one from the counter of its own
  // type. Errors from SetExtensibleID pass through to the test as _com_error.
  void Initialize(const CRemApiLinkXPtr& link, bool isVirtual, const VARIANT& id, CVirtualIdCounters& counters) {
    if (isVirtual) {
      const _variant_t temporary(static_cast<int>(counters.Next(type_.entityType_)), VT_I4);
      ids_.SetExtensibleID(type_, link, temporary);
    } else {
      ids_.SetExtensibleID(type_, link, id);
    }
  }
  CBstr ObjectKey(const CBstr& hint = CBstr()) const { return ids_.GetObjectKey(hint); }
  CEntityIds& Ids() { return ids_; }

 private:
  // Held by reference, so the descriptor must outlive the double. The tests keep their doubles as
  // locals, which are gone before TearDown destroys the type manager.
  const CObjectTypeInfo& type_;
  CEntityIds ids_;
};

class EntityIdsTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    Global::CreateObjectTypeManager();
    kxtest::LoggedInServerLinkTest::SetUp();
    bug_ = Global::GetObjectTypeManager().FindByTableName(u"BUG");
    test_ = Global::GetObjectTypeManager().FindByTableName(u"TEST");
    // The closing VT_BSTR is what makes this type keep its ids as text: the number 7 is stored as
    // the text 7.
    textIds_ = Global::GetObjectTypeManager().Register(kTextIdTypeCode, u"EXT_ITEMS", u"", 30, 3, kTextIdClsid,
                                                       u"EI_ID", u"", u"", false, 0, VT_BSTR);
    ASSERT_NE(bug_, nullptr);
    ASSERT_NE(test_, nullptr);
  }
  void TearDown() override {
    kxtest::LoggedInServerLinkTest::TearDown();
    Global::DestroyObjectTypeManager();
  }

  const CObjectTypeInfo* bug_ = nullptr;
  const CObjectTypeInfo* test_ = nullptr;
  const CObjectTypeInfo* textIds_ = nullptr;
  // GoogleTest builds a new fixture for each test, so the temporary ids start over every time.
  CVirtualIdCounters counters_;
};

// The prefix shows the stored type, so the number 17 (I4:17) and the text 17 (BSTR:17) do not
// compare equal. Other types give only their type number, such as "vt 0" for an empty variant.
std::u16string IdText(const VARIANT& id) {
  if (id.vt == VT_I4) return u"I4:" + std::u16string(kxtest::Text(CBstr(static_cast<int>(id.lVal))));
  if (id.vt == VT_BSTR) return u"BSTR:" + std::u16string(id.bstrVal);
  return u"vt " + std::u16string(kxtest::Text(CBstr(static_cast<int>(id.vt))));
}

// For BUG, 17 and the text 17 both end as the number 17, with domain and project taken from the
// link. A full id text keeps its own D and P and yields 5 as the id, while -1 gets $ in place of
// domain, project and type. For the text-id type a plain value makes no extensible id, so the key
// is the bare text.
TEST_F(EntityIdsTest, IdsGivenFromNumbersTextsAndIdTexts) {
  const char16_t kVersioned[] = u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:5~VERSION:2";
  struct Case {
    bool textIds;
    _variant_t id;
    const char16_t* storedId;
    const char16_t* extensibleId;  // null: none
    const char16_t* key;
  } cases[] = {
      {false, _variant_t(17, VT_I4), u"I4:17", u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:BUG~ID:17",
       u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:BUG~ID:17"},
      {false, _variant_t(u"17"), u"I4:17", u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:BUG~ID:17",
       u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:BUG~ID:17"},
      {false, _variant_t(kVersioned), u"I4:5", kVersioned, kVersioned},
      {false, _variant_t(-1, VT_I4), u"I4:-1", u"DOMAIN:$~PROJECT:$~TYPE:$~ID:-1", u"DOMAIN:$~PROJECT:$~TYPE:$~ID:-1"},
      {true, _variant_t(u"K-1"), u"BSTR:K-1", nullptr, u"K-1"},
      {true, _variant_t(7, VT_I4), u"BSTR:7", nullptr, u"7"},
      // A text id is never a VT_I4, so its key is the id's text even with an extensible id.
      {true, _variant_t(kVersioned), u"BSTR:5", kVersioned, u"5"},
  };
  for (const Case& c : cases) {
    // The index comes from the element's address, which works only because the loop binds c by
    // reference.
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EntityDataDouble entity(c.textIds ? *textIds_ : *bug_);
    entity.Initialize(ServerLink(), false, c.id, counters_);
    EXPECT_EQ(IdText(entity.Ids().Id()), c.storedId);
    CExtensibleID* extensible = entity.Ids().ExtensibleId();
    EXPECT_EQ(extensible ? kxtest::Text(extensible->ToString()) : u"<none>", c.extensibleId ? c.extensibleId : u"<none>");
    EXPECT_EQ(kxtest::Text(entity.ObjectKey()), c.key);
  }
}

TEST_F(EntityIdsTest, VersionedIdTextKeepsItsKind) {
  EntityDataDouble entity(*bug_);
  entity.Initialize(ServerLink(), false, _variant_t(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:5~VERSION:2"), counters_);
  // Matching text alone would not show which class was created; the cast succeeds only if the
  // version part led to a CVersionedID.
  auto* versioned = dynamic_cast<CVersionedID*>(entity.Ids().ExtensibleId());
  ASSERT_NE(versioned, nullptr);
  EXPECT_EQ(versioned->GetVersion(), 2);
}

TEST_F(EntityIdsTest, KeyFollowsTheIdOnceItLeavesTheExtensibleId) {
  EntityDataDouble entity(*bug_);
  entity.Initialize(ServerLink(), false, _variant_t(17, VT_I4), counters_);
  EXPECT_EQ(kxtest::Text(entity.ObjectKey()), u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:BUG~ID:17");
  // A hint that is passed in is returned as the key, even though the extensible id could supply
  // one.
  EXPECT_EQ(kxtest::Text(entity.ObjectKey(u"hint")), u"hint");
  // SetId replaces the plain id alone. The extensible id still says 17, so the two disagree and
  // the key falls back to the text of the id, 18.
  entity.Ids().SetId(_variant_t(18, VT_I4));
  EXPECT_EQ(kxtest::Text(entity.ObjectKey()), u"18");
  EXPECT_EQ(kxtest::Text(entity.Ids().ExtensibleId()->ToString()), u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:BUG~ID:17");
}

// The second Initialize runs on an entity that already holds 17. The conversion of abc has to fail
// before either id is replaced, otherwise the plain and the extensible id would no longer match.
TEST_F(EntityIdsTest, AnIdThatCannotTakeTheKindChangesNothing) {
  EntityDataDouble entity(*bug_);
  entity.Initialize(ServerLink(), false, _variant_t(17, VT_I4), counters_);
  try {
    entity.Initialize(ServerLink(), false, _variant_t(u"abc"), counters_);
    // Reached only when nothing was thrown; without it a missing error would pass unnoticed.
    ADD_FAILURE() << "a text that is no number was taken as a numeric id";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), DISP_E_TYPEMISMATCH);
  }
  EXPECT_EQ(IdText(entity.Ids().Id()), u"I4:17");
  EXPECT_EQ(kxtest::Text(entity.ObjectKey()), u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:BUG~ID:17");
}

// A bare number has to take its domain and project from the session, so without one no extensible
// id can be built.
TEST_F(EntityIdsTest, NumericIdWithoutSessionIsNotConnected) {
  CRemApiLinkXPtr unconnected;
  EntityDataDouble entity(*bug_);
  try {
    entity.Initialize(unconnected, false, _variant_t(17, VT_I4), counters_);
    ADD_FAILURE() << "an id was made without a session";
  } catch (const _com_error& error) {
    // The literal is too large for a signed 32-bit value and would be unsigned, so the cast brings
    // it to the type of Error().
    EXPECT_EQ(error.Error(), static_cast<HRESULT>(0x800403FD));
  }
  EXPECT_EQ(entity.Ids().ExtensibleId(), nullptr);
  // An extensible id text needs no session.
  entity.Initialize(unconnected, false, _variant_t(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:5"), counters_);
  EXPECT_EQ(kxtest::Text(entity.ObjectKey()), u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:5");
}

// Temporary ids start at -10 and count down separately for each type: the second BUG gets -11,
// while the first TEST gets -10 again.
TEST_F(EntityIdsTest, VirtualEntitiesCountPerType) {
  EntityDataDouble bug1(*bug_), bug2(*bug_), test1(*test_);
  bug1.Initialize(ServerLink(), true, _variant_t(), counters_);
  bug2.Initialize(ServerLink(), true, _variant_t(), counters_);
  test1.Initialize(ServerLink(), true, _variant_t(), counters_);
  EXPECT_EQ(IdText(bug1.Ids().Id()), u"I4:-10");
  EXPECT_EQ(IdText(bug2.Ids().Id()), u"I4:-11");
  EXPECT_EQ(IdText(test1.Ids().Id()), u"I4:-10");
  // Unlike -1 in the case table above, a temporary id keeps the domain, project and type in its
  // key, so a BUG and a TEST that share a number still have different keys.
  EXPECT_EQ(kxtest::Text(bug2.ObjectKey()), u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:BUG~ID:-11");
  EXPECT_EQ(kxtest::Text(test1.ObjectKey()), u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:TEST~ID:-10");
}

}  // namespace
