/*
 * Checks the scripted dispatch object by calling it through KxDispatchCall, as late-bound code
 * would, and comparing the answers with what the handlers were set up to give. The fixture builds
 * a new journal and a new object for each test. A test first attaches handlers, then makes its
 * calls, and where the order or the text of the calls matters it ends by comparing the journal.
 * Failed calls surface as _com_error exceptions, so the failure tests catch them and look at the
 * code inside. The extension test goes through QueryInterface instead of a call by name.
 */
#include "support/brisquet/late_object.h"

#include <gtest/gtest.h>

#include "kx/comerror.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/brisquet/lock_interfaces.h"
#include "support/com_text.h"

namespace {

using kxtest::LateCall;
using kxtest::LateFailure;
using kxtest::LateJournal;
using kxtest::LateObject;
using Calls = std::vector<std::string>;

class LateObjectTest : public ::testing::Test {
 protected:
  // Must stay declared before the object: members are initialised in declaration order, and Make
  // is handed this pointer.
  std::shared_ptr<LateJournal> journal = std::make_shared<LateJournal>();
  CComPtr<LateObject> object = LateObject::Make(u"Thing", journal);
  IDispatch* Dispatch() { return object; }
};

TEST_F(LateObjectTest, MembersAreFoundWithoutRegardToCaseAndEveryKindIsJournalled) {
  std::u16string stored;
  // The setters return the object itself, so handlers of different kinds can be chained in one
  // statement.
  object->OnMethod(u"Join", [](LateCall& call) { return _variant_t((call.Text(0) + u"+" + call.Text(1)).c_str()); })
      .Value(u"Count", _variant_t(3L))
      .OnPut(u"Label", [&](LateCall& call) { stored = call.Text(0); })
      .OnGet(u"Item", [](LateCall& call) { return _variant_t(call.Int(0) * 10); });

  // The number 2 is read with Text, so the handler joins "a" and "2" to "a+2".
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(Dispatch(), u"JOIN", DISPATCH_METHOD, {_variant_t(u"a"), _variant_t(2L)})),
            u"a+2");
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(Dispatch(), u"count", DISPATCH_PROPERTYGET)), u"3");
  KxDispatchCall(Dispatch(), u"Label", DISPATCH_PROPERTYPUT, {_variant_t(u"new")});
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(Dispatch(), u"Item", DISPATCH_PROPERTYGET, {_variant_t(4L)})), u"40");
  EXPECT_EQ(stored, u"new");
  // The journal keeps the spelling used when the member was set up: the call to "JOIN" is listed
  // as Join and the one to "count" as Count.
  EXPECT_EQ(journal->Calls(), (Calls{"Thing.Join(a, 2)", "Thing.Count", "Thing.Label=new", "Thing.Item[4]"}));
  EXPECT_EQ(journal->Matching("Thing.Label"), (Calls{"Thing.Label=new"}));
}

TEST_F(LateObjectTest, ByReferenceArgumentsAreWrittenBack) {
  object->OnMethod(u"Version", [](LateCall& call) {
    call.SetRef(0, _variant_t(9L));
    call.SetRef(1, _variant_t(u"one"));
    return _variant_t();
  });
  LONG number = 1;
  BSTR text = SysAllocString(u"before");
  VARIANT byNumber;
  byNumber.vt = VT_BYREF | VT_I4;
  byNumber.plVal = &number;
  VARIANT byText;
  byText.vt = VT_BYREF | VT_BSTR;
  byText.pbstrVal = &text;
  // Copying a by-reference variant into _variant_t copies only the pointer, so the handler's
  // writes still land in number and text.
  KxDispatchCall(Dispatch(), u"Version", DISPATCH_METHOD, {_variant_t(byNumber), _variant_t(byText)});
  EXPECT_EQ(number, 9);
  // The test owns whatever BSTR the variable holds after the call, and TakeText frees it.
  EXPECT_EQ(kxtest::TakeText(text), u"one");
  // The entry shows 1 and before, not 9 and one, because the arguments are put into text before
  // the handler writes them back.
  EXPECT_EQ(journal->Calls(), (Calls{"Thing.Version(1, before)"}));
}

TEST_F(LateObjectTest, AScriptedFailureAnswersItsScodeAndDescription) {
  // The failure is scripted as "name" and still hits the member set up as "Name". It only covers
  // the read handler, which answers again after Heal.
  object->Value(u"Name", _variant_t(u"n")).Fail(u"name", 0x8004041F, u"Test not found");
  try {
    KxDispatchCall(Dispatch(), u"Name", DISPATCH_PROPERTYGET);
    ADD_FAILURE() << "the call did not fail";
  } catch (const _com_error& e) {
    // The literal is unsigned while HRESULT is signed, hence the cast.
    EXPECT_EQ(e.Error(), static_cast<HRESULT>(0x8004041F));
    EXPECT_EQ(kxtest::Text(e.Description()), u"Test not found");
  }
  object->Heal(u"Name");
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(Dispatch(), u"Name", DISPATCH_PROPERTYGET)), u"n");
  // The failed call is journalled as well, so both reads appear.
  EXPECT_EQ(journal->Calls(), (Calls{"Thing.Name", "Thing.Name"}));
}

TEST_F(LateObjectTest, AHandlerFailureAndMissingMembersFail) {
  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not fit Handler.
  object->OnMethod(u"Run", [](LateCall&) -> _variant_t { throw LateFailure{E_ACCESSDENIED, u"refused"}; })
      .Value(u"OnlyRead", _variant_t(1L));
  const struct {
    const char16_t* member;
    WORD kind;
    HRESULT expected;
  } cases[] = {
      {u"Run", DISPATCH_METHOD, E_ACCESSDENIED},
      {u"Missing", DISPATCH_PROPERTYGET, DISP_E_UNKNOWNNAME},
      {u"OnlyRead", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
  };
  for (const auto& c : cases) {
    // Starts as success, so a call that wrongly does not throw shows up as a mismatch with the
    // expected code.
    HRESULT hr = S_OK;
    try {
      if (c.kind == DISPATCH_PROPERTYPUT) {
        KxDispatchCall(Dispatch(), c.member, c.kind, {_variant_t(2L)});
      } else {
        KxDispatchCall(Dispatch(), c.member, c.kind);
      }
    } catch (const _com_error& e) {
      hr = e.Error();
    }
    EXPECT_EQ(hr, c.expected) << KxToUtf8(c.member);
  }
}

}  // namespace

namespace {

// An extension answers its own id; other ids stay unanswered, and the dispatch interface is the
// object's own.
TEST_F(LateObjectTest, AnExtensionAnswersItsInterfaceId) {
  CComPtr<IUnknown> extension = kxtest::MakeLockFlag(true);
  object->Extend(KxIidOf<IBaseField>(), extension);
  CComPtr<IBaseField> answered;
  ASSERT_EQ(object->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&answered)), S_OK);
  VARIANT_BOOL locked = VARIANT_FALSE;
  ASSERT_EQ(answered->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  CComPtr<IUnknown> other;
  // An id that was not extended is refused and the out pointer stays null.
  EXPECT_EQ(object->QueryInterface(KxIidOf<IObjectLockingSupport2>(), reinterpret_cast<void**>(&other)),
            E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  EXPECT_EQ(dispatch, Dispatch());
}

}  // namespace
