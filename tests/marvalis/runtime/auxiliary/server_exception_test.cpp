// The support library's exceptions and the COM-method error protocol: code normalisation (the
// pending Windows error wins over E_FAIL and positive codes), descriptions, cuts, the per-thread
// current interface id, and what reaches the thread's error information.
#include "runtime/auxiliary/server_exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "marvalis/runtime/errors/published_error.h"
#include "kx/codepage.h"
#include "kx/comerror.h"
#include "kx/lasterror.h"
#include "runtime/com/method_boundary.h"

using NAuxiliary::CServerException;
using NAuxiliary::exception_t;
using kx_test::TakePublishedError;

namespace {

// Two ids that differ in all their parts, so a check can tell which method call an id came from.
// In most tests an exception is built with kMethodIid, SetErrorInfo settles its code and publishes
// it on the current thread, and TakePublishedError reads back what arrived there; the method tests
// leave the publishing to KxServerExceptionMethod.
const IID kMethodIid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const IID kOtherIid = {0x66666666, 0x7777, 0x8888, {0x99, 0x99, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}};

// The last Windows error and the published error information belong to the thread, and tests run
// one after another on the same thread. Both are reset before a test, since a leftover Windows
// error would change the codes expected for E_FAIL and for positive codes.
class ServerExceptionTest : public testing::Test {
 protected:
  void SetUp() override {
    kx_test::ClearPublishedError();
    SetLastError(0);
  }
  void TearDown() override { kx_test::ClearPublishedError(); }
};

// The message goes through "%s", so a percent sign in it is not read as a format. A null message
// passes a null format instead, which is a different case from an empty text. The constructor
// captures the last Windows error, so a test that needs one must set it before calling this.
CServerException Make(HRESULT code, const char16_t* message = nullptr, const char* source = "CPath::Set") {
  return message ? CServerException(source, NAuxiliary::CLSID_ProjectRepositorySource, kMethodIid, code, u"%s", message)
                 : CServerException(source, NAuxiliary::CLSID_ProjectRepositorySource, kMethodIid, code, nullptr);
}

TEST_F(ServerExceptionTest, HolderWithoutFailureSetsNothing) {
  CServerException holder = Make(0);
  // Code 0 means no failure, so the holder can be published unconditionally at the end of a method
  // without leaving error information behind.
  EXPECT_EQ(holder.SetErrorInfo(), 0);
  EXPECT_FALSE(TakePublishedError().present);
}

// Normalisation of the code from the Windows errors pending at construction and at publishing.
TEST_F(ServerExceptionTest, CodeNormalisation) {
  struct Case {
    HRESULT code;
    DWORD pending_at_construction;
    DWORD pending_at_publishing;
    HRESULT expected;
  } cases[] = {
      {161, 0, 0, KX_HR(0x800700A1)},         // the code itself is the Windows error
      {161, 2, 0, KX_HR(0x80070002)},         // the captured error wins over the code
      {161, 0, 3, KX_HR(0x80070003)},         // an error pending when publishing wins too
      {161, 2, 3, KX_HR(0x80070002)},         // the captured one first
      {E_FAIL, 5, 0, KX_HR(0x80070005)},      // a pending Windows error beats E_FAIL
      {E_FAIL, 0, 32, KX_HR(0x80070020)},
      {E_FAIL, 0, 0, E_FAIL},
      {E_INVALIDARG, 5, 6, E_INVALIDARG},     // other failures stay as they are
      {E_UNEXPECTED, 5, 0, E_UNEXPECTED},
      {0, 5, 6, 0},                           // no failure stays no failure
  };
  for (const Case& c : cases) {
    // Has to come before Make, because the constructor captures this value. The second
    // SetLastError then replaces it, so that publishing sees another pending error. With code 161,
    // 2 captured and 3 pending, the captured 2 gives 0x80070002.
    SetLastError(c.pending_at_construction);
    CServerException error = Make(c.code, u"x");
    SetLastError(c.pending_at_publishing);
    EXPECT_EQ(error.SetErrorInfo(), c.expected) << std::hex << c.code << " " << c.pending_at_construction << " "
                                                << c.pending_at_publishing;
    kx_test::PublishedError published = TakePublishedError();
    EXPECT_EQ(published.present, c.expected < 0) << std::hex << c.code;
    if (c.expected < 0) {
      // Publishing writes the settled code back into the exception, so Code() afterwards agrees
      // with the returned value.
      EXPECT_EQ(error.Code(), c.expected);
    }
  }
}

TEST_F(ServerExceptionTest, BadPathNameWithoutPendingErrorUsesTheSystemText) {
  // No Windows error is pending here, so the positive code itself is used: 161 is A1 in
  // hexadecimal, which gives 0x800700A1.
  CServerException error = Make(ERROR_BAD_PATHNAME);
  ASSERT_EQ(error.SetErrorInfo(), KX_HR(0x800700A1));
  kx_test::PublishedError published = TakePublishedError();
  ASSERT_TRUE(published.present);
  EXPECT_EQ(published.description, u"CPath::Set:The specified path is invalid");
  EXPECT_EQ(published.guid, kMethodIid);
}

TEST_F(ServerExceptionTest, DescriptionIsSourceColonTextOrTheSystemTextWithoutFinalPeriod) {
  struct Case {
    HRESULT code;
    const char16_t* message;  // null: no format
    const char16_t* expected;
  } cases[] = {
      {E_INVALIDARG, nullptr, u"CPath::Set:The parameter is incorrect"},
      {E_INVALIDARG, u"", u"CPath::Set:The parameter is incorrect"},
      {E_INVALIDARG, u"Name is empty.", u"CPath::Set:Name is empty."},  // own text kept as it is
      {E_UNEXPECTED, nullptr, u"CPath::Set:Catastrophic failure"},
      {KX_HR(0x80041234), nullptr, u"CPath::Set:Unknown exception"},  // no system text
  };
  for (const Case& c : cases) {
    // No Windows error has to be cleared between the rounds, as these codes are neither positive
    // nor E_FAIL and therefore ignore a pending one.
    EXPECT_EQ(Make(c.code, c.message).SetErrorInfo(), c.code);
    EXPECT_EQ(TakePublishedError().description, c.expected);
  }
}

TEST_F(ServerExceptionTest, SourceIsTheProgIdOfTheErrorSourceWhenRegistered) {
  EXPECT_EQ(Make(E_FAIL, u"a").SetErrorInfo(), E_FAIL);
  // Holds only while no ProgID is registered for this class id, so this check must stay ahead of
  // the registration below.
  EXPECT_EQ(TakePublishedError().source, u"");
  ASSERT_TRUE(kx_test::RegisterProgIdForTest(NAuxiliary::CLSID_ProjectRepositorySource, u"Kx.ProjectRepository.1"));
  EXPECT_EQ(Make(E_FAIL, u"a").SetErrorInfo(), E_FAIL);
  kx_test::PublishedError published = TakePublishedError();
  EXPECT_EQ(published.source, u"Kx.ProjectRepository.1");
  EXPECT_EQ(published.description, u"CPath::Set:a");
}

TEST_F(ServerExceptionTest, SourceAndMessageAreCut) {
  std::string source(70, 'S');
  std::u16string message(600, u'm');
  // The limits are 63 bytes for the source and 511 characters for the message. The published
  // description joins the two cut texts with a colon, 575 characters in all, and is not cut again.
  CServerException error = Make(E_FAIL, message.c_str(), source.c_str());
  EXPECT_EQ(std::string(error.Source()), source.substr(0, 63));
  EXPECT_EQ(std::u16string(error.GetText()), message.substr(0, 511));
  error.SetErrorInfo();
  EXPECT_EQ(TakePublishedError().description, KxFromUtf8(source.substr(0, 63)) + u":" + message.substr(0, 511));
}

TEST_F(ServerExceptionTest, SourceCutNeverSplitsACharacter) {
  // 62 ASCII bytes and a two-byte character: the character would straddle the cut at 63.
  std::string source = std::string(62, 'a') + "\xC3\xA9" + "tail";
  CServerException error = Make(E_FAIL, u"x", source.c_str());
  // A plain cut would keep the first byte of the pair and leave broken UTF-8. The whole character
  // is dropped instead, so the source ends one byte below the limit.
  EXPECT_EQ(std::string(error.Source()), std::string(62, 'a'));
}

TEST_F(ServerExceptionTest, MessageIsFormatted) {
  // In this format %s takes a UTF-16 text and %S a narrow one, so the types of the arguments have
  // to match.
  CServerException error("C::M", GUID_NULL, GUID_NULL, E_FAIL, u"%s has %d items (%S)", u"folder", -3, "x");
  EXPECT_EQ(std::u16string(error.GetText()), u"folder has -3 items (x)");
  CServerException empty("C::M", GUID_NULL, GUID_NULL, E_FAIL, nullptr);
  EXPECT_EQ(std::u16string(empty.GetText()), u"");  // empty, not "Unknown exception"
}

TEST_F(ServerExceptionTest, ConstructionCapturesLastErrorAndKeepsIdentifiers) {
  SetLastError(ERROR_ACCESS_DENIED);
  CServerException error("C::M", NAuxiliary::CLSID_ProjectRepositorySource, kMethodIid, 7, u"t");
  EXPECT_EQ(error.LastWindowsError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The code is still 7 although a Windows error was captured: construction only stores the
  // values, and they are combined when SetErrorInfo runs.
  EXPECT_EQ(error.Code(), 7);
  EXPECT_EQ(error.ErrorSource(), NAuxiliary::CLSID_ProjectRepositorySource);
  EXPECT_EQ(error.InterfaceId(), kMethodIid);
}

TEST_F(ServerExceptionTest, CopiesCarryEveryField) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  CServerException original("A::B", NAuxiliary::CLSID_ProjectRepositorySource, kMethodIid, 161, u"orig");
  CServerException copy(original);
  // Starts with another code, message and source, so finding those of the original afterwards
  // proves that the assignment replaced them.
  CServerException assigned = Make(0, u"other", "X::Y");
  assigned = original;
  for (const CServerException* e : {&copy, &assigned}) {
    EXPECT_STREQ(e->Source(), "A::B");
    EXPECT_EQ(std::u16string(e->GetText()), u"orig");
    // With a shared pointer, destroying one exception would leave the others with a dangling text.
    EXPECT_NE(e->GetText(), original.GetText());  // an owned message is duplicated
    EXPECT_EQ(e->LastWindowsError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(e->Code(), 161);
    EXPECT_EQ(e->InterfaceId(), kMethodIid);
  }
  // An assignment that released its old text before copying would lose the message here.
  assigned = assigned;  // self-assignment keeps the message
  EXPECT_EQ(std::u16string(assigned.GetText()), u"orig");
}

TEST_F(ServerExceptionTest, ExceptionTextDefaultsAndCopies) {
  exception_t none;
  EXPECT_EQ(std::u16string(none.GetText()), u"Unknown exception");
  exception_t null_text(nullptr);
  // For exception_t a null text means the default text, unlike CServerException, where a null
  // format gives an empty one.
  EXPECT_EQ(std::u16string(null_text.GetText()), u"Unknown exception");
  exception_t text(u"broken");
  exception_t copy(text);
  exception_t assigned;
  assigned = text;
  EXPECT_EQ(std::u16string(copy.GetText()), u"broken");
  EXPECT_EQ(std::u16string(assigned.GetText()), u"broken");
  EXPECT_NE(copy.GetText(), text.GetText());
}

TEST_F(ServerExceptionTest, AssignmentFromSupportLibraryException) {
  SetLastError(ERROR_ACCESS_DENIED);
  CServerException holder = Make(0);
  holder = exception_t(u"walk failed");
  EXPECT_EQ(holder.Code(), E_FAIL);
  // Make captured the access error, and the assignment has to drop it. If it stayed, publishing
  // would turn E_FAIL into 0x80070005 and blame an unrelated error.
  EXPECT_EQ(holder.LastWindowsError(), 0u);
  EXPECT_STREQ(holder.Source(), "CPath::Set");  // source stays
  EXPECT_EQ(std::u16string(holder.GetText()), u"walk failed");
}

TEST_F(ServerExceptionTest, AssignmentFromComError) {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(u"server said no"));
  IErrorInfo* info = nullptr;
  ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  // Gives up the reference from CreateErrorInfo. The one from QueryInterface keeps the object
  // alive and passes to the _com_error below, so info must not be released here.
  create->Release();
  CServerException holder = Make(0);
  holder = _com_error(E_ACCESSDENIED, info);  // takes the reference
  EXPECT_EQ(holder.Code(), E_ACCESSDENIED);
  EXPECT_EQ(std::u16string(holder.GetText()), u"server said no");

  // This error carries no description, so the text of the previous assignment must be emptied.
  // Otherwise "server said no" would be published in place of the system text.
  holder = _com_error(DISP_E_TYPEMISMATCH);
  EXPECT_EQ(holder.Code(), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(std::u16string(holder.GetText()), u"");
  EXPECT_EQ(holder.SetErrorInfo(), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(TakePublishedError().description, u"CPath::Set:Type mismatch");
}

// ---- the method protocol ----

struct Thrown {
  const char* what;
  std::function<void()> thrower;
  HRESULT expected;
  // The expected text including its source. A CServerException brings its own, while the other
  // kinds get the name of the method that caught them.
  const char16_t* description;
};

TEST_F(ServerExceptionTest, MethodTurnsEachKindOfExceptionIntoItsResult) {
  Thrown cases[] = {
      {"server exception",
       [] {
         // The current interface id is read when the lambda runs inside the method, so it is the
         // kMethodIid set on entry and not the thread's default.
         throw CServerException("CFilter::Parse", NAuxiliary::CLSID_ProjectRepositorySource,
                                NAuxiliary::g_currentInterfaceId, E_INVALIDARG, u"bad filter %d", 3);
       },
       E_INVALIDARG, u"CFilter::Parse:bad filter 3"},
      {"com error", [] { throw _com_error(DISP_E_OVERFLOW); }, DISP_E_OVERFLOW, u"CRepo::Upload:Out of present range"},
      {"support exception", [] { throw exception_t(u"walk"); }, E_FAIL, u"CRepo::Upload:walk"},
      {"support exception without text", [] { throw exception_t(); }, E_FAIL, u"CRepo::Upload:Unknown exception"},
      {"foreign exception", [] { throw 42; }, E_UNEXPECTED, u"CRepo::Upload:Catastrophic failure"},
      {"standard exception", [] { throw std::runtime_error("x"); }, E_UNEXPECTED, u"CRepo::Upload:Catastrophic failure"},
  };
  for (const Thrown& c : cases) {
    SetLastError(0);
    HRESULT hr = KxServerExceptionMethod(nullptr, "CRepo::Upload", kMethodIid, [&]() -> HRESULT {
      c.thrower();
      // Not reached as long as the thrower throws. If one did not, S_OK would fail the comparison
      // with the expected code.
      return S_OK;
    });
    EXPECT_EQ(hr, c.expected) << c.what;
    kx_test::PublishedError published = TakePublishedError();
    ASSERT_TRUE(published.present) << c.what;
    EXPECT_EQ(published.description, c.description) << c.what;
    EXPECT_EQ(published.guid, kMethodIid) << c.what;
  }
}

TEST_F(ServerExceptionTest, MethodWindowsErrorSetInsideTheBodyIsReported) {
  HRESULT hr = KxServerExceptionMethod(nullptr, "CRepo::Upload", kMethodIid, []() -> HRESULT {
    // Set after the method has cleared the thread's error on entry, so the constructor captures
    // it: E_FAIL becomes 0x80070005, and the null format brings in the system text.
    SetLastError(ERROR_ACCESS_DENIED);
    throw CServerException("CDir::Enter", GUID_NULL, GUID_NULL, E_FAIL, nullptr);
  });
  EXPECT_EQ(hr, KX_HR(0x80070005));
  EXPECT_EQ(TakePublishedError().description, u"CDir::Enter:Access is denied");
}

TEST_F(ServerExceptionTest, MethodEntryClearsAStaleWindowsError) {
  SetLastError(ERROR_ACCESS_DENIED);  // left over from before the call
  // If the old error survived the entry, E_FAIL would come back as 0x80070005, an error the body
  // never caused.
  HRESULT hr = KxServerExceptionMethod(nullptr, "CRepo::Upload", kMethodIid, []() -> HRESULT { throw exception_t(u"x"); });
  EXPECT_EQ(hr, E_FAIL);
}

TEST_F(ServerExceptionTest, MethodResultPassesUnchangedWithoutErrorInformation) {
  for (HRESULT result : {S_OK, S_FALSE, E_POINTER}) {
    // A failure that is returned rather than thrown, such as E_POINTER, passes through and
    // publishes nothing.
    EXPECT_EQ(KxServerExceptionMethod(nullptr, "C::M", kMethodIid, [=] { return result; }), result);
    EXPECT_FALSE(TakePublishedError().present);
  }
}

TEST_F(ServerExceptionTest, CurrentInterfaceIdIsPerThreadAndRestored) {
  EXPECT_EQ(NAuxiliary::g_currentInterfaceId, NAuxiliary::IID_ExtendedStorageDefault);
  IID seen_inside = GUID_NULL, seen_nested = GUID_NULL, seen_by_other_thread = GUID_NULL;
  KxServerExceptionMethod(nullptr, "C::Outer", kMethodIid, [&] {
    seen_inside = NAuxiliary::g_currentInterfaceId;
    KxServerExceptionMethod(nullptr, "C::Inner", kOtherIid, [&] {
      seen_nested = NAuxiliary::g_currentInterfaceId;
      return S_OK;
    });
    // The inner call has ended, so the id of the outer method must be back rather than the
    // thread's default.
    EXPECT_EQ(NAuxiliary::g_currentInterfaceId, kMethodIid);
    // Started while the outer method is active, the new thread must still see the default id. It
    // writes to a local variable by reference and therefore has to be joined before that variable
    // is read.
    std::thread other([&] { seen_by_other_thread = NAuxiliary::g_currentInterfaceId; });
    other.join();
    return S_OK;
  });
  EXPECT_EQ(seen_inside, kMethodIid);
  EXPECT_EQ(seen_nested, kOtherIid);
  EXPECT_EQ(seen_by_other_thread, NAuxiliary::IID_ExtendedStorageDefault);
  EXPECT_EQ(NAuxiliary::g_currentInterfaceId, NAuxiliary::IID_ExtendedStorageDefault);
  // Restored also when the body throws.
  KxServerExceptionMethod(nullptr, "C::M", kOtherIid, []() -> HRESULT { throw 1; });
  TakePublishedError();
  EXPECT_EQ(NAuxiliary::g_currentInterfaceId, NAuxiliary::IID_ExtendedStorageDefault);
}

}  // namespace
