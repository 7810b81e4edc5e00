/*
 * Turns the item data of a new design step into the record text of a server request. BuildRequest
 * looks through a VARIANT reference, gathers one to four texts from a single string or an array,
 * refuses a blank name and fills in defaults for what was left out. Nothing is kept between calls,
 * and request is written only on success.
 */
#include "testplan/design_step_add_request.h"

#include <vector>

#include "kx/comerror.h"
#include "kx/safearray.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr LONG kDesignStepNotCreated = 1501;     // DESSTEP_E_CREATE
constexpr UINT kDesignStepElementCountText = 228;  // "Wrong number of array elements."
constexpr LONG kDesignStepMostValues = 4;

// The texts of a one-dimensional array of VARIANTs, in order; count is the element count, and the
// texts are read only when it is 1 to 4.
HRESULT DesignStepValues(SAFEARRAY* array, LONG& count, std::vector<CBstr>& texts) {
  if (!array || SafeArrayGetDim(array) != 1) return E_INVALIDARG;
  LONG first = 0;
  LONG last = -1;
  HRESULT hr = SafeArrayGetLBound(array, 1, &first);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &last);
  if (FAILED(hr)) return hr;
  // Works for any lower bound: bounds 0 to 2 give 3, and an empty array with bounds 0 to -1 gives
  // 0.
  count = last - first + 1;
  // A bad count is no failure here; the caller sees it in count and answers with the design step
  // error instead of E_INVALIDARG.
  if (count < 1 || count > kDesignStepMostValues) return S_OK;
  for (LONG index = first; index <= last; ++index) {
    // A fresh variant each round frees the element copy that SafeArrayGetElement puts into it.
    _variant_t element;
    hr = SafeArrayGetElement(array, &index, &element);
    if (FAILED(hr)) return hr;
    try {
      texts.emplace_back(static_cast<const VARIANT&>(element));
    } catch (const _com_error&) {
      return E_INVALIDARG;
    }
  }
  return S_OK;
}

// Only the space character counts as blank, so a name made of a tab passes. Null or empty text is
// blank.
bool DesignStepNameIsBlank(const CBstr& name) {
  for (const WCHAR* at = name.GetString(); at && *at; ++at) {
    if (*at != u' ') return false;
  }
  return true;
}

}  // namespace

namespace design_step_add {

HRESULT BuildRequest(LONG testId, const VARIANT& itemData, REFCLSID source, CBstr& request) {
  // One level of reference is followed; a null reference stays as it is and ends in E_INVALIDARG
  // below.
  const VARIANT& data =
      itemData.vt == (VT_BYREF | VT_VARIANT) && itemData.pvarVal ? *itemData.pvarVal : itemData;
  std::vector<CBstr> values;
  if ((data.vt & ~VT_BYREF) == (VT_ARRAY | VT_VARIANT)) {
    SAFEARRAY* array = (data.vt & VT_BYREF) ? (data.pparray ? *data.pparray : nullptr) : data.parray;
    LONG count = 0;
    const HRESULT hr = DesignStepValues(array, count, values);
    if (FAILED(hr)) return hr;
    if (count < 1 || count > kDesignStepMostValues) {
      return Global::MakeKxError(kDesignStepNotCreated, kDesignStepElementCountText, source, GUID_NULL);
    }
  } else if (data.vt == VT_BSTR) {
    values.emplace_back(data.bstrVal ? data.bstrVal : u"");
  } else {
    return E_INVALIDARG;
  }
  // values[0] exists here, because the array branch lets through only 1 to 4 elements and the text
  // branch adds one.
  if (DesignStepNameIsBlank(values[0])) return E_INVALIDARG;
  const auto value = [&](size_t position, const CBstr& missing) {
    return position < values.size() ? values[position] : missing;
  };
  CFRec record;
  record.AddLong(u"TESTID", testId);
  record.AddItem(u"NAME", values[0].GetString());
  // Array positions are name 0, description 1, order 2, linked test 3. With two values given, the
  // order falls back to the text "-4".
  record.AddItem(u"ORDER", value(2, CBstr(static_cast<int>(kDefaultOrder))).GetString());
  if (values.size() == static_cast<size_t>(kDesignStepMostValues)) {
    CFRec linked;
    linked.AddItem(u"DS_LINK_TEST", values[3].GetString());
    record.AddItem(u"NEW_VALUES", linked.GetRecordString().GetString());
  }
  record.AddItem(u"DESC", value(1, CBstr(kDefaultDescription)).GetString());
  request = record.GetRecordString();
  return S_OK;
}

}  // namespace design_step_add
