/*
 * Builds test-instance designators and reads numbers back out of them. Both readers split either
 * form into two texts and then parse just the wanted one, so a bad instance does not spoil the
 * test id. A failure while reading ends as -1, while a failure while building raises a COM error.
 */
#include "lookups/designator.h"

#include <string>

#include "frame/late_bound.h"
#include "kx/safearray.h"
#include "text/string_methods.h"

namespace {

// The two parts of a designator; false when it has none.
bool PartsOf(const _variant_t& designator, std::u16string& testId, std::u16string& instance) {
  if (designator.vt == (VT_ARRAY | VT_VARIANT)) {
    SAFEARRAY* array = designator.parray;
    LONG lower = 0, upper = -1;
    // The lower bound may be any number, as long as there is one dimension of exactly two
    // elements; the loop below therefore counts its index from lower.
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)) || upper - lower != 1) {
      return false;
    }
    _variant_t parts[2];
    for (LONG i = 0; i < 2; ++i) {
      LONG index = lower + i;
      if (FAILED(SafeArrayGetElement(array, &index, &parts[i]))) return false;
    }
    testId = LateText(parts[0]);
    instance = LateText(parts[1]);
    return true;
  }
  if (designator.vt == VT_EMPTY || designator.vt == VT_NULL) return false;
  const std::u16string text = LateText(designator);
  const size_t tilde = text.find(u'~');
  // "12~3" has its tilde at 2 and gives "12" and "3".
  if (tilde == std::u16string::npos) return false;
  testId = text.substr(0, tilde);
  instance = text.substr(tilde + 1);
  return true;
}

int32_t NumberOr(const std::u16string& text) {
  int32_t value = -1;
  return TryStrToInt(text, value) ? value : -1;
}

int32_t Part(const _variant_t& designator, bool second) {
  try {
    std::u16string testId, instance;
    if (!PartsOf(designator, testId, instance)) return -1;
    return NumberOr(second ? instance : testId);
  } catch (...) {
    return -1;
  }
}

}  // namespace

_variant_t MakeDesignator(std::u16string_view testId, std::u16string_view instance) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  if (!array) _com_issue_error(E_OUTOFMEMORY);
  _variant_t parts[2] = {LateArg(testId), LateArg(instance)};
  for (LONG i = 0; i < 2; ++i) {
    // SafeArrayPutElement stores a copy, so parts still frees its own values. The array has no
    // owner yet and must be destroyed here on failure.
    const HRESULT hr = SafeArrayPutElement(array, &i, &parts[i]);
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      _com_issue_error(hr);
    }
  }
  _variant_t designator;
  // From here the variant owns the array and frees it.
  designator.vt = VT_ARRAY | VT_VARIANT;
  designator.parray = array;
  return designator;
}

int32_t DesignatorTestId(const _variant_t& designator) { return Part(designator, false); }
int32_t DesignatorInstance(const _variant_t& designator) { return Part(designator, true); }
