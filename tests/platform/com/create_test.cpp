// KxCreate: the first reference, the Init step and its failures, the forms of the hand-out.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "kx/bstr.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/com/object.h"
#include "kx/errorinfo.h"
#include "test_interfaces.h"

namespace {

// Checks how KxCreate builds an object, passes the caller's arguments to its Init and hands out a
// single reference, or cleans up and hands out null. The probe's Init ends in the way this enum
// tells it to, so one class covers success, a failing code and two kinds of exception.
// Construction, Init, final release and destruction are counted in one global tally, which the
// fixture resets before each test. The fixture also compares the count of live objects before and
// after, so a leaked object fails its test.
enum class CreateInitOutcome { kSucceed, kSucceedFalse, kFailWithError, kThrowBadAlloc, kThrowOther };

// The counts live outside the objects because a failed creation leaves no object to ask.
struct CreateProbeCounts {
  int constructed = 0;
  int destroyed = 0;
  int finalReleases = 0;
  int initCalls = 0;
};
CreateProbeCounts g_createCounts;

// Identity is IKxTestB (the first entry), not IKxTestA (the first base).
class CCreateProbe : public IKxTestA, public IKxTestB, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CCreateProbe)
    COM_INTERFACE_ENTRY(IKxTestB)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()

  CCreateProbe() { ++g_createCounts.constructed; }
  ~CCreateProbe() { ++g_createCounts.destroyed; }
  // Counted apart from the destructor: an object that was merely deleted would raise only the
  // destroyed count.
  void FinalRelease() { ++g_createCounts.finalReleases; }

  // Takes ownership through a move-only parameter, so KxCreate has to forward its arguments
  // instead of copying them. The values are stored before the outcome is acted on, so a failing
  // Init also leaves a filled object to be destroyed.
  HRESULT Init(LONG value, const std::u16string& text, std::unique_ptr<int> owned, CreateInitOutcome outcome) {
    ++g_createCounts.initCalls;
    value_ = value;
    text_ = text;
    owned_ = std::move(owned);
    switch (outcome) {
      case CreateInitOutcome::kSucceed:
        return S_OK;
      case CreateInitOutcome::kSucceedFalse:
        return S_FALSE;
      case CreateInitOutcome::kFailWithError:
        // Sets the error information and returns the code, so a test can check that the
        // description outlives the cleanup of the failed object.
        return KxErrorAtBoundary(E_ACCESSDENIED, u"Init refused.", u"Kx.CreateProbe");
      case CreateInitOutcome::kThrowBadAlloc:
        throw std::bad_alloc();
      case CreateInitOutcome::kThrowOther:
        throw std::runtime_error("init fails");
    }
    // Reached only with a value outside the enum.
    return E_UNEXPECTED;
  }

  HRESULT GetA(LONG* v) override {
    *v = value_;
    return S_OK;
  }
  // Returns -1 when nothing is owned, so a lost argument differs from the 7 that the test passes.
  HRESULT GetB(LONG* v) override {
    *v = owned_ ? *owned_ : -1;
    return S_OK;
  }

  LONG value_ = 0;
  std::u16string text_;
  std::unique_ptr<int> owned_;
};

// An Init that returns nothing: only an exception fails it.
class CCreateVoidInit : public IKxTestA, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CCreateVoidInit)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()
  void Init(LONG value) {
    // A negative value is how a test makes this Init fail.
    if (value < 0) throw std::bad_alloc();
    value_ = value;
  }
  HRESULT GetA(LONG* v) override {
    *v = value_;
    return S_OK;
  }
  LONG value_ = 0;
};

// Fails in FinalConstruct, before Init has its turn. Its Init still counts, so a call made by
// mistake would show in the tally.
class CCreateRefused : public IKxTestA, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CCreateRefused)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()
  HRESULT FinalConstruct() { return E_ACCESSDENIED; }
  HRESULT Init(LONG) {
    ++g_createCounts.initCalls;
    return S_OK;
  }
  HRESULT GetA(LONG*) override { return E_UNEXPECTED; }
};

// Reads the reference count through the value Release returns: with one holder it goes from 1 to 2
// and back, giving 1.
ULONG CreateTestCountOf(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

std::u16string CreateTestErrorDescription() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"<none>";
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::u16string description = text ? text : u"";
  SysFreeString(text);
  return description;
}

class KxCreateTest : public testing::Test {
 protected:
  void SetUp() override {
    g_createCounts = {};
    objects_ = KxLiveObjectCount();
    // Clears error information left on the thread, which could otherwise satisfy a later check of
    // the description.
    SetErrorInfo(0, nullptr);
  }
  // Runs after the locals of the test body are gone, so their smart pointers have already released
  // what they held.
  void TearDown() override { EXPECT_EQ(KxLiveObjectCount(), objects_); }
  LONG objects_ = 0;
};

TEST_F(KxCreateTest, HandsOutOneReferenceAfterInitGotTheArguments) {
  {
    CComPtr<IKxTestA> a;
    ASSERT_EQ(KxCreate<CCreateProbe>(&a, 42, std::u16string(u"name"), std::make_unique<int>(7),
                                     CreateInitOutcome::kSucceed),
              S_OK);
    ASSERT_TRUE(a);
    EXPECT_EQ(CreateTestCountOf(a), 1u);
    EXPECT_EQ(g_createCounts.initCalls, 1);
    LONG value = 0;
    a->GetA(&value);
    EXPECT_EQ(value, 42);
    CComPtr<IKxTestB> b = a.try_as<IKxTestB>();
    ASSERT_TRUE(b);
    b->GetB(&value);
    EXPECT_EQ(value, 7);  // the moved argument arrived
    // The cast down is valid because KxCreate was asked for this class; the text has no getter.
    EXPECT_EQ(static_cast<CCreateProbe*>(a.get())->text_, u"name");
  }
  EXPECT_EQ(g_createCounts.destroyed, 1);
  EXPECT_EQ(g_createCounts.finalReleases, 1);
}

TEST_F(KxCreateTest, InitOutcomesDecideResultAndLifetime) {
  struct Case {
    CreateInitOutcome outcome;
    HRESULT expected;
    bool handedOut;
  } cases[] = {
      {CreateInitOutcome::kSucceed, S_OK, true},
      {CreateInitOutcome::kSucceedFalse, S_OK, true},  // a success code other than S_OK is a success
      {CreateInitOutcome::kFailWithError, E_ACCESSDENIED, false},
      {CreateInitOutcome::kThrowBadAlloc, E_OUTOFMEMORY, false},
      {CreateInitOutcome::kThrowOther, E_FAIL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    g_createCounts = {};
    // A made-up nonnull value, so that finding null after a failure proves KxCreate wrote it.
    IKxTestA* out = reinterpret_cast<IKxTestA*>(0x1);
    EXPECT_EQ(KxCreate<CCreateProbe>(&out, 1, std::u16string(), nullptr, c.outcome), c.expected);
    EXPECT_EQ(g_createCounts.constructed, 1);
    EXPECT_EQ(g_createCounts.initCalls, 1);
    if (c.handedOut) {
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(g_createCounts.destroyed, 0);
      // A result of 0 shows that the caller's reference was the only one.
      EXPECT_EQ(out->Release(), 0u);
    } else {
      EXPECT_EQ(out, nullptr);
    }
    // Released either way: by the caller, or by KxCreate on failure.
    EXPECT_EQ(g_createCounts.destroyed, 1);
    EXPECT_EQ(g_createCounts.finalReleases, 1);
    EXPECT_EQ(KxLiveObjectCount(), objects_);
  }
}

TEST_F(KxCreateTest, FailingInitKeepsTheErrorInformationItSet) {
  CComPtr<IKxTestA> a;
  EXPECT_EQ(KxCreate<CCreateProbe>(&a, 1, std::u16string(), nullptr, CreateInitOutcome::kFailWithError),
            E_ACCESSDENIED);
  EXPECT_EQ(CreateTestErrorDescription(), u"Init refused.");
}

TEST_F(KxCreateTest, NullOutMakesNothing) {
  // The cast gives the null a type, from which the form of the hand-out is deduced.
  EXPECT_EQ(KxCreate<CCreateProbe>(static_cast<IKxTestA**>(nullptr), 1, std::u16string(), nullptr,
                                   CreateInitOutcome::kSucceed),
            E_POINTER);
  EXPECT_EQ(g_createCounts.constructed, 0);
  EXPECT_EQ(g_createCounts.initCalls, 0);
  EXPECT_EQ(KxLiveObjectCount(), objects_);
}

TEST_F(KxCreateTest, FailedConstructionSkipsInit) {
  IKxTestA* out = reinterpret_cast<IKxTestA*>(0x1);
  EXPECT_EQ(KxCreate<CCreateRefused>(&out, 5), E_ACCESSDENIED);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(g_createCounts.initCalls, 0);
}

TEST_F(KxCreateTest, WithoutArgumentsInitIsNotCalled) {
  CComPtr<IKxTestA> a;
  // Init takes four parameters here, yet the call without arguments succeeds because that step is
  // skipped entirely.
  ASSERT_EQ(KxCreate<CCreateProbe>(&a), S_OK);
  EXPECT_EQ(CreateTestCountOf(a), 1u);
  EXPECT_EQ(g_createCounts.initCalls, 0);
}

TEST_F(KxCreateTest, InitReturningNothingFailsOnlyByException) {
  CComPtr<IKxTestA> a;
  ASSERT_EQ(KxCreate<CCreateVoidInit>(&a, 9), S_OK);
  LONG value = 0;
  a->GetA(&value);
  EXPECT_EQ(value, 9);
  IKxTestA* out = reinterpret_cast<IKxTestA*>(0x1);
  // The exception raised for -1 becomes E_OUTOFMEMORY, since this Init has no result to report.
  EXPECT_EQ(KxCreate<CCreateVoidInit>(&out, -1), E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
}

TEST_F(KxCreateTest, OutFormsGiveIdentityViaOrTheRawObject) {
  CComPtr<IUnknown> identity;
  ASSERT_EQ(KxCreate<CCreateProbe>(&identity), S_OK);
  CComPtr<IUnknown> asked;
  ASSERT_EQ(identity->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&asked)), S_OK);
  EXPECT_EQ(identity.get(), asked.get());
  // Identity is the first entry of the map, IKxTestB.
  EXPECT_EQ(identity.get(), static_cast<IUnknown*>(identity.try_as<IKxTestB>().get()));

  // Through IKxTestA: the pointer of that base, not the identity.
  CComPtr<IUnknown> viaA;
  // The extra parentheses keep the macro from splitting its arguments at the comma between the
  // template arguments.
  ASSERT_EQ((KxCreate<CCreateProbe, IKxTestA>(&viaA)), S_OK);
  EXPECT_EQ(viaA.get(), static_cast<IUnknown*>(viaA.try_as<IKxTestA>().get()));
  // The two bases lie at different addresses in the object, so this tells the requested base from
  // the identity.
  EXPECT_NE(viaA.get(), static_cast<IUnknown*>(viaA.try_as<IKxTestB>().get()));

  CComObject<CCreateProbe>* raw = nullptr;
  ASSERT_EQ(KxCreate<CCreateProbe>(&raw, 3, std::u16string(u"raw"), nullptr, CreateInitOutcome::kSucceed), S_OK);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->value_, 3);
  // The raw form also carries one reference, which the caller has to release by hand.
  EXPECT_EQ(raw->Release(), 0u);
}

}  // namespace
