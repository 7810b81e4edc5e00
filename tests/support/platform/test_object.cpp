/*
 * Implements two small COM objects whose members cover the argument shapes a dispatch layer has to
 * carry: in, out and in/out values, optional arguments, arrays, interface pointers and errors.
 * Results are fixed or simply computed from the inputs, so a test can tell which member ran and
 * whether its arguments arrived intact. State lives in plain members that tests can set, and
 * TestObject may hold a counted reference to a peer. Rich errors go through the thread's error
 * info, which SetTestError fills before the failing HRESULT is returned.
 */
#include "test_object.h"

#include "kx/errorinfo.h"
#include "support/com_text.h"

namespace {

using kxtest::Text;

}  // namespace

// Sets the calling thread's error info. If creation fails it returns quietly and the earlier error
// info stays. SetErrorInfo holds its own reference, so both local ones are released.
void SetTestError(const char16_t* description, const char16_t* source) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return;
  create->SetDescription(const_cast<LPOLESTR>(description));
  create->SetSource(const_cast<LPOLESTR>(source));
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

// ----- TestOther

HRESULT TestOther::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The three ids give the same pointer, which keeps the object's COM identity stable.
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ITestOther) {
    *out = static_cast<ITestOther*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG TestOther::Release() {
  // Kept in a local because refs no longer exists after the delete. An object not on the heap
  // survives a count of zero.
  ULONG left = --refs;
  if (left == 0 && onHeap) delete this;
  return left;
}

HRESULT TestOther::get_Count(LONG* count) {
  *count = 5;
  return S_OK;
}

// VariantCopy clears its destination first, so result must hold a valid VARIANT on entry. The copy
// owns its own string or reference.
HRESULT TestOther::Echo(VARIANT value, VARIANT* result) { return VariantCopy(result, &value); }

HRESULT TestOther::get_Label(BSTR* label) {
  *label = SysAllocString(u"other");
  return S_OK;
}

// ----- TestObject

TestObject::TestObject() = default;

TestObject::~TestObject() {
  // Balances the reference taken in putref_Peer.
  if (peer) peer->Release();
}

HRESULT TestObject::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ITestBase || iid == IID_ISample)
    *out = AsTest();
  else if (iid == IID_ITestOther)
    *out = AsOther();
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT TestObject::get_Count(LONG* count) {
  *count = static_cast<LONG>(items.size());
  return S_OK;
}

HRESULT TestObject::get_Name(BSTR* result) {
  *result = kxtest::AllocText(name);
  return S_OK;
}

HRESULT TestObject::put_Name(BSTR value) {
  name = Text(value);
  return S_OK;
}

HRESULT TestObject::Far(LONG* value) {
  *value = 99;
  return S_OK;
}

HRESULT TestObject::Add(LONG a, LONG b, LONG* sum) {
  *sum = a + b;
  return S_OK;
}

HRESULT TestObject::Concat(BSTR first, VARIANT second, BSTR* joined) {
  std::u16string text = Text(first);
  // Automation passes an omitted optional argument as this error value, so Concat("a") gives
  // "a|missing", while "a" with the integer 3 gives "a3".
  if (second.vt == VT_ERROR && second.scode == DISP_E_PARAMNOTFOUND) {
    text += u"|missing";
  } else {
    VARIANT s;
    VariantInit(&s);
    // Converts into a temporary, leaving the caller's VARIANT unchanged. On failure joined isn't
    // written.
    if (FAILED(VariantChangeType(&s, &second, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
    text += Text(s.bstrVal);
    VariantClear(&s);
  }
  *joined = kxtest::AllocText(text);
  return S_OK;
}

HRESULT TestObject::Swap(LONG* a, BSTR* b) {
  *a *= 2;
  // The new text is built before the old string is freed, because it's made from it. For example,
  // 4 and "x" become 8 and "x!".
  std::u16string text = Text(*b) + u"!";
  SysFreeString(*b);
  *b = kxtest::AllocText(text);
  return S_OK;
}

HRESULT TestObject::Fetch(DOUBLE* value, VARIANT* extra) {
  *value = 2.5;
  // extra is output only: VariantInit overwrites it without freeing earlier contents.
  VariantInit(extra);
  extra->vt = VT_BSTR;
  extra->bstrVal = SysAllocString(u"extra");
  return S_OK;
}

HRESULT TestObject::get_Item(LONG index, BSTR* value) {
  // Indexes start at 0, so three items allow 0 to 2. This getter also sets error info, whereas
  // put_Item fails with the bare code.
  if (index < 0 || static_cast<size_t>(index) >= items.size()) {
    SetTestError(u"Index out of range", u"KxTest.TestObject");
    return E_INVALIDARG;
  }
  *value = kxtest::AllocText(items[index]);
  return S_OK;
}

HRESULT TestObject::put_Item(LONG index, BSTR value) {
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return E_INVALIDARG;
  items[index] = Text(value);
  return S_OK;
}

HRESULT TestObject::get_Colour(TestColour* result) {
  *result = colour;
  return S_OK;
}

HRESULT TestObject::put_Colour(TestColour value) {
  colour = value;
  return S_OK;
}

HRESULT TestObject::get_Peer(ITestOther** result) {
  *result = peer;
  // The caller owns the returned reference; with no peer it gets null and S_OK.
  if (peer) peer->AddRef();
  return S_OK;
}

HRESULT TestObject::putref_Peer(ITestOther* value) {
  // Added before the old peer is released, so that assigning the same peer again can't drop its
  // last reference.
  if (value) value->AddRef();
  if (peer) peer->Release();
  peer = value;
  return S_OK;
}

HRESULT TestObject::Fail(BSTR text) {
  // With the switch off, only the HRESULT is returned and the thread's error info is left as it
  // was.
  if (setErrorInfo) SetTestError(text, u"KxTest.TestObject");
  return failure;
}

HRESULT TestObject::Flags(VARIANT_BOOL flag, DATE when, SHORT small, BSTR* text) {
  // VARIANT_TRUE is -1, so a flag passed as 1 shows up as "odd". VARIANT_TRUE, 2.5 and 7 give
  // "true 2.5 7".
  std::u16string out = flag == VARIANT_TRUE ? u"true" : flag == VARIANT_FALSE ? u"false" : u"odd";
  out += u" " + std::u16string(when == 2.5 ? u"2.5" : u"?") + u" ";
  for (char c : std::to_string(small)) out += static_cast<char16_t>(c);
  *text = kxtest::AllocText(out);
  return S_OK;
}

HRESULT TestObject::Locale(LONG value, LONG lcid, LONG* seen) {
  *seen = lcid + value;
  return S_OK;
}

HRESULT TestObject::Sum(SAFEARRAY* values, LONG* total) {
  LONG lower = 0, upper = -1;
  if (!values || FAILED(SafeArrayGetLBound(values, 1, &lower)) || FAILED(SafeArrayGetUBound(values, 1, &upper)))
    return E_INVALIDARG;
  *total = 0;
  // Runs between the array's own bounds, so one based at 1 works too. An empty array has an upper
  // bound below its lower one and totals 0.
  for (LONG i = lower; i <= upper; ++i) {
    LONG v = 0;
    SafeArrayGetElement(values, &i, &v);
    *total += v;
  }
  return S_OK;
}

HRESULT TestObject::MakeList(LONG count, SAFEARRAY** list) {
  *list = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(count));
  for (LONG i = 0; i < count; ++i) {
    BSTR item = SysAllocString(u"item");
    // The array stores a copy of the string, so the local one is freed in each round.
    SafeArrayPutElement(*list, &i, item);
    SysFreeString(item);
  }
  return S_OK;
}

HRESULT TestObject::get__NewEnum(IUnknown** e) {
  // Returns this object itself rather than an enumerator, with a reference for the caller.
  return QueryInterface(IID_IUnknown, reinterpret_cast<void**>(e));
}

HRESULT TestObject::Echo(VARIANT value, VARIANT* result) { return VariantCopy(result, &value); }

HRESULT TestObject::get_Label(BSTR* label) {
  *label = SysAllocString(u"object");
  return S_OK;
}
