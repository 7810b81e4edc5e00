// The error builders: the HRESULT each settles, the message parts and the source that reach the
// thread's error information, the code-to-text map, and CGenException.
#include "runtime/errors/make_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "marvalis/runtime/errors/published_details.h"
#include "marvalis/runtime/errors/published_error.h"
#include "kx/comerror.h"
#include "kx/lasterror.h"
#include "kx/stringtable.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"

using kx_test::DetailsOf;
using kx_test::PublishedError;
using kx_test::TakePublishedError;

namespace {

// The fallback for codes that have no text of their own. It is published as the description, so an
// unmapped code still gives a readable error.
constexpr char16_t kNoText[] = u"Unexpected Error : error code has no string attached";
// SetUp registers a ProgID for this id, and the builders given it must report that ProgID as the
// error's source.
const CLSID kSourceClass = {0xC5CBD7B2, 0x490C, 0x45F5, {0x8C, 0x40, 0xB8, 0xC3, 0xD1, 0x08, 0xE6, 0xD7}};
// Any non-null interface id will do. It is passed to a builder to show that the published guid
// stays GUID_NULL all the same.
const IID kSomeIid = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};

// Formats the builders load by id; ids no other entry uses.
constexpr UINT kFormatOneId = 64001;
// The formats differ in their number of %s fields, one for the integer overload and two for the
// overload with two strings, and each must match its caller below.
constexpr UINT kFormatTwoId = 64002;
const KxStringResource kTestStrings[] = {{kFormatOneId, u"Value %s is out of range."},
                                         {kFormatTwoId, u"Field %s of %s"}};

// Returns a reference that the caller owns, or null when the object cannot be created. Releasing
// the creating interface leaves the object alive through the one obtained by QueryInterface.
IErrorInfo* ErrorObject(const char16_t* description) {
  ICreateErrorInfo* create = nullptr;
  if (CreateErrorInfo(&create) != S_OK) return nullptr;
  // The cast just fits the parameter type of the interface, which takes a non-const string.
  create->SetDescription(const_cast<LPOLESTR>(description));
  IErrorInfo* info = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  create->Release();
  return info;
}

class MakeErrorTest : public testing::Test {
 protected:
  // Runs once, before the first test of the fixture, so the format ids can be loaded by the time a
  // builder asks for them.
  static void SetUpTestSuite() {
    KxRegisterStringTable(KxThisModule(), kTestStrings, sizeof(kTestStrings) / sizeof(kTestStrings[0]));
  }
  void SetUp() override {
    kx_test::ClearPublishedError();
    // The cases with a source class depend on this entry. Without it their source would be empty,
    // so a failed registration ends the test here.
    ASSERT_TRUE(kx_test::RegisterProgIdForTest(kSourceClass, u"ZeZidOde80.KxConnection.1"));
  }
  void TearDown() override { kx_test::ClearPublishedError(); }
};

TEST(ErrorForms, OwnCodesAndWindowsCodes) {
  // Both forms keep the low 16 bits of the code and differ in the upper half: 0x8004 for own
  // codes, 0x8007 for Windows codes. 1001 is 0x3E9 and gives 0x800403E9 or 0x800703E9; 70001 is
  // 0x11171 and is cut to 0x1171. Codes of 0 and below pass through the Windows form unchanged,
  // while the own form still cuts them, so 0x80004005 becomes 0x80044005.
  struct Case {
    LONG code;
    HRESULT own;
    HRESULT windows;
  } cases[] = {
      {1001, KX_HR(0x800403E9), KX_HR(0x800703E9)},
      {70001, KX_HR(0x80041171), KX_HR(0x80071171)},  // cut to 16 bits
      {5, KX_HR(0x80040005), KX_HR(0x80070005)},
      {1, KX_HR(0x80040001), KX_HR(0x80070001)},
      {0, KX_HR(0x80040000), 0},                          // 0 and below are HRESULTs already
      {static_cast<LONG>(0x80004005u), KX_HR(0x80044005), E_FAIL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Global::KxCodeToHResult(c.code), c.own) << c.code;
    EXPECT_EQ(Global::WinCodeToHResult(c.code), c.windows) << c.code;
  }
}

TEST(ErrorText, EveryMappedCodeAndTheRest) {
  // The lookup takes the whole LONG. 1001 has a text, but 1001 + 0x10000 has none, although both
  // would give the same HRESULT after the cut to 16 bits.
  struct Case {
    LONG code;
    const char16_t* text;
  } cases[] = {
      {KxOLE_OBJNOTINITIALIZED, u"Zel server is not initialized."},
      {KxOLE_DBNOTCONNECTED, u"Project is not connected."},
      {KxOLE_NONODE, u"Node not found."},
      {PARAM_E_NOT_FOUND, u"Specified parameter does not exist."},
      {PARAM_E_INVALID, u"Invalid parameter."},
      {FIELD_E_NO_EDIT, u"This field cannot be changed directly by user"},
      {COND_E_INVALIDTYPE, u"Invalid condition type."},
      {SERVER_NOT_CONNECTED, u"Zel server is not connected."},
      {GRAPH_DATA_EMPTY, u"Empty graph data."},
      {KxOLE_UNEXPECTED, u"Unknown error"},
      {KxOLE_INVALID_OBJECT, u"This object is unknown or not supported by the function"},
      {KxOLE_OBJECT_NOT_INITIALIZED, u"Object has not been initialized"},
      {KxOLE_FIELD_ONLY_FOR_VIRTUAL, u"Field exists only for virtual object."},
      {KxOLE_GENERROR, kNoText},
      {0, kNoText},
      {-1001, kNoText},
      {1001 + 0x10000, kNoText},  // exact match: no cut to 16 bits
      {KxOLE_CHANGE_ENTITY_FOLDER_EXISTS, kNoText},
  };
  // Both sides are compared as strings, since comparing pointers would fail for equal text at
  // different addresses.
  for (const Case& c : cases) EXPECT_EQ(std::u16string(Global::KxErrorText(c.code)), c.text) << c.code;
}

TEST(ErrorText, ResourceIdsWithoutStringsGiveEmptyText) {
  // Resource 139 holds the same sentence that the code map gives for 1001. Resource ids and error
  // codes are separate number ranges, so one must not be passed for the other.
  EXPECT_EQ(std::u16string(CBstrFromResourceId(139)), u"Zel server is not initialized.");
  EXPECT_EQ(std::u16string(CBstrFromResourceId(609)), u"Today");
  EXPECT_TRUE(CBstrFromResourceId(9999).IsEmpty());
  EXPECT_TRUE(CBstrFromResourceId(0).IsEmpty());
}

// The numbers matter beyond the enumeration, because the builders put their low 16 bits into the
// HRESULT. An enumerator inserted without a value of its own would shift those after it and change
// the results callers receive.
TEST(ErrorCodes, EnumerationKeepsItsNumbers) {
  EXPECT_EQ(KxOLE_OBJNOTINITIALIZED, 1001);
  EXPECT_EQ(KxOLE_VCS_VERSIONEXISTS, 1063);  // after the gap 1056..1062
  EXPECT_EQ(KxOLE_REQUEST_CANCELLED, 1153);
  EXPECT_EQ(KxOLE_E_CHACHE, 6700);
  EXPECT_EQ(KxOLE_ZEL_VERSION_NOT_COMPATIBLE, 30005);
  EXPECT_EQ(KxOLE_CHANGE_ENTITY_FOLDER_EXISTS, 50056);
  KxAPI_ERRORCODES typed = KxOLE_UNEXPECTED;
  EXPECT_EQ(typed, 5000);
}

// One builder call and what it must leave behind. The call is wrapped in a function so that it
// runs inside the loop, just before its error is taken, and not while the table is being built.
struct BuilderCase {
  const char* name;
  std::function<HRESULT()> build;
  HRESULT hr;
  const char16_t* description;
  const char16_t* details;
  const char16_t* source;
};

TEST_F(MakeErrorTest, BuildersSettleResultMessageAndSource) {
  const char16_t* progid = u"ZeZidOde80.KxConnection.1";
  // The argument types choose the overload: the cast null pointer selects the one with a text, and
  // 140u the one with a string id. A null text or an id without a string gives an empty
  // description, not the mapped text, whereas MakeKxError2 keeps the mapped text and puts the
  // caller's text in the details. The results follow from the codes: 1021 is 0x3FD, 5000 is 0x1388
  // and 6000 is 0x1770.
  BuilderCase cases[] = {
      {"map text", [] { return Global::MakeKxError(1001, GUID_NULL, GUID_NULL); }, KX_HR(0x800403E9),
       u"Zel server is not initialized.", u"", u""},
      {"code without text", [] { return Global::MakeKxError(70001, GUID_NULL, GUID_NULL); }, KX_HR(0x80041171),
       kNoText, u"", u""},
      {"source class", [] { return Global::MakeKxError(1021, kSourceClass, kSomeIid); }, KX_HR(0x800403FD),
       u"Project is not connected.", u"", progid},
      {"own text split", [] { return Global::MakeKxError(1021, u"Failed[ERR_SEP]why", kSourceClass, GUID_NULL); },
       KX_HR(0x800403FD), u"Failed", u"why", progid},
      {"null text", [] { return Global::MakeKxError(1021, static_cast<const WCHAR*>(nullptr), GUID_NULL, GUID_NULL); },
       KX_HR(0x800403FD), u"", u"", u""},
      {"string id", [] { return Global::MakeKxError(5000, 140u, GUID_NULL, GUID_NULL); }, KX_HR(0x80041388),
       u"Unknown error", u"", u""},
      {"string id without string", [] { return Global::MakeKxError(5000, 9999u, GUID_NULL, GUID_NULL); },
       KX_HR(0x80041388), u"", u"", u""},
      {"kx error 2 keeps its text", [] { return Global::MakeKxError2(1023, u"node 17", GUID_NULL, GUID_NULL); },
       KX_HR(0x800403FF), u"Node not found.", u"node 17", u""},
      {"kx error 2 without text", [] { return Global::MakeKxError2(1023, nullptr, GUID_NULL, GUID_NULL); },
       KX_HR(0x800403FF), u"Node not found.", u"", u""},
      {"noncreatable, map text",
       [] { return Global::MakeKxError4NoncreatableCoclass(5000, u"CComponentFactory", u"AddItem", nullptr); },
       KX_HR(0x80041388), u"Unknown error", u"", u"CComponentFactory::AddItem"},
      {"noncreatable, own text",
       [] { return Global::MakeKxError4NoncreatableCoclass(6000, u"CList", u"Item", u"Gone[ERR_SEP]id 3"); },
       KX_HR(0x80041770), u"Gone", u"id 3", u"CList::Item"},
      {"com error with information",
       [] { return Global::MakeKxError(_com_error(E_ACCESSDENIED, ErrorObject(u"server said no")), kSourceClass, GUID_NULL); },
       E_ACCESSDENIED, u"server said no", u"", progid},
      {"com error without information", [] { return Global::MakeKxError(_com_error(E_NOTIMPL), GUID_NULL, GUID_NULL); },
       E_NOTIMPL, u"", u"", u""},
      {"plain HRESULT", [] { return Global::MakeError(E_NOTIMPL, u"later", GUID_NULL, GUID_NULL); }, E_NOTIMPL,
       u"later", u"", u""},
      {"plain zero", [] { return Global::MakeError(0, u"odd", GUID_NULL, GUID_NULL); }, DISP_E_EXCEPTION, u"odd", u"",
       u""},
      {"plain string id", [] { return Global::MakeError(E_FAIL, 367u, GUID_NULL, GUID_NULL); }, E_FAIL,
       u"Can't modify read-only property.", u"", u""},
      {"windows 5", [] { return Global::MakeWinError(5, u"t", GUID_NULL, GUID_NULL); }, KX_HR(0x80070005), u"t", u"",
       u""},
      {"windows 0", [] { return Global::MakeWinError(0, u"t", GUID_NULL, GUID_NULL); }, DISP_E_EXCEPTION, u"t", u"",
       u""},
      {"windows negative",
       [] { return Global::MakeWinError(static_cast<LONG>(0x80004005u), u"t", GUID_NULL, GUID_NULL); }, E_FAIL, u"t",
       u"", u""},
      {"field not changeable", [] { return Global::FieldNotChangeableError(); }, KX_HR(0x80040518),
       u"Can't modify read-only property.", u"", u""},
  };
  for (const BuilderCase& c : cases) {
    // The call must come before the error is taken, since the returned HRESULT and the published
    // error are two results of the same build.
    EXPECT_EQ(c.build(), c.hr) << c.name;
    PublishedError published = TakePublishedError();
    // Stops at the first builder that publishes nothing, as the comparisons below would then
    // report only default values.
    ASSERT_TRUE(published.present) << c.name;
    EXPECT_EQ(published.description, c.description) << c.name;
    EXPECT_EQ(DetailsOf(published), c.details) << c.name;
    // Details must also be readable through plain IErrorInfo, where they travel as the help file.
    EXPECT_EQ(published.help_file, c.details) << c.name;
    EXPECT_EQ(published.help_context, 0u) << c.name;
    EXPECT_EQ(published.source, c.source) << c.name;
    EXPECT_EQ(published.guid, GUID_NULL) << c.name;  // the interface id is not used
  }
}

TEST_F(MakeErrorTest, OperationSystemErrors) {
  // The description is the same for all of these. What differs goes into the details, in the order
  // context, system message, second text. A code without a system message adds nothing: 99999
  // leaves just "ctx", and as 0x1869F it is cut to give 0x8007869F.
  BuilderCase cases[] = {
      {"context and code", [] { return Global::MakeFormatError(u"Log Error : ", 2); }, KX_HR(0x80070002),
       u"Operation System Error", u"Log Error : The system cannot find the file specified.\r\n", u""},
      {"context id", [] { return Global::MakeFormatError(139u, 3); }, KX_HR(0x80070003), u"Operation System Error",
       u"Zel server is not initialized.The system cannot find the path specified.\r\n", u""},
      {"code the system has no text for", [] { return Global::MakeFormatError(u"ctx", 99999); }, KX_HR(0x8007869F),
       u"Operation System Error", u"ctx", u""},
      {"second text kept", [] { return Global::MakeFormatError2(u"Copy : ", u"C:\\a.txt", 5); }, KX_HR(0x80070005),
       u"Operation System Error", u"Copy : Access is denied.\r\nC:\\a.txt", u""},
      {"second text null", [] { return Global::MakeFormatError2(u"Copy : ", nullptr, 5); }, KX_HR(0x80070005),
       u"Operation System Error", u"Copy : Access is denied.\r\n", u""},
  };
  for (const BuilderCase& c : cases) {
    // Clears what an earlier case may have left, so the message has to come from the code passed
    // in and not from the thread's last error.
    SetLastError(0);
    EXPECT_EQ(c.build(), c.hr) << c.name;
    PublishedError published = TakePublishedError();
    EXPECT_EQ(published.description, c.description) << c.name;
    EXPECT_EQ(DetailsOf(published), c.details) << c.name;
    EXPECT_EQ(published.source, c.source) << c.name;
  }
}

TEST_F(MakeErrorTest, OperationSystemErrorOfZeroDescribesTheLastError) {
  // Both overloads are tried, because the one with an id has to load a string first and that call
  // could change the last error.
  for (bool by_id : {false, true}) {
    // Set again in each pass, since the calls of the previous pass may have changed it.
    SetLastError(ERROR_ACCESS_DENIED);
    // The string lookup of the context id must not replace the error being described.
    HRESULT hr = by_id ? Global::MakeFormatError(9999u, 0) : Global::MakeFormatError(u"ctx:", 0);
    // The code 0 stays 0 as a Windows result, and publishing turns a 0 into DISP_E_EXCEPTION. The
    // access-denied code therefore shows up in the text but not in the HRESULT.
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    // Id 9999 has no string, so the context is empty and the details consist of the system message
    // alone. The pass with a text keeps "ctx:" in front.
    EXPECT_EQ(DetailsOf(TakePublishedError()), std::u16string(by_id ? u"" : u"ctx:") + u"Access is denied.\r\n");
  }
}

TEST_F(MakeErrorTest, FormattedOwnErrors) {
  // A format is filled only if it asks for no more than the given strings. One that wants a
  // number, or three strings where two are given, is published as it stands, so no missing
  // argument is read. Widths and %% work as usual: "100%% [%3s]" with "a" gives "100% [  a]". The
  // split comes after the filling, which turns "%s[ERR_SEP]%s" into description "head" and details
  // "tail".
  BuilderCase cases[] = {
      {"two strings", [] { return Global::MakeFormatKxError(1202, u"Bad %s in %s", u"a", u"b"); }, KX_HR(0x800404B2),
       u"Bad a in b", u"", u""},
      {"one string", [] { return Global::MakeFormatKxError(1202, u"Bad %s.", u"a", nullptr); }, KX_HR(0x800404B2),
       u"Bad a.", u"", u""},
      {"width and percent", [] { return Global::MakeFormatKxError(1202, u"100%% [%3s]", u"a", nullptr); },
       KX_HR(0x800404B2), u"100% [  a]", u"", u""},
      {"format asking for a number is not filled",
       [] { return Global::MakeFormatKxError(1202, u"Bad %d", u"a", nullptr); }, KX_HR(0x800404B2), u"Bad %d", u"",
       u""},
      {"format asking for three strings is not filled",
       [] { return Global::MakeFormatKxError(1202, u"%s%s%s", u"a", u"b"); }, KX_HR(0x800404B2), u"%s%s%s", u"", u""},
      {"format from the string table",
       [] { return Global::MakeFormatKxError(1202, kFormatTwoId, u"BG_STATUS", u"BUG"); }, KX_HR(0x800404B2),
       u"Field BG_STATUS of BUG", u"", u""},
      {"integer argument", [] { return Global::MakeFormatKxError(1202, kFormatOneId, -5); }, KX_HR(0x800404B2),
       u"Value -5 is out of range.", u"", u""},
      {"format split", [] { return Global::MakeFormatKxError(1202, u"%s[ERR_SEP]%s", u"head", u"tail"); },
       KX_HR(0x800404B2), u"head", u"tail", u""},
  };
  for (const BuilderCase& c : cases) {
    // All of these use code 1202, which is 0x4B2, so the result stays 0x800404B2 whether or not
    // the format could be filled.
    EXPECT_EQ(c.build(), c.hr) << c.name;
    PublishedError published = TakePublishedError();
    EXPECT_EQ(published.description, c.description) << c.name;
    EXPECT_EQ(DetailsOf(published), c.details) << c.name;
  }
}

TEST_F(MakeErrorTest, EachBuildReplacesTheThreadsError) {
  // Neither result is used and the first error is left unread on purpose: the slot holds one
  // error, and the second build must overwrite the first, not queue behind it.
  Global::MakeKxError(1001, GUID_NULL, GUID_NULL);
  Global::MakeKxError(1021, GUID_NULL, GUID_NULL);
  EXPECT_EQ(TakePublishedError().description, u"Project is not connected.");
  // The take above emptied the slot, so a second one finds nothing, not the older error.
  EXPECT_FALSE(TakePublishedError().present);
}

TEST(GenException, CarriesCodeAndMessageAndCopies) {
  try {
    throw CGenException(1001, u"No space allowed in Tag");
  } catch (const CGenException& caught) {
    // A thrown exception may be copied on its way to the handler, so the copy has to carry
    // everything the original does.
    const CGenException copy(caught);
    for (const CGenException* e : {&caught, &copy}) {
      EXPECT_EQ(e->Code(), 1001);
      EXPECT_EQ(std::u16string(e->Message()), u"No space allowed in Tag");
      // The constructor sets just the code and the message. The three extra texts and the number
      // start out empty and zero until someone fills them in.
      EXPECT_TRUE(e->text1_.IsEmpty());
      EXPECT_TRUE(e->text2_.IsEmpty());
      EXPECT_TRUE(e->text3_.IsEmpty());
      EXPECT_EQ(e->number_, 0);
    }
  }
  // A null message is allowed and becomes an empty one.
  CGenException assigned(0, nullptr);
  EXPECT_TRUE(assigned.Message().IsEmpty());
  CGenException source(7, u"x");
  // These are set after construction, so the checks below show that assignment copies the extra
  // members as well as the code and message.
  source.text2_ = u"kept";
  source.number_ = 3;
  assigned = source;
  EXPECT_EQ(assigned.Code(), 7);
  EXPECT_EQ(std::u16string(assigned.text2_), u"kept");
  EXPECT_EQ(assigned.number_, 3);
}

}  // namespace
