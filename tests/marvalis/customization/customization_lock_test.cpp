// The customization's server-side lock: the kind "CUSTOMIZATION" with the key 0.
#include "customization_fixture.h"
#include "runtime/records/cfrec.h"
#include "support/link_answers.h"

namespace custtest {
namespace {

// The lock answer's item CUSTOMIZATION_0 holding the lock state.
std::string LockAnswer(bool locked, const char16_t* user) {
  // Two records are nested: the lock state is written out as a record string and becomes the value
  // of the single item in the outer record.
  CFRec state;
  state.AddItem(u"LOCKED", locked ? u"Y" : u"N");
  state.AddItem(u"LK_USER", user);
  state.AddItem(u"LK_CLIENT_MACHINE_NAME", u"desk-7");
  state.AddItem(u"LK_LOCK_TIME_OUT", u"2");
  CFRec answer;
  answer.AddItem(u"CUSTOMIZATION_0", state.GetRecordString());
  return KxToUtf8(std::u16string(answer.GetRecordString().GetString()));
}

TEST_F(CustomizationTest, LockObjectLocksTheCustomizationOnceWhileTheLockIsTheUsersAndFresh) {
  CComPtr<CCustomization> root = MakeRoot();
  // One answer is enough for the two LockObject calls below, as the second must not reach the
  // server.
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer(true, u"alice")));
  VARIANT_BOOL locked = VARIANT_FALSE;
  ASSERT_EQ(root->LockObject(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  const auto calls = Server().CallsOf("ObjectLock");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_FALSE(calls[0].arguments.empty());
  // The first argument is itself a record in UTF-8, so it is converted and parsed before its items
  // can be compared.
  CFRec request(CBstr(KxFromUtf8(calls[0].arguments[0].value).c_str()));
  ASSERT_EQ(request.ReadRecord(), 1);
  EXPECT_EQ(std::u16string(request.GetValue(u"TYPE")), u"CUSTOMIZATION");
  EXPECT_EQ(std::u16string(request.GetValue(u"KEY")), u"0");

  // Mine and fresh: no second request, and IsLocked needs no server either.
  ASSERT_EQ(root->LockObject(&locked), S_OK);
  EXPECT_EQ(Server().CallsOf("ObjectLock").size(), 1u);
  VARIANT_BOOL isLocked = VARIANT_FALSE;
  ASSERT_EQ(root->get_IsLocked(&isLocked), S_OK);
  EXPECT_EQ(isLocked, VARIANT_TRUE);
  // No further answer is queued for this: user and machine are the LK_ items of the lock answer
  // above.
  kxtest::OutBstr user, machine;
  ASSERT_EQ(root->GetLockParams(&user, &machine), S_OK);
  EXPECT_EQ(user.Text(), u"alice");
  EXPECT_EQ(machine.Text(), u"desk-7");

  Server().Enqueue("ObjectUnlock", kxtest::TextAnswer(""));
  EXPECT_EQ(root->UnLockObject(), S_OK);
  EXPECT_EQ(Server().CallsOf("ObjectUnlock").size(), 1u);
}

TEST_F(CustomizationTest, ALockHeldByAnotherUserIsRefused) {
  CComPtr<CCustomization> root = MakeRoot();
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer(false, u"bob")));
  // Starts as the opposite of the expected value, so the check below shows that the refused call
  // wrote the result itself.
  VARIANT_BOOL locked = VARIANT_TRUE;
  // 10720 is 0x29E0, so the expected code is 0x800429E0.
  EXPECT_EQ(root->LockObject(&locked), static_cast<HRESULT>(0x80040000 | 10720));
  EXPECT_EQ(locked, VARIANT_FALSE);
  // A null result pointer gets E_POINTER, with no lock answer queued for the call.
  EXPECT_EQ(root->LockObject(nullptr), E_POINTER);
}

}  // namespace
}  // namespace custtest
