// The coclass TestObject of the test type library, written by hand (no object templates) so the
// late-binding tests depend on nothing but the dispatch layer.
#pragma once

#include <string>
#include <vector>

#include "KxTestLib.h"
#include "kx/dispatch/dispatch_impl.h"

// The peer object: ITestOther only.
class TestOther final : public IDispatchImpl<ITestOther> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override;

  HRESULT get_Count(LONG* count) override;
  HRESULT Echo(VARIANT value, VARIANT* result) override;
  HRESULT get_Label(BSTR* label) override;

  ULONG refs = 1;
  bool onHeap = false;
};

class TestObject : public IDispatchImpl<ISample, &IID_ISample, &LIBID_KxTestLib>, public IDispatchImpl<ITestOther> {
 public:
  TestObject();
  ~TestObject();

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }

  // ITestBase
  HRESULT get_Count(LONG* count) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  // ISample
  HRESULT Far(LONG* value) override;
  HRESULT Add(LONG a, LONG b, LONG* sum) override;
  HRESULT Concat(BSTR first, VARIANT second, BSTR* joined) override;
  HRESULT Swap(LONG* a, BSTR* b) override;
  HRESULT Fetch(DOUBLE* value, VARIANT* extra) override;
  HRESULT get_Item(LONG index, BSTR* value) override;
  HRESULT put_Item(LONG index, BSTR value) override;
  HRESULT get_Colour(TestColour* colour) override;
  HRESULT put_Colour(TestColour colour) override;
  HRESULT get_Peer(ITestOther** peer) override;
  HRESULT putref_Peer(ITestOther* peer) override;
  HRESULT Fail(BSTR text) override;
  HRESULT Flags(VARIANT_BOOL flag, DATE when, SHORT small, BSTR* text) override;
  HRESULT Locale(LONG value, LONG lcid, LONG* seen) override;
  HRESULT Sum(SAFEARRAY* values, LONG* total) override;
  HRESULT MakeList(LONG count, SAFEARRAY** list) override;
  HRESULT get__NewEnum(IUnknown** e) override;
  // ITestOther (Count is shared with ITestBase: one implementation serves both)
  HRESULT Echo(VARIANT value, VARIANT* result) override;
  HRESULT get_Label(BSTR* label) override;

  ISample* AsTest() { return static_cast<ISample*>(this); }
  ITestOther* AsOther() { return static_cast<ITestOther*>(this); }

  ULONG refs = 1;
  std::u16string name = u"first";
  std::vector<std::u16string> items = {u"a", u"b", u"c"};
  TestColour colour = tcRed;
  ITestOther* peer = nullptr;
  HRESULT failure = KX_HR(0x80040123);
  bool setErrorInfo = true;
};

// Sets the thread's error information as a failing member does.
void SetTestError(const char16_t* description, const char16_t* source);
