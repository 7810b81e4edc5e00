// AddItem of the step factories: a new step object not yet on the server for a Null item data, or
// one step created on the server in one "PostStep" from an array of up to seven values (name,
// status, description, path, line number, mode, order) or from its name alone.
//
// The order of the refusals: the add check and the dropped lists, an empty item data, a factory
// bound to no run (0x80040057, the low word of E_INVALIDARG, "Unexpected empty parameter."), the
// connection's OnAddingItem, then the item data's form, the element count (1561) and a blank name,
// none of which sends anything. An item data that is a reference to a non-empty VARIANT is taken as
// the referenced value once the event has consented.
//
// The run id is read once, under the factory's lock, and that value is checked and sent. The
// factory's adding flag is set for the whole call and put back as it was on every way out
// (CFactoryAddingScope).
#include <array>

#include "connection/event_refusal.h"
#include "framework/factory_adding_scope.h"
#include "framework/factory_com_part.h"
#include "framework_seams.h"
#include "instances/step_factory.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr LONG kStepNotCreated = 1561;    // STEP_E_CREATE
constexpr LONG kStepNotAdded = 1421;      // ITEM_E_NO_ADD
constexpr UINT kNoRunText = 103;          // "No Run"
constexpr UINT kStepNotCreatedText = 218;     // "Server failed to create requested object"
constexpr UINT kElementCountText = 228;   // "Wrong number of array elements."
constexpr UINT kEmptyParameterText = 236;  // "Unexpected empty parameter."
constexpr LONG kMaxElements = 7;

bool IsEmptyData(const VARIANT& data) {
  if (data.vt == VT_EMPTY) return true;
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal && data.pvarVal->vt == VT_EMPTY;
}

bool IsBlank(const CBstr& name) {
  for (const WCHAR* at = name.GetString(); at && *at; ++at)
    if (*at != u' ') return false;
  return true;
}

// The texts of the array's elements, in order; the element count is checked first.
HRESULT ReadElements(SAFEARRAY* array, std::array<CBstr, kMaxElements>& texts, LONG& count, HRESULT& countError) {
  countError = S_OK;
  if (!array) return E_INVALIDARG;
  LONG lower = 0, upper = -1;
  HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &upper);
  if (FAILED(hr)) return hr;
  count = upper - lower + 1;
  if (count < 1 || count > kMaxElements) {
    countError = E_FAIL;
    return S_OK;
  }
  VARIANT* elements = nullptr;
  hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&elements));
  if (FAILED(hr)) return hr;
  try {
    for (LONG i = 0; i < count; ++i) texts[static_cast<size_t>(i)] = CBstr(elements[i]);
  } catch (...) {
    SafeArrayUnaccessData(array);
    throw;
  }
  return SafeArrayUnaccessData(array);
}

}  // namespace

HRESULT CStepFactoryPart::AddItem(VARIANT itemData, IDispatch** item) {
  return KxPartMethod(com_.Site(), "AddItem", [&]() -> HRESULT {
    if (!item) return E_POINTER;
    *item = nullptr;
    CFactoryAddingScope adding(factory_);
    HRESULT hr = factory_.BeforeAddItem();
    if (FAILED(hr)) return hr;
    if (IsEmptyData(itemData)) return E_INVALIDARG;
    const LONG runId = RunId();
    if (runId == -1)
      return Global::MakeKxError(E_INVALIDARG, kEmptyParameterText, steps_.Source(), KxIidOf<IBaseFactory>());
    CComBSTR table(factory_.TableName().GetString());

    if (itemData.vt == VT_NULL) return steps_.AddNewItem(item);

    if (factory_.Link().Fire_OnAddingItem(table, itemData) == VARIANT_FALSE)
      return Global::EventRefusalError(steps_.Source(), KxIidOf<IBaseFactory>());
    return KxDataPartCall(factory_, [&]() -> HRESULT {
      const VARIANT& data =
          itemData.vt == (VT_BYREF | VT_VARIANT) && itemData.pvarVal ? *itemData.pvarVal : itemData;
      return PostStep(data, runId, item);
    });
  });
}

HRESULT CStepFactoryPart::PostStep(const VARIANT& data, LONG runId, IDispatch** item) {
  const CBstr noRun = CBstrFromResourceId(kNoRunText);
  CFRec request;
  CBstr name;
  if ((data.vt & ~VT_BYREF) == (VT_ARRAY | VT_VARIANT)) {
    SAFEARRAY* array = (data.vt & VT_BYREF) ? (data.pparray ? *data.pparray : nullptr) : data.parray;
    std::array<CBstr, kMaxElements> texts;
    LONG count = 0;
    HRESULT countError = S_OK;
    const HRESULT hr = ReadElements(array, texts, count, countError);
    if (FAILED(hr)) return hr;
    if (FAILED(countError))
      return Global::MakeKxError(kStepNotCreated, kElementCountText, steps_.Source(), KxIidOf<IBaseFactory>());
    // The element of position k, or the value of a shorter array.
    auto element = [&](LONG k, const CBstr& shorter) { return k < count ? texts[static_cast<size_t>(k)] : shorter; };
    name = texts[0];
    request.AddLong(u"RUNKEY", runId);
    request.AddItem(u"STEPNAME", name.GetString());
    request.AddItem(u"LINENUMBER", element(4, CBstr(u"0")).GetString());
    request.AddItem(u"MODE", element(5, CBstr(u"0")).GetString());
    request.AddItem(u"STATUS", element(1, noRun).GetString());
    request.AddItem(u"DESCRIPTION", element(2, CBstr()).GetString());
    request.AddItem(u"PATH", element(3, CBstr()).GetString());
    request.AddItem(u"ORDER", element(6, CBstr(u"-4")).GetString());
  } else if (data.vt == VT_BSTR) {
    name = CBstr(data.bstrVal ? data.bstrVal : u"");
    request.AddLong(u"RUNKEY", runId);
    request.AddItem(u"STEPNAME", name.GetString());
    request.AddItem(u"LINENUMBER", u"0");
    request.AddItem(u"MODE", u"0");
    request.AddItem(u"STATUS", noRun.GetString());
    request.AddItem(u"ORDER", u"-4");
  } else {
    return E_INVALIDARG;
  }
  if (IsBlank(name)) return E_INVALIDARG;

  CFRec reply(steps_.Call(steps_.Facts().add, request));
  const LONG id = reply.ReadRecord() == 1 && reply.IsAttribute(u"ID") ? reply.GetLongValue(u"ID") : 0;
  if (id == 0 || id == -1)
    return Global::MakeKxError(kStepNotAdded, kStepNotCreatedText, steps_.Source(), KxIidOf<IBaseFactory>());

  CComPtr<IDispatch> step;
  const HRESULT hr = steps_.Item(_variant_t(id), &step);
  if (FAILED(hr)) return hr;
  VARIANT made;
  made.vt = VT_DISPATCH;
  made.pdispVal = step;
  factory_.Link().Fire_OnAddItem(CComBSTR(factory_.TableName().GetString()), made);
  *item = step.Detach();
  return hr;
}
