// Setting field values: what changes and what does not, the setter's events, the checks a value
// meets, the typed accessors, values without a text form, and the user-interface setter's
// bypasses held for its own call and thread.
#include <thread>

#include "connection/bypass_guard.h"
#include "connection/login_info.h"
#include "entity_fields_fixture.h"
#include "kx/safearray.h"
#include "kx/sync.h"
#include "support/fake_object.h"

namespace fieldvalues {
namespace {

// Lets the tests name the field first and the value last. The item may be null, as several tests
// pass it.
HRESULT Put(CKxBaseField& entity, IDispatch* item, const CRemApiLinkXPtr& link, const char16_t* name,
            const VARIANT& value) {
  return entity.put_Field(name, value, item, link);
}

std::u16string Current(CKxBaseField& entity, const char16_t* name) {
  // The preset text stays if CurrentValue writes nothing, so a field that is not loaded cannot be
  // mistaken for an empty one.
  CBstr value(u"<not loaded>");
  entity.Fields().CurrentValue(name, value);
  return std::u16string(value.GetString());
}

class FieldSetTest : public EntityFieldsTest {};

// The new entity's field starts empty. Setting "abc" is the one real change, and setting the empty
// text again takes it back.
TEST_F(FieldSetTest, SameValueChangesNothingAndTheOldValueClearsModified) {
  auto& entity = Entity(u"BUG", 0, true, {u"BG_SUMMARY"});
  IDispatch* item = Item(entity);
  ASSERT_EQ(Put(entity, item, ServerLink(), u"BG_SUMMARY", _variant_t(u"abc")), S_OK);
  EXPECT_TRUE(entity.IsFieldModifiedLocked(u"BG_SUMMARY"));
  connection_.events.clear();

  // Trailing spaces and tabs do not count as a difference, so all three values leave the stored
  // "abc" untouched.
  for (const char16_t* same : {u"abc", u"abc  ", u"abc\t"}) {
    ASSERT_EQ(Put(entity, item, ServerLink(), u"BG_SUMMARY", _variant_t(same)), S_OK);
  }
  // One event per call: a handler is asked before the value is compared, so it fires even when
  // nothing changes.
  EXPECT_EQ(connection_.events, std::vector<std::u16string>(3, u"OnSettingItemValue BG_SUMMARY"))
      << "only the setting event fires";
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"abc");

  // Modified means different from the value before the change, not touched since then, so
  // restoring that value leaves nothing to save.
  ASSERT_EQ(Put(entity, item, ServerLink(), u"BG_SUMMARY", _variant_t(u"")), S_OK);
  EXPECT_FALSE(entity.IsFieldModifiedLocked(u"BG_SUMMARY")) << "back to the value before the change";
  EXPECT_FALSE(entity.HasUnsavedChanges());
}

TEST_F(FieldSetTest, AHandlerReplacesTheValueOrVetoesIt) {
  auto& entity = Entity(u"BUG", 0, true, {u"BG_SUMMARY"});
  // The handler may rewrite the value in place. It has to clear the variant first, or the text
  // already in it would leak.
  connection_.onSetting = [](VARIANT* value) {
    VariantClear(value);
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(u"from handler");
    return VARIANT_TRUE;
  };
  ASSERT_EQ(Put(entity, Item(entity), ServerLink(), u"BG_SUMMARY", _variant_t(u"given")), S_OK);
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"from handler");
  // The second event reports the value that was really stored, not the one the caller gave.
  EXPECT_EQ(connection_.events.back(), u"OnSetItemValue BG_SUMMARY=from handler");

  connection_.onSetting = [](VARIANT*) { return static_cast<VARIANT_BOOL>(VARIANT_FALSE); };
  // A veto stops the setter with an error and leaves the earlier value in place.
  EXPECT_EQ(Put(entity, Item(entity), ServerLink(), u"BG_SUMMARY", _variant_t(u"vetoed")),
            static_cast<HRESULT>(0x80040708));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"This method is disabled by event handler.");
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"from handler");
}

TEST_F(FieldSetTest, ValuesWithoutATextFormAreRefusedAndEmptyValuesStoreEmpty) {
  auto& entity = Entity(u"BUG", 0, true, {u"BG_SUMMARY"});
  // Gives the field a known value, so that each refusal below can be shown to leave it alone.
  ASSERT_EQ(Put(entity, nullptr, ServerLink(), u"BG_SUMMARY", _variant_t(u"kept")), S_OK);

  SAFEARRAYBOUND bound{2, 0};
  _variant_t array;
  array.vt = VT_ARRAY | VT_VARIANT;
  // The variant takes over the array and frees it in its destructor.
  array.parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
  ASSERT_NE(array.parray, nullptr);
  CComPtr<kxtest::FakeOuter> object = kxtest::MakeFake<kxtest::FakeOuter>();
  _variant_t unknown;
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = object->GetUnknown();
  // The variant releases its pointer when it is destroyed, so it needs a reference of its own
  // beside the one that the smart pointer holds.
  unknown.punkVal->AddRef();
  _variant_t objectWithoutValue(static_cast<IDispatch*>(object.p), true);

  for (const _variant_t* refused : {&array, &unknown, &objectWithoutValue}) {
    SCOPED_TRACE(refused->vt);
    EXPECT_EQ(Put(entity, nullptr, ServerLink(), u"BG_SUMMARY", *refused), E_INVALIDARG);
    EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"kept");
  }

  // From here on the values are valid but empty: a null variant and an object variant with a null
  // pointer both store the empty text.
  _variant_t null;
  null.vt = VT_NULL;
  ASSERT_EQ(Put(entity, nullptr, ServerLink(), u"BG_SUMMARY", null), S_OK);
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"");
  // The field is filled again, since otherwise the second clearing would have nothing to clear.
  ASSERT_EQ(Put(entity, nullptr, ServerLink(), u"BG_SUMMARY", _variant_t(u"again")), S_OK);
  _variant_t nothing(static_cast<IDispatch*>(nullptr));
  ASSERT_EQ(Put(entity, nullptr, ServerLink(), u"BG_SUMMARY", nothing), S_OK);
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"");
}

TEST_F(FieldSetTest, NameTextsMeetTheirCharacterSetsAndLength) {
  auto& entity = Entity(u"BUG", 0, true, {u"BG_SUMMARY"});
  // 250 letters is the longest name accepted; the second row adds one more and is refused for its
  // length.
  const std::u16string letters(250, u'a');
  const char16_t* const kParameterNameRefusal =
      u"A parameter name may not include the following characters: \\/<>~?`% \r\n\r\nIf you are formatting a "
      u"parameter name, make sure to apply the same formatting to the parameter name and to the <<< and >>> "
      u"characters surrounding the name at the same time.";
  // The rows show that the check goes by field name in any letter case, that the escaped forms of
  // < and > count as the characters themselves, and that BG_SUMMARY accepts what a name field
  // refuses.
  struct Case {
    const char16_t* field;
    std::u16string text;
    HRESULT expected;
    const char16_t* description;
  } cases[] = {
      {u"TP_NAME", letters, S_OK, u""},
      {u"TP_NAME", letters + u"a", static_cast<HRESULT>(0x800413EC), u"Parameter name is too long."},
      {u"TP_NAME", u"a<b", static_cast<HRESULT>(0x800413EC), kParameterNameRefusal},
      {u"tp_name", u"a&LT;b", static_cast<HRESULT>(0x800413EC), kParameterNameRefusal},
      {u"TP_NAME", u"a&gt;b", static_cast<HRESULT>(0x800413EC), kParameterNameRefusal},
      {u"TS_NAME", u"a|b", static_cast<HRESULT>(0x800413EC), u"The characters \\/:\"?'<>|*% are not allowed."},
      {u"CY_CYCLE", u"a,b", static_cast<HRESULT>(0x800413EC), u"The characters \\^,\"* are not allowed."},
      {u"BG_SUMMARY", u"a<b>%", S_OK, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.field) + " " + KxToUtf8(c.text.substr(0, 10)));
    // Only validates: the fields named here need not be loaded in the entity.
    EXPECT_EQ(entity.ValidateFieldValue(c.field, c.text.c_str()), c.expected);
    if (FAILED(c.expected)) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
    }
  }
}

TEST_F(FieldSetTest, TypedAccessors) {
  auto& entity = Entity(u"BUG", 0, true, {u"BG_ESTIMATE", u"BG_FLAG", u"BG_SUMMARY"});
  // 5000000000 is above 2147483647, the largest LONG, but fits into 64 bits, so the two accessors
  // must disagree about it.
  entity.Fields().StoreServerValue(u"BG_ESTIMATE", u"5000000000");
  LONG small = 0;
  EXPECT_EQ(entity.GetFieldLong(u"BG_ESTIMATE", &small, nullptr, ServerLink()), static_cast<HRESULT>(0x80040519));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"'5000000000' is not a valid integer value.");
  // On failure the output is set to -1; it does not keep the 0 it had before.
  EXPECT_EQ(small, -1);
  LONGLONG large = 0;
  EXPECT_EQ(entity.GetFieldInt64(u"BG_ESTIMATE", &large, nullptr, ServerLink()), S_OK);
  EXPECT_EQ(large, 5000000000LL);

  // Booleans are stored as the texts Y and N.
  ASSERT_EQ(entity.PutFieldBool(u"BG_FLAG", VARIANT_TRUE, nullptr, ServerLink()), S_OK);
  EXPECT_EQ(Current(entity, u"BG_FLAG"), u"Y");
  ASSERT_EQ(entity.PutFieldBool(u"BG_FLAG", 0, nullptr, ServerLink()), S_OK);
  EXPECT_EQ(Current(entity, u"BG_FLAG"), u"N");
  // Reading ignores letter case: a lower-case y from the server is still true.
  entity.Fields().StoreServerValue(u"BG_FLAG", u"y");
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(entity.GetFieldBool(u"BG_FLAG", &flag, nullptr, ServerLink()), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);

  // Starts as a pointer that is not null, so the null below must have been written by the call. An
  // empty text is answered with S_FALSE and no string.
  BSTR text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(entity.GetFieldString(u"BG_SUMMARY", &text, nullptr, ServerLink()), S_FALSE) << "empty text";
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(entity.PutFieldLong(u"BG_SUMMARY", 42, nullptr, ServerLink()), S_OK);
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"42");
}

TEST_F(FieldSetTest, TheVersionStampAndAStoredEntitysFixedSubtypeAreRefused) {
  auto& bug = Entity(u"BUG", 7, false, {u"BG_BUG_VER_STAMP", u"BG_SUMMARY"});
  bug.Fields().StoreServerValue(u"BG_BUG_VER_STAMP", u"7");
  // The stamp is refused even for 8, the very value the next post would give it; callers cannot
  // move it themselves.
  EXPECT_EQ(Put(bug, nullptr, ServerLink(), u"BG_BUG_VER_STAMP", _variant_t(8L)), static_cast<HRESULT>(0x80040518));
  EXPECT_EQ(Current(bug, u"BG_BUG_VER_STAMP"), u"7");

  auto& test = Entity(u"TEST", 9, false, {u"TS_TYPE"});
  test.Fields().StoreServerValue(u"TS_TYPE", u"MANUAL");
  // The subtype is fixed once the entity is stored. The virtual one below passes the same check
  // with the same value.
  EXPECT_EQ(test.VerifySubtypeChange(u"TS_TYPE", u"OTHER"), static_cast<HRESULT>(0x80040430));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You cannot change the subtype of this entity once it's no longer virtual.");
  auto& fresh = Entity(u"TEST", 0, true, {u"TS_TYPE"});
  EXPECT_EQ(fresh.VerifySubtypeChange(u"TS_TYPE", u"OTHER"), S_OK) << "a virtual entity may";
}

TEST_F(FieldSetTest, APermissionRefusalIsAnsweredWithThePermissionMessage) {
  auto& bug = Entity(u"BUG", 7, false, {u"BG_SUMMARY"});
  bug.Fields().StoreServerValue(u"BG_SUMMARY", u"old");
  // The code of the permission check comes back unchanged as the setter's result, and the setter
  // supplies the message for it.
  permissions.answer = static_cast<HRESULT>(0x80040514);  // 1300
  EXPECT_EQ(Put(bug, nullptr, ServerLink(), u"BG_SUMMARY", _variant_t(u"new")), static_cast<HRESULT>(0x80040514));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
  EXPECT_EQ(Current(bug, u"BG_SUMMARY"), u"old");
  // One call of the setter asks for permission once.
  EXPECT_EQ(permissions.calls, 1);
}

// While one thread's user-interface setter runs with its bypasses raised, another thread's setter
// on the same connection still meets every check.
TEST_F(FieldSetTest, TheUserInterfaceSettersBypassesHoldForItsOwnThreadOnly) {
  // The client type must be set before the setter runs, as the workflow bypass checked below is
  // raised for this kind of client.
  ServerLink().LoginInfo()->ClientType() = u"Tarnwell Client UI";
  auto& first = Entity(u"BUG", 7, false, {u"BG_SUMMARY"});
  first.Fields().StoreServerValue(u"BG_SUMMARY", u"old");
  auto& second = Entity(u"BUG", 8, false, {u"BG_BUG_VER_STAMP"});
  second.Fields().StoreServerValue(u"BG_BUG_VER_STAMP", u"3");

  HRESULT other = S_OK;
  // The hook runs inside the first setter's permission check, which is the moment when its
  // bypasses are raised.
  permissions.during = [&] {
    // Runs on the thread of the user-interface setter, inside its permission check.
    std::thread worker([&] { other = Put(second, nullptr, ServerLink(), u"BG_BUG_VER_STAMP", _variant_t(4L)); });
    // Waiting here keeps the first setter inside its call, so the worker's whole run falls within
    // the time of the bypasses. It also makes the worker's result readable afterwards.
    worker.join();
  };
  first._put_Field(u"BG_SUMMARY", _variant_t(u"new"), nullptr, ServerLink(), false);
  // The count stays at one because the worker's setter is refused at the version stamp before it
  // asks for permission, so the hook does not start a second worker.
  EXPECT_EQ(permissions.calls, 1);
  EXPECT_TRUE(permissions.sawWorkflowBypass) << "the user-interface client's workflow bypass";
  EXPECT_TRUE(permissions.sawFieldCheckBypass);
  EXPECT_EQ(other, static_cast<HRESULT>(0x80040518)) << "the other thread's setter was checked";
  EXPECT_EQ(Current(second, u"BG_BUG_VER_STAMP"), u"3");
  // The flags belong to the thread, so a bypass left raised would also switch off checks for later
  // calls made on it.
  EXPECT_FALSE(Global::FieldCheckBypassRaisedOnThread()) << "restored after the call";
  EXPECT_FALSE(Global::WorkflowBypassRaisedOnThread());
}

}  // namespace
}  // namespace fieldvalues
