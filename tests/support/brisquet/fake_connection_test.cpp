/*
 * Checks the scripted connection, its record set and list, and the class registration helper by
 * calling them as a late-bound client would, by member name through IDispatch. The tests script a
 * fake through its shared state, call it and compare the answers as text and the errors as
 * HRESULTs. The journal then shows which calls arrived, with their arguments. The last test goes
 * through CoCreateInstance instead and depends on scopes: the registrations end with the inner
 * block, while the fake outlives them.
 */
#include "support/brisquet/fake_connection.h"

#include <gtest/gtest.h>

#include "kx/com/activation.h"
#include "kx/comerror.h"
#include "kx/errorinfo.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/brisquet/connection_classes.h"
#include "support/com_text.h"

namespace {

using kxtest::FakeConnection;
using kxtest::LateJournal;
using Calls = std::vector<std::string>;

std::u16string Get(IDispatch* object, const char16_t* member, std::initializer_list<_variant_t> args = {}) {
  return kxtest::VariantText(KxDispatchCall(object, member, DISPATCH_PROPERTYGET, args));
}

// Turns the thrown _com_error back into its HRESULT, and gives S_OK when the call succeeds. For a
// failure raised inside a handler the tests expect the handler's own code, such as E_INVALIDARG,
// not the DISP_E_EXCEPTION that Invoke returns.
HRESULT Failure(IDispatch* object, const char16_t* member, WORD kind, std::initializer_list<_variant_t> args = {}) {
  try {
    KxDispatchCall(object, member, kind, args);
  } catch (const _com_error& e) {
    return e.Error();
  }
  return S_OK;
}

TEST(FakeConnectionTest, ConnectingAndReleasingChangeTheFlags) {
  auto journal = std::make_shared<LateJournal>();
  FakeConnection connection(journal);
  IDispatch* object = connection.object;
  EXPECT_EQ(Get(object, u"Connected"), u"false");
  KxDispatchCall(object, u"InitConnectionEx", DISPATCH_METHOD, {_variant_t(u"http://h")});
  KxDispatchCall(object, u"ConnectProject", DISPATCH_METHOD, {_variant_t(u"QA.Billing"), _variant_t(u"ann"), _variant_t(u"pw")});
  EXPECT_EQ(Get(object, u"ProjectConnected"), u"true");
  EXPECT_EQ(Get(object, u"ProjectName"), u"QA.Billing");
  // The project is still connected here, so this also checks that releasing the connection clears
  // both flags.
  KxDispatchCall(object, u"ReleaseConnection", DISPATCH_METHOD);
  EXPECT_EQ(Get(object, u"Connected"), u"false");
  EXPECT_EQ(Get(object, u"ProjectConnected"), u"false");
  EXPECT_EQ(journal->Matching("Connection.ConnectProject"), (Calls{"Connection.ConnectProject(QA.Billing, ann, pw)"}));
}

TEST(FakeConnectionTest, ProductInfoAnswersItsVersionByReferenceOrIsMissing) {
  FakeConnection connection(std::make_shared<LateJournal>());
  connection.state->major = 9;
  connection.state->minor = 1;
  _variant_t product = KxDispatchCall(connection.object, u"ProductInfo", DISPATCH_PROPERTYGET);
  ASSERT_EQ(product.vt, VT_DISPATCH);
  LONG numbers[3] = {0, 0, 0};
  // Each VARIANT holds only the address of a number. Copying it into a _variant_t copies that
  // address, so the answers land in `numbers`, which must outlive the call.
  VARIANT refs[3];
  for (int i = 0; i < 3; ++i) {
    refs[i].vt = VT_BYREF | VT_I4;
    refs[i].plVal = &numbers[i];
  }
  KxDispatchCall(product.pdispVal, u"ZnVersion", DISPATCH_METHOD, {_variant_t(refs[0]), _variant_t(refs[1]), _variant_t(refs[2])});
  EXPECT_EQ(numbers[0], 9);
  EXPECT_EQ(numbers[1], 1);
  // Only major and minor were scripted, so the build is the default from ConnectionState.
  EXPECT_EQ(numbers[2], 1234);

  // The state is shared with the object's handlers, so a change made after construction counts
  // from the next call.
  connection.state->productInfo = false;
  EXPECT_EQ(Failure(connection.object, u"ProductInfo", DISPATCH_PROPERTYGET), DISP_E_MEMBERNOTFOUND);
}

TEST(FakeConnectionTest, KxParamsAnswersTheScriptedValueOrEmpty) {
  FakeConnection connection(std::make_shared<LateJournal>());
  connection.state->params[u"DZ DirectFileAccess"] = u"Y";
  EXPECT_EQ(Get(connection.object, u"KxParams", {_variant_t(u"DZ DirectFileAccess")}), u"Y");
  EXPECT_EQ(Get(connection.object, u"KxParams", {_variant_t(u"other")}), u"");
}

TEST(FakeConnectionTest, TheCommandRecordsItsTextAndItsRecordSetWalksTheTable) {
  auto journal = std::make_shared<LateJournal>();
  FakeConnection connection(journal);
  connection.state->table = {{u"TS_TEST_ID", u"TS_NAME"}, {{_variant_t(1L), _variant_t(u"Login")}, {_variant_t(2L), _variant_t(u"Logout")}}};
  _variant_t command = KxDispatchCall(connection.object, u"Command", DISPATCH_PROPERTYGET);
  KxDispatchCall(command.pdispVal, u"CommandText", DISPATCH_PROPERTYPUT, {_variant_t(u"SELECT 1")});
  _variant_t set = KxDispatchCall(command.pdispVal, u"Execute", DISPATCH_METHOD);
  ASSERT_EQ(set.vt, VT_DISPATCH);
  // A borrowed pointer: `set` holds the reference and must stay in scope while `rows` is used.
  IDispatch* rows = set.pdispVal;
  EXPECT_EQ(Get(rows, u"RecordCount"), u"2");
  EXPECT_EQ(Get(rows, u"ColCount"), u"2");
  EXPECT_EQ(Get(rows, u"ColName", {_variant_t(1L)}), u"TS_NAME");
  // The column is stored as TS_NAME, so this read also proves that case is ignored. The position
  // is still 0, hence the first row's value.
  EXPECT_EQ(Get(rows, u"FieldValue", {_variant_t(u"ts_name")}), u"Login");
  KxDispatchCall(rows, u"Next", DISPATCH_METHOD);
  EXPECT_EQ(Get(rows, u"FieldValue", {_variant_t(0L)}), u"2");
  EXPECT_EQ(Get(rows, u"Position"), u"1");
  // Moves from position 1 to 2, which is past the last of the two rows, so the next field read has
  // no row to answer from.
  KxDispatchCall(rows, u"Next", DISPATCH_METHOD);
  EXPECT_EQ(Failure(rows, u"FieldValue", DISPATCH_PROPERTYGET, {_variant_t(0L)}), E_FAIL);
  // The position is still past the end, yet the answer is E_INVALIDARG and not E_FAIL: an unknown
  // column is reported ahead of a missing row.
  EXPECT_EQ(Failure(rows, u"FieldValue", DISPATCH_PROPERTYGET, {_variant_t(u"NOPE")}), E_INVALIDARG);
  // The prefix must match from the start of the entry, so "Connection.Command" and the record
  // set's calls stay out.
  EXPECT_EQ(journal->Matching("Command."), (Calls{"Command.CommandText=SELECT 1", "Command.Execute()"}));
}

TEST(FakeConnectionTest, TheListIsOneBased) {
  CComPtr<kxtest::LateObject> list =
      kxtest::MakeList({_variant_t(u"a"), _variant_t(u"b")}, std::make_shared<LateJournal>());
  EXPECT_EQ(Get(list, u"Count"), u"2");
  EXPECT_EQ(Get(list, u"Item", {_variant_t(1L)}), u"a");
  EXPECT_EQ(Get(list, u"Item", {_variant_t(2L)}), u"b");
  EXPECT_EQ(Failure(list, u"Item", DISPATCH_PROPERTYGET, {_variant_t(0L)}), E_INVALIDARG);
  EXPECT_EQ(Failure(list, u"Item", DISPATCH_PROPERTYGET, {_variant_t(3L)}), E_INVALIDARG);
}

constexpr CLSID kServed = {0x1A2B3C4D, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
// Differs from kServed in the last byte alone, so the two are told apart only if the whole CLSID
// is compared.
constexpr CLSID kRefused = {0x1A2B3C4D, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 9}};

TEST(ConnectionClassesTest, ServesTheFakeRefusesWithItsTextAndIsRevokedAtItsEnd) {
  // Declared outside the block so that the reference count can still be read once the
  // registrations are gone.
  FakeConnection connection(std::make_shared<LateJournal>());
  {
    kxtest::ConnectionClasses classes;
    classes.Serve(kServed, connection.object);
    classes.Refuse(kRefused, REGDB_E_CLASSNOTREG, u"not here");
    CComPtr<IDispatch> made;
    ASSERT_EQ(CoCreateInstance(kServed, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&made)), S_OK);
    EXPECT_EQ(made.p, static_cast<IDispatch*>(connection.object));
    IDispatch* refused = nullptr;
    EXPECT_EQ(CoCreateInstance(kRefused, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&refused)),
              REGDB_E_CLASSNOTREG);
    CComPtr<IErrorInfo> info;
    // GetErrorInfo hands over the thread's error object and clears it, so it is read right after
    // the refused creation. S_OK means there was one.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_EQ(kxtest::TakeText(text), u"not here");
    EXPECT_EQ(classes.Created(kServed), 1);
    // A refused creation is counted like a served one.
    EXPECT_EQ(classes.Created(kRefused), 1);
  }
  IDispatch* after = nullptr;
  EXPECT_EQ(CoCreateInstance(kServed, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&after)),
            REGDB_E_CLASSNOTREG);
  // `made` and the registration have let go by now, so the one reference left is the fake's own.
  EXPECT_EQ(connection.object->References(), 1u);
}

}  // namespace
