// Publishing errors: the split at the first "[ERR_SEP]", the fields of the error object, the
// source from a class id or a method, the result for HRESULT 0, and the error log record.
#include "runtime/errors/set_error_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/errors/kx_error_info.h"
#include "marvalis/runtime/errors/published_details.h"
#include "marvalis/runtime/errors/published_error.h"
#include "runtime_errors.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"

using kx_test::DetailsOf;
using kx_test::PublishedError;
using kx_test::TakePublishedError;

namespace {

// The source test expects an empty source for this id before it registers a ProgID, so nothing
// that runs earlier may register the same id.
const CLSID kSourceClass = {0x0A3D3A7A, 0xA798, 0x4437, {0x91, 0xB6, 0x87, 0x0D, 0x71, 0xDB, 0x0C, 0x10}};

// The error slot belongs to the thread and outlives a test, so it is emptied on both sides. An
// error left by one test would otherwise satisfy the "present" check of the next.
class ErrorInfoTest : public testing::Test {
 protected:
  void SetUp() override { kx_test::ClearPublishedError(); }
  void TearDown() override {
    kx_test::ClearPublishedError();
    // A test may point this at a queue on its own stack. The pointer has to be gone before the
    // next test publishes an error.
    g_pLogMQ = nullptr;
  }
};

TEST_F(ErrorInfoTest, SplitsAtTheFirstSeparator) {
  // Only the first complete separator splits. "A[ERR_SEP]B[ERR_SEP]C" gives "A" and "B[ERR_SEP]C",
  // while a separator without its closing bracket stays in the description as plain text.
  struct Case {
    const char16_t* text;
    const char16_t* description;
    const char16_t* details;
  } cases[] = {
      {u"Message[ERR_SEP]Detail", u"Message", u"Detail"},
      {u"No separator", u"No separator", u""},
      {u"Ends with it[ERR_SEP]", u"Ends with it", u""},
      {u"[ERR_SEP]only detail", u"", u"only detail"},
      {u"A[ERR_SEP]B[ERR_SEP]C", u"A", u"B[ERR_SEP]C"},
      {u"Almost[ERR_SEP", u"Almost[ERR_SEP", u""},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetKxErrorInfo(CBstr(c.text), CBstr(u"Src"), E_FAIL), E_FAIL);
    // Taking the error also empties the slot, so each pass sees what its own call published.
    PublishedError published = TakePublishedError();
    ASSERT_TRUE(published.present) << KxToUtf8(c.text);
    EXPECT_EQ(published.description, c.description) << KxToUtf8(c.text);
    EXPECT_EQ(DetailsOf(published), c.details) << KxToUtf8(c.text);
    // The details are expected twice: through IKxErrorInfo and, for readers that know just
    // IErrorInfo, in the help file field.
    EXPECT_EQ(published.help_file, c.details) << KxToUtf8(c.text);
    // PublishedError starts this field at 0xFFFFFFFF, so a zero shows that the getter really wrote
    // it.
    EXPECT_EQ(published.help_context, 0u);
    EXPECT_EQ(published.source, u"Src");
    EXPECT_EQ(published.guid, GUID_NULL);
  }
}

TEST_F(ErrorInfoTest, ReturnsTheGivenResultAndNeverSuccessForZero) {
  // S_FALSE is a success code with the value 1, yet it comes back unchanged. The replacement by
  // DISP_E_EXCEPTION below concerns the value 0, which a caller would read as S_OK.
  for (HRESULT hr : {E_FAIL, KX_HR(0x800403E9), KX_HR(0x80070005), S_FALSE}) {
    EXPECT_EQ(SetKxErrorInfo(CBstr(u"x"), CBstr(u""), hr), hr);
    EXPECT_TRUE(TakePublishedError().present);
  }
  EXPECT_EQ(SetKxErrorInfo(CBstr(u"x"), CBstr(u""), 0), DISP_E_EXCEPTION);
  EXPECT_EQ(TakePublishedError().description, u"x");  // published all the same
}

TEST_F(ErrorInfoTest, SourceFromClassIdIsItsProgIdOrEmpty) {
  // A null class id still publishes the error; it merely leaves the source empty.
  EXPECT_EQ(SetErrorInfoFromCLSID(u"t", GUID_NULL, E_FAIL), E_FAIL);
  EXPECT_EQ(TakePublishedError().source, u"");
  EXPECT_EQ(SetErrorInfoFromCLSID(u"t", kSourceClass, E_FAIL), E_FAIL);
  EXPECT_EQ(TakePublishedError().source, u"");  // not registered
  // Has to follow the unregistered case above, because the ProgID written here changes the answer
  // for the same class id.
  ASSERT_TRUE(kx_test::RegisterProgIdForTest(kSourceClass, u"ZeZidOde80.WarningInfo.1"));
  EXPECT_EQ(SetErrorInfoFromCLSID(u"t", kSourceClass, KX_HR(0x80040001)), KX_HR(0x80040001));
  PublishedError published = TakePublishedError();
  EXPECT_EQ(published.source, u"ZeZidOde80.WarningInfo.1");
  EXPECT_EQ(published.description, u"t");
  // Both fallbacks at once: a null text becomes an empty description and the result 0 becomes
  // DISP_E_EXCEPTION.
  EXPECT_EQ(SetErrorInfoFromCLSID(nullptr, GUID_NULL, 0), DISP_E_EXCEPTION);
  EXPECT_EQ(TakePublishedError().description, u"");
}

TEST_F(ErrorInfoTest, SourceFromMethodJoinsClassAndMethod) {
  // The text is split here too, so "m[ERR_SEP]d" arrives as description "m" and details "d".
  EXPECT_EQ(SetErrorInfoFromMethod(u"m[ERR_SEP]d", u"CComponentFactory", u"AddItem", E_FAIL), E_FAIL);
  PublishedError published = TakePublishedError();
  EXPECT_EQ(published.source, u"CComponentFactory::AddItem");
  EXPECT_EQ(published.description, u"m");
  EXPECT_EQ(DetailsOf(published), u"d");
}

TEST_F(ErrorInfoTest, ObjectGettersRefuseNullOutputs) {
  CComObject<CKxErrorInfo>* object = nullptr;
  ASSERT_EQ(CComObject<CKxErrorInfo>::CreateInstance(&object), S_OK);
  // CreateInstance hands out an object with a reference count of zero. This reference keeps it
  // alive through the QueryInterface and Release below, until the last Release destroys it.
  object->AddRef();
  EXPECT_EQ(object->GetGUID(nullptr), E_POINTER);
  EXPECT_EQ(object->GetSource(nullptr), E_POINTER);
  EXPECT_EQ(object->GetDescription(nullptr), E_POINTER);
  EXPECT_EQ(object->GetHelpFile(nullptr), E_POINTER);
  EXPECT_EQ(object->GetHelpContext(nullptr), E_POINTER);
  EXPECT_EQ(object->get_Details(nullptr), E_POINTER);
  // Each getter hands out its own copy.
  object->description_ = u"d";
  BSTR first = nullptr, second = nullptr;
  ASSERT_EQ(object->GetDescription(&first), S_OK);
  ASSERT_EQ(object->GetDescription(&second), S_OK);
  // Each caller frees the string it gets, so two calls returning the same pointer would end in a
  // double free.
  EXPECT_NE(first, second);
  EXPECT_EQ(kxtest::TakeText(first), u"d");
  EXPECT_EQ(kxtest::TakeText(second), u"d");
  // Reachable as IErrorInfo and IKxErrorInfo.
  IErrorInfo* info = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  info->Release();
  object->Release();
}

TEST_F(ErrorInfoTest, WritesOneErrorRecordNamedAfterTheSource) {
  CLogMQ queue(CLogMQ::kErrorsOnly);
  g_pLogMQ = &queue;
  // The log prefers the technical part: "Shown[ERR_SEP]Technical" logs "Technical". With no
  // details, or with nothing after the separator, the description is logged instead.
  struct Case {
    const char16_t* text;
    HRESULT hr;
    const char16_t* logged;  // the details, else the description
  } cases[] = {
      {u"Shown[ERR_SEP]Technical", KX_HR(0x800403FD), u"Technical"},
      {u"Shown only", KX_HR(0x800403FD), u"Shown only"},
      {u"Shown[ERR_SEP]", KX_HR(0x800403FD), u"Shown"},
  };
  for (const Case& c : cases) {
    SetKxErrorInfo(CBstr(c.text), CBstr(u"CKxConnection::Connect"), c.hr);
    TakePublishedError();
    // One call makes one record. TakeBatch below removes it, which lets every pass expect a size
    // of exactly 1.
    ASSERT_EQ(queue.Size(), 1u);
    CBstr text;
    queue.TakeBatch(1, text);
    CFRec record(text);
    ASSERT_EQ(record.ReadRecord(), 1) << KxToUtf8(std::u16string(text, text.GetLength()));
    EXPECT_EQ(std::u16string(record.GetValue(u"METHOD")), u"CKxConnection::Connect");
    EXPECT_EQ(std::u16string(record.GetValue(u"TYPE")), u"ERR");
    // The result stands in front of the text as lower-case hex, so the first case gives
    // "0x800403fd : Technical".
    EXPECT_EQ(std::u16string(record.GetValue(u"Text0")), std::u16string(u"0x800403fd : ") + c.logged);
    EXPECT_TRUE(record.IsAttribute(u"Thread"));
    EXPECT_TRUE(record.IsAttribute(u"StartTime"));
    EXPECT_TRUE(record.IsAttribute(u"EndTime"));
    EXPECT_FALSE(record.IsAttribute(u"Clock"));
    EXPECT_FALSE(record.IsAttribute(u"Text1"));
  }
}

}  // namespace
