// A double on the generated "not implemented" base: every member of the chain that the double does
// not write answers E_NOTIMPL, through the method table and late-bound, and leaves its [out]
// values alone; the members the double writes win, also when reached through the base interface.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KxForwardTest_doubles.h"
#include "kx/com/comptr.h"
#include "kx/com/object.h"
#include "kx/comerror.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/com_text.h"
#include "support/fake_object.h"

namespace {

// Answers Reset (of the base interface) and Twice; the rest is the generated base's.
class PartlyAnsweredDouble : public kxtest::FakeRoot,
                             public KxNotImplemented<IForwarded, IDispatchImpl<IForwarded>> {
 public:
  // The base interface and IDispatch have entries of their own because the tests ask for each of
  // them and expect the same members behind them.
  BEGIN_COM_MAP(PartlyAnsweredDouble)
    COM_INTERFACE_ENTRY(IForwarded)
    COM_INTERFACE_ENTRY(IForwardBase)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT Reset() override {
    // The count shows how many calls arrived here, whichever interface they came through.
    ++resets;
    // S_FALSE differs from S_OK and from the generated base's E_NOTIMPL, so the answer alone
    // proves that this body ran.
    return S_FALSE;
  }
  HRESULT Twice(LONG value, LONG* result) override {
    *result = 2 * value;
    return S_OK;
  }
  int resets = 0;
};

// A double that writes no member at all.
class SilentDouble : public kxtest::FakeRoot, public KxNotImplemented<IForwardBase, IDispatchImpl<IForwardBase>> {
 public:
  // IDispatch has no entry, so the test calls this double through the method table only.
  BEGIN_COM_MAP(SilentDouble)
    COM_INTERFACE_ENTRY(IForwardBase)
  END_COM_MAP()
};

// A dual interface without IDispatchImpl: IDispatch's own members from the hand-written base.
class UnreachableLateDouble : public kxtest::FakeRoot,
                              public KxNotImplemented<IForwardBase, KxNotImplemented<IDispatch, IForwardBase>> {
 public:
  // The outer KxNotImplemented answers for IForwardBase's own members and the inner one for
  // IDispatch's; the test needs both interfaces to check the two layers.
  BEGIN_COM_MAP(UnreachableLateDouble)
    COM_INTERFACE_ENTRY(IForwardBase)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
};

// A start value for [out] numbers that the calls below would not produce by working normally:
// Add(1, 2) would give 3.
constexpr LONG kUntouched = 17;

TEST(NotImplementedBase, EveryMemberTheDoubleDoesNotWriteAnswersNotImplemented) {
  CComPtr<PartlyAnsweredDouble> fake = kxtest::MakeFake<PartlyAnsweredDouble>();
  CComPtr<IForwarded> api;
  ASSERT_EQ(fake->QueryInterface(IID_IForwarded, reinterpret_cast<void**>(&api)), S_OK);
  CComPtr<SilentDouble> silent = kxtest::MakeFake<SilentDouble>();
  CComPtr<IForwardBase> other;
  // This pointer has two uses: the silent double's members are called through it, and it is the
  // argument of putref_Peer.
  ASSERT_EQ(silent->QueryInterface(IID_IForwardBase, reinterpret_cast<void**>(&other)), S_OK);

  // The cases share these three variables and they are not reset in between, so a value written by
  // one call would also fail the checks of the cases after it.
  LONG number = kUntouched;
  BSTR text = nullptr;
  CComPtr<IForwardBase> peer;
  struct Case {
    const char* member;
    std::function<HRESULT()> call;
  };
  // Reset and Twice are missing for the first double because it writes them itself; Reset appears
  // only for the silent double.
  const std::vector<Case> cases = {
      {"get_Name", [&] { return api->get_Name(&text); }},
      {"put_Name", [&] { return api->put_Name(kxtest::Bstr(u"name")); }},
      {"Add", [&] { return api->Add(1, 2, &number); }},
      {"Swap", [&] { return api->Swap(&number, &text); }},
      {"get_Peer", [&] { return api->get_Peer(&peer); }},
      {"putref_Peer", [&] { return api->putref_Peer(other.get()); }},
      {"Describe", [&] { return api->Describe(&text); }},
      {"get_Name of a silent double", [&] { return other->get_Name(&text); }},
      {"put_Name of a silent double", [&] { return other->put_Name(kxtest::Bstr(u"name")); }},
      {"Reset of a silent double", [&] { return other->Reset(); }},
  };
  // The checks run after each call rather than once at the end, so the trace names the member that
  // wrote a value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    EXPECT_EQ(c.call(), E_NOTIMPL);
    EXPECT_EQ(number, kUntouched);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(peer.get(), nullptr);
  }
  // The one Reset in the list went to the silent double, so this double's counter must not have
  // moved.
  EXPECT_EQ(fake->resets, 0);
}

TEST(NotImplementedBase, IDispatchMembersAnswerNotImplementedWithoutTheirOutValues) {
  CComPtr<UnreachableLateDouble> fake = kxtest::MakeFake<UnreachableLateDouble>();
  CComPtr<IDispatch> late;
  ASSERT_EQ(fake->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  // The start values are neither 0 nor what a working call would be expected to give, so that even
  // clearing an out value would be noticed.
  UINT count = 3;
  ITypeInfo* info = nullptr;
  DISPID id = 5;
  // Reset is a real member of the interface, so the refusal cannot be put down to an unknown name.
  // The cast is needed because the parameter is an array of pointers to non-const characters.
  LPOLESTR name = const_cast<LPOLESTR>(u"Reset");
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(late->GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(late->GetTypeInfo(0, 0, &info), E_NOTIMPL);
  EXPECT_EQ(late->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), E_NOTIMPL);
  EXPECT_EQ(late->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(id, 5);
  CComPtr<IForwardBase> api;
  ASSERT_EQ(fake->QueryInterface(IID_IForwardBase, reinterpret_cast<void**>(&api)), S_OK);
  // Checks the outer layer: a member of the interface itself, not one of IDispatch's.
  EXPECT_EQ(api->Reset(), E_NOTIMPL);
}

TEST(NotImplementedBase, MembersTheDoubleWritesWin) {
  CComPtr<PartlyAnsweredDouble> fake = kxtest::MakeFake<PartlyAnsweredDouble>();
  CComPtr<IForwarded> api;
  ASSERT_EQ(fake->QueryInterface(IID_IForwarded, reinterpret_cast<void**>(&api)), S_OK);
  LONG twice = 0;
  EXPECT_EQ(api->Twice(21, &twice), S_OK);
  EXPECT_EQ(twice, 42);
  EXPECT_EQ(api->Reset(), S_FALSE);
  CComPtr<IForwardBase> base;
  ASSERT_EQ(fake->QueryInterface(IID_IForwardBase, reinterpret_cast<void**>(&base)), S_OK);
  EXPECT_EQ(base->Reset(), S_FALSE);
  // One Reset came through IForwarded and one through IForwardBase; both ended in the same
  // override, hence 2.
  EXPECT_EQ(fake->resets, 2);
}

TEST(NotImplementedBase, LateBoundCallsMeetTheSameAnswers) {
  CComPtr<PartlyAnsweredDouble> fake = kxtest::MakeFake<PartlyAnsweredDouble>();
  CComPtr<IDispatch> late;
  ASSERT_EQ(fake->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  // The [out] parameter of Twice is not passed; its value comes back as the call's result, 2 * 4 =
  // 8.
  EXPECT_EQ(KxDispatchCall(late.get(), u"Twice", DISPATCH_METHOD, {_variant_t(4)}).lVal, 8);
  for (const char16_t* member : {u"Describe", u"Name"}) {
    SCOPED_TRACE(kxtest::Utf8(kxtest::Bstr(member)));
    try {
      // Comparing with a std::u16string compares characters; two plain pointers would compare
      // addresses. Name is read as a property, which leads to get_Name, while Describe is called
      // as a method.
      KxDispatchCall(late.get(), member, member == std::u16string(u"Name") ? DISPATCH_PROPERTYGET : DISPATCH_METHOD);
      ADD_FAILURE() << "a member the double does not write answered";
    } catch (const _com_error& error) {
      // KxDispatchCall raises the failing HRESULT, so the member's E_NOTIMPL is read from the
      // exception.
      EXPECT_EQ(error.Error(), E_NOTIMPL);
    }
  }
}

}  // namespace
