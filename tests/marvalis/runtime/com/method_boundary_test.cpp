// The object model's method boundary: what each exception kind becomes under the class rule
// (HRESULT, description, details, source, interface, the method's log record), a body's own
// result, failures reported without an exception, the current interface id and the last Windows
// error, the two named variants where their rules differ, the translator outside the frames, and
// the data objects' catch pairs.
#include "runtime/com/method_boundary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/com/activation.h"
#include "kx/comerror.h"
#include "kx/format.h"
#include "kx/lasterror.h"
#include "kx/taskmem.h"
#include "KxAPIOLELib_fwd.h"
#include "marvalis/runtime/errors/published_details.h"
#include "marvalis/runtime/errors/published_error.h"
#include "runtime/auxiliary/server_exception.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/log/log_mq.h"
#include "runtime/records/cfrec.h"

using kx_test::DetailsOf;
using kx_test::PublishedError;
using kx_test::TakePublishedError;
using NAuxiliary::CServerException;
using NAuxiliary::exception_t;

namespace {

const IID kThingIid = {0x5C0E0A11, 0x1D2B, 0x4E3F, {0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x01}};
const IID kOtherIid = {0x5C0E0A11, 0x1D2B, 0x4E3F, {0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x02}};
const CLSID kThingClsid = {0x5C0E0A11, 0x1D2B, 0x4E3F, {0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x03}};
constexpr char16_t kThingProgId[] = u"KxTest.Thing.1";

// A class of the object model as far as the boundary sees it.
struct CThing {
  struct KxDescription {
    static constexpr const char16_t* kName = u"Thing";
    static const CLSID& Clsid() { return kThingClsid; }
    static const IID& DefaultInterface() { return kThingIid; }
    static constexpr const char16_t* kProgId = kThingProgId;
  };
  int state = 0;
};

struct Attribute {
  std::u16string name, value;
};
using Record = std::vector<Attribute>;

std::u16string Value(const Record& record, const std::u16string& name) {
  for (const Attribute& a : record)
    if (a.name == name) return a.value;
  return u"<absent>";
}

std::u16string Hex(HRESULT hr) { return KxFormat(u"0x%lx", static_cast<DWORD>(hr)); }

// The source a class id's registered ProgID gives (empty when it has none).
std::u16string ProgIdOf(REFCLSID clsid) {
  LPOLESTR progid = nullptr;
  std::u16string text;
  if (SUCCEEDED(ProgIDFromCLSID(clsid, &progid)) && progid) text = progid;
  CoTaskMemFree(progid);
  return text;
}

// Tracing on for everything, the thread's error slot empty; the records taken back by method.
class MethodBoundary : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = g_pLogMQ;
    g_pLogMQ = &queue_;
    kx_test::ClearPublishedError();
    SetLastError(0);
  }
  void TearDown() override {
    g_pLogMQ = previous_;
    kx_test::ClearPublishedError();
  }

  std::vector<Record> Drain() {
    CBstr texts;
    queue_.TakeBatch(queue_.Capacity(), texts);
    CFRec reader(texts);
    std::vector<Record> records;
    while (reader.ReadRecord() == 1) {
      Record record;
      for (int i = 0; i < reader.GetNumberOfAttributes(); ++i)
        record.push_back({reader.GetAttributeName(i), reader.GetValuePos(i)});
      records.push_back(record);
    }
    return records;
  }
  // The records named method, taken from the queue.
  std::vector<Record> RecordsOf(const std::u16string& method) {
    std::vector<Record> found;
    for (const Record& r : Drain())
      if (Value(r, u"METHOD") == method) found.push_back(r);
    return found;
  }

  CLogMQ queue_{CLogMQ::kEverything};
  CLogMQ* previous_ = nullptr;
  CThing thing_;
};

struct Thrown {
  const char* what;
  std::function<void()> thrower;
  HRESULT expected;
  std::u16string description;
  std::u16string details;  // "" when the message has none
};

// A _com_error that carries error information of its own.
[[noreturn]] void ThrowComErrorWithInformation() {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create)) || !create) throw std::logic_error("no error object");
  create->SetDescription(const_cast<LPOLESTR>(u"The server refused."));
  IErrorInfo* info = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  create->Release();
  throw _com_error(E_ACCESSDENIED, info);
}

TEST_F(MethodBoundary, EachExceptionKindGivesTheClassRulesErrorWithTheProgIdAsSource) {
  const Thrown cases[] = {
      {"own error", [] { throw CGenException(KxOLE_DBNOTCONNECTED, u"Project is not connected."); },
       KX_HR(0x800403FD), u"Project is not connected.", u""},
      {"own error cut to 16 bits", [] { throw CGenException(70001, u"far"); }, KX_HR(0x80041171), u"far", u""},
      {"own error with details", [] { throw CGenException(1202, u"Invalid parameter.[ERR_SEP]index 7"); },
       KX_HR(0x800404B2), u"Invalid parameter.", u"index 7"},
      {"server exception",
       [] {
         throw CServerException("CPath::Set", NAuxiliary::CLSID_ProjectRepositorySource, GUID_NULL, E_INVALIDARG,
                                u"bad name %d", 3);
       },
       E_INVALIDARG, u"CPath::Set:bad name 3", u""},
      {"server exception with a Windows code",
       [] { throw CServerException("CPath::Set", GUID_NULL, GUID_NULL, 161, u"no such path"); }, KX_HR(0x800700A1),
       u"CPath::Set:no such path", u""},
      {"server exception without a code is a failure",
       [] { throw CServerException("CPath::Set", GUID_NULL, GUID_NULL, 0, u"gone"); }, E_FAIL, u"CPath::Set:gone",
       u""},
      {"support exception", [] { throw exception_t(u"walk"); }, E_FAIL, u"CThing::Do:walk", u""},
      {"com error without information", [] { throw _com_error(DISP_E_OVERFLOW); }, DISP_E_OVERFLOW, u"", u""},
      {"com error with information", [] { ThrowComErrorWithInformation(); }, E_ACCESSDENIED, u"The server refused.",
       u""},
      {"com error with a success code", [] { throw _com_error(S_FALSE); }, E_FAIL, u"", u""},
      {"out of memory", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, u"Out of memory.", u""},
      {"standard exception", [] { throw std::runtime_error("disk on fire"); }, KX_HR(0x80041388), u"Unknown error",
       u"disk on fire"},
      {"foreign exception", [] { throw 42; }, KX_HR(0x80041388), u"Unknown error", u""},
  };
  for (const Thrown& c : cases) {
    SetLastError(0);
    const HRESULT hr = KxMethod(&thing_, "CThing::Do", [&]() -> HRESULT {
      c.thrower();
      return S_OK;
    });
    EXPECT_EQ(hr, c.expected) << c.what;
    const PublishedError published = TakePublishedError();
    ASSERT_TRUE(published.present) << c.what;
    EXPECT_EQ(published.description, c.description) << c.what;
    EXPECT_EQ(published.source, kThingProgId) << c.what;
    EXPECT_EQ(published.guid, kThingIid) << c.what;
    EXPECT_EQ(DetailsOf(published), c.details) << c.what;

    // The method's record is closed (queued with its end time) as an error record.
    const auto records = RecordsOf(u"CThing::Do");
    ASSERT_EQ(records.size(), 1u) << c.what;
    EXPECT_EQ(Value(records[0], u"TYPE"), u"ERR") << c.what;
    EXPECT_NE(Value(records[0], u"EndTime"), u"<absent>") << c.what;
    const std::u16string logged = c.details.empty() ? c.description : c.details;
    EXPECT_EQ(Value(records[0], u"Text0"), Hex(c.expected) + u" : " + logged) << c.what;
  }
}

TEST_F(MethodBoundary, TheBodysResultPassesWithoutErrorInformationAndTheRecordStaysADebugRecord) {
  for (HRESULT result : {S_OK, S_FALSE, E_POINTER}) {
    EXPECT_EQ(KxMethod(&thing_, "CThing::Get", [=] { return result; }), result);
    EXPECT_FALSE(TakePublishedError().present);
    const auto records = RecordsOf(u"CThing::Get");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Value(records[0], u"TYPE"), u"DBG");
    EXPECT_EQ(Value(records[0], u"Text0"), u"<absent>");
  }
}

TEST_F(MethodBoundary, ErrorsOnlyTracingKeepsJustTheFailingMethod) {
  CLogMQ errors(CLogMQ::kErrorsOnly);
  g_pLogMQ = &errors;
  KxMethod(&thing_, "CThing::Fine", [] { return S_OK; });
  KxMethod(&thing_, "CThing::Broken", []() -> HRESULT { throw CGenException(1001, u"x"); });
  TakePublishedError();
  CBstr texts;
  errors.TakeBatch(errors.Capacity(), texts);
  CFRec reader(texts);
  std::vector<std::u16string> methods;
  while (reader.ReadRecord() == 1) methods.push_back(reader.GetValue(u"METHOD"));
  g_pLogMQ = &queue_;
  // The publication's own record (named after the source) and the method's.
  EXPECT_EQ(methods, (std::vector<std::u16string>{kThingProgId, u"CThing::Broken"}));
}

TEST_F(MethodBoundary, AFailureFoundWithoutAnExceptionIsPublishedTheSameWay) {
  const HRESULT hr = KxMethod(&thing_, "CThing::Check", [] {
    return KxMethodError(E_INVALIDARG, u"The name is empty.[ERR_SEP]argument 1");
  });
  EXPECT_EQ(hr, E_INVALIDARG);
  const PublishedError published = TakePublishedError();
  EXPECT_EQ(published.description, u"The name is empty.");
  EXPECT_EQ(DetailsOf(published), u"argument 1");
  EXPECT_EQ(published.source, kThingProgId);
  EXPECT_EQ(published.guid, kThingIid);
  const auto records = RecordsOf(u"CThing::Check");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Value(records[0], u"TYPE"), u"ERR");
  EXPECT_EQ(Value(records[0], u"Text0"), u"0x80070057 : argument 1");
  // Never a success: 0 comes back as DISP_E_EXCEPTION.
  EXPECT_EQ(KxMethod(&thing_, "CThing::Check", [] { return KxMethodError(S_OK, u"odd"); }), DISP_E_EXCEPTION);
}

TEST_F(MethodBoundary, TheExplicitInterfaceIsTheErrorsAndTheThreadsCurrentOne) {
  IID inside = GUID_NULL;
  const HRESULT hr = KxMethod(&thing_, "CThing::Other", kOtherIid, [&]() -> HRESULT {
    inside = NAuxiliary::g_currentInterfaceId;
    throw CGenException(1001, u"x");
  });
  EXPECT_EQ(hr, KX_HR(0x800403E9));
  EXPECT_EQ(inside, kOtherIid);
  EXPECT_EQ(TakePublishedError().guid, kOtherIid);
  EXPECT_EQ(NAuxiliary::g_currentInterfaceId, NAuxiliary::IID_ExtendedStorageDefault);  // restored
}

TEST_F(MethodBoundary, EntryClearsAStaleWindowsError) {
  SetLastError(5);  // left over from before the call
  const HRESULT hr = KxMethod(&thing_, "CThing::Do", []() -> HRESULT { throw exception_t(u"x"); });
  EXPECT_EQ(hr, E_FAIL);
  // Set inside the body, it names the failure.
  const HRESULT denied = KxMethod(&thing_, "CThing::Do", []() -> HRESULT {
    SetLastError(5);
    throw exception_t(u"x");
  });
  EXPECT_EQ(denied, KX_HR(0x80070005));
}

TEST_F(MethodBoundary, ConstructionStepsOpenNoRecord) {
  const HRESULT hr = KxMethod(&thing_, nullptr, []() -> HRESULT { throw CGenException(1001, u"x"); });
  EXPECT_EQ(hr, KX_HR(0x800403E9));
  EXPECT_EQ(TakePublishedError().source, kThingProgId);
  std::vector<std::u16string> methods;
  for (const Record& r : Drain()) methods.push_back(Value(r, u"METHOD"));
  EXPECT_EQ(methods, std::vector<std::u16string>{kThingProgId});  // the publication's record only
}

TEST_F(MethodBoundary, ABoundaryInsideTheBodyKeepsItsOwnRule) {
  HRESULT inner = S_OK;
  const HRESULT hr = KxMethod(&thing_, "CThing::Do", [&]() -> HRESULT {
    inner = KxComBoundary(kOtherIid, u"Inner.Source", []() -> HRESULT { throw std::runtime_error("inner"); });
    const PublishedError published = TakePublishedError();
    EXPECT_EQ(published.description, u"inner");
    EXPECT_EQ(published.source, u"Inner.Source");
    throw std::runtime_error("outer");
  });
  EXPECT_EQ(inner, E_FAIL);  // the platform's rule, not the object model's
  EXPECT_EQ(hr, KX_HR(0x80041388));
  EXPECT_EQ(TakePublishedError().source, kThingProgId);
}

// The same throws under the three rules, where they differ.
TEST_F(MethodBoundary, NamedVariantsAnswerByTheirOwnRules) {
  const auto own_error = []() -> HRESULT { throw CGenException(KxOLE_DBNOTCONNECTED, u"Project is not connected."); };

  EXPECT_EQ(KxMethod(&thing_, "CThing::Do", own_error), KX_HR(0x800403FD));
  EXPECT_EQ(TakePublishedError().description, u"Project is not connected.");
  Drain();

  // The holder protocol: the exception is foreign to it.
  EXPECT_EQ(KxServerExceptionMethod(&thing_, "CRepo::Upload", kOtherIid, own_error), E_UNEXPECTED);
  PublishedError published = TakePublishedError();
  EXPECT_EQ(published.description, u"CRepo::Upload:Catastrophic failure");
  EXPECT_EQ(published.source, ProgIdOf(NAuxiliary::CLSID_ProjectRepositorySource));
  EXPECT_EQ(published.guid, kOtherIid);
  EXPECT_EQ(DetailsOf(published), u"<no IKxErrorInfo>");  // a plain error object
  auto records = RecordsOf(u"CRepo::Upload");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Value(records[0], u"TYPE"), u"ERR");
  EXPECT_EQ(Value(records[0], u"Text0"), u"0x8000ffff : CRepo::Upload:Catastrophic failure");

  // The helper routines: anything but a COM error is unexpected; no record, empty source.
  EXPECT_EQ(KxHelperMethod(own_error), KX_HR(0x80041388));
  published = TakePublishedError();
  EXPECT_EQ(published.description, u"Unknown error");
  EXPECT_EQ(published.source, u"");
  EXPECT_EQ(KxHelperMethod([]() -> HRESULT { throw _com_error(DISP_E_OVERFLOW); }), DISP_E_OVERFLOW);
  TakePublishedError();
  // Out of memory: no error information under the helper rule, the class rule sets some.
  EXPECT_EQ(KxHelperMethod([]() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  EXPECT_FALSE(TakePublishedError().present);
  // Only the publications' records (they take no tick count); a method record would.
  const auto left = Drain();
  EXPECT_FALSE(left.empty());
  for (const Record& r : left) EXPECT_EQ(Value(r, u"Clock"), u"<absent>") << "a helper opened a record";
}

TEST_F(MethodBoundary, TheServerExceptionVariantKeepsTheHolderProtocol) {
  // A support exception carries its own "Class::Method"; anything else gets the method's.
  EXPECT_EQ(KxServerExceptionMethod(nullptr, "CRepo::Upload", kOtherIid,
                                    []() -> HRESULT {
                                      throw CServerException("CFilter::Parse", GUID_NULL,
                                                             NAuxiliary::g_currentInterfaceId, E_INVALIDARG,
                                                             u"bad filter");
                                    }),
            E_INVALIDARG);
  EXPECT_EQ(TakePublishedError().description, u"CFilter::Parse:bad filter");
  EXPECT_EQ(KxServerExceptionMethod(nullptr, "CRepo::Upload", kOtherIid, []() -> HRESULT { throw exception_t(u"w"); }),
            E_FAIL);
  EXPECT_EQ(TakePublishedError().description, u"CRepo::Upload:w");
  // A code that settles to no failure sets nothing, as the protocol says.
  EXPECT_EQ(KxServerExceptionMethod(nullptr, "CRepo::Upload", kOtherIid,
                                    []() -> HRESULT { throw CServerException("C::M", GUID_NULL, GUID_NULL, 0, nullptr); }),
            S_OK);
  EXPECT_FALSE(TakePublishedError().present);
}

TEST_F(MethodBoundary, TheHelperVariantLeavesTheCurrentInterfaceAlone) {
  IID inside_helper = GUID_NULL;
  KxMethod(&thing_, "CThing::Do", [&] {
    return KxHelperMethod([&] {
      inside_helper = NAuxiliary::g_currentInterfaceId;
      return S_OK;
    });
  });
  EXPECT_EQ(inside_helper, kThingIid);
}

// Outside the frames the translator knows only the object model's own exceptions.
TEST_F(MethodBoundary, ThePlatformBoundaryKeepsItsDefaultRuleForOtherExceptions) {
  KxRegisterObjectModelTranslator();
  KxRegisterObjectModelTranslator();  // once per process

  EXPECT_EQ(KxComBoundary(kOtherIid, u"Plain.Source", []() -> HRESULT { throw std::runtime_error("plain"); }), E_FAIL);
  PublishedError published = TakePublishedError();
  EXPECT_EQ(published.description, u"plain");
  EXPECT_EQ(published.source, u"Plain.Source");
  EXPECT_EQ(KxComBoundary(kOtherIid, u"Plain.Source", []() -> HRESULT { throw 42; }), E_UNEXPECTED);
  EXPECT_EQ(TakePublishedError().description, u"Unexpected exception.");
  EXPECT_EQ(KxComBoundary(kOtherIid, u"Plain.Source", []() -> HRESULT { throw _com_error(DISP_E_OVERFLOW); }),
            DISP_E_OVERFLOW);
  EXPECT_NE(TakePublishedError().description, u"");  // the platform describes it by its message

  // The object model's own exception, by the class rule with the boundary's source.
  EXPECT_EQ(KxComBoundary(kOtherIid, u"Plain.Source", []() -> HRESULT { throw CGenException(1001, u"own"); }),
            KX_HR(0x800403E9));
  published = TakePublishedError();
  EXPECT_EQ(published.description, u"own");
  EXPECT_EQ(published.source, u"Plain.Source");
  EXPECT_EQ(published.guid, kOtherIid);
  EXPECT_EQ(DetailsOf(published), u"");  // the object model's error object
}

// A data object as the catch pairs see it: what it was asked to publish, and its answers.
struct FakeDataPart {
  std::vector<std::string> asked;
  HRESULT MakeKxErrorFromComError(const _com_error& error) {
    asked.push_back("com " + std::to_string(static_cast<uint32_t>(error.Error())));
    return error.Error();
  }
  HRESULT MakeKxErrorCode(LONG code) {
    asked.push_back("code " + std::to_string(code));
    return E_FAIL;
  }
};

TEST(DataPartCatchPairs, AnExceptionIsPublishedThroughThePartByItsKind) {
  struct Case {
    const char* name;
    std::function<HRESULT()> body;
    HRESULT answer;                   // of KxDataPartCall
    std::vector<std::string> asked;  // of the part, by either pair
    bool comPairLetsItThrough;        // KxDataPartComCall leaves it to the enclosing boundary
  };
  const Case cases[] = {
      {"the body's result", []() -> HRESULT { return S_FALSE; }, S_FALSE, {}, false},
      {"a COM error", []() -> HRESULT { throw _com_error(DISP_E_OVERFLOW); }, DISP_E_OVERFLOW,
       {"com " + std::to_string(static_cast<uint32_t>(DISP_E_OVERFLOW))}, false},
      {"any other exception", []() -> HRESULT { throw std::runtime_error("lost"); }, E_FAIL, {"code 5000"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDataPart both;
    EXPECT_EQ(KxDataPartCall(both, c.body), c.answer);
    EXPECT_EQ(both.asked, c.asked);
    FakeDataPart com;
    if (c.comPairLetsItThrough) {
      EXPECT_THROW(static_cast<void>(KxDataPartComCall(com, c.body)), std::runtime_error);
      EXPECT_TRUE(com.asked.empty());
    } else {
      EXPECT_EQ(KxDataPartComCall(com, c.body), c.answer);
      EXPECT_EQ(com.asked, c.asked);
    }
  }
}

}  // namespace
