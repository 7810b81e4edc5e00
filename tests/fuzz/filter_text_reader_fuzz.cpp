// Feeds arbitrary bytes, taken as UTF-8, to the filter text reader over a fixed column table, with
// and without the hierarchy marker. Reading must never crash or hang and answers only S_OK, S_FALSE,
// "Bad filter format." or a condition's refusal; whatever was read writes a text that begins with
// the prefix and "[Filter]".
#include <cstdint>

#include "filter_fuzz_columns.h"
#include "metadata/filter/base_filter.h"

namespace {

bool Expected(HRESULT hr) {
  return hr == S_OK || hr == S_FALSE || hr == Global::KxCodeToHResult(KxOLE_INVALID_PARAM) ||
         hr == Global::KxCodeToHResult(FILTER_E_INVALIDVALUE) ||
         hr == Global::KxCodeToHResult(FILTER_E_INVALIDPATH_ATTR) ||
         hr == Global::KxCodeToHResult(FIELD_E_VERIFIED) || hr == Global::KxCodeToHResult(USERSGROUP_E_NOT_FOUND);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  filter_fuzz::FixedColumns columns;
  const CBstr text = filter_fuzz::TextOf(data, size);
  for (const WCHAR* marker : {static_cast<const WCHAR*>(nullptr), u"[Keep_Hierarchical]"}) {
    CBaseFilter filter;
    filter.tableName = size % 2 ? u"TESTCYCL" : u"BUG";
    bool found = false;
    const HRESULT hr = filter.ReadText(text, marker, &found, columns);
    filter_fuzz::Require(Expected(hr));
    const CBstr written = filter.WriteText(false, found ? marker : nullptr, columns);
    filter_fuzz::Require(written.Find((filter.prefix + u"[Filter]").GetString()) == 0);
    // The request form is the text form without the visual conditions.
    filter_fuzz::Require(filter.WriteText(true, nullptr, columns).GetLength() <= filter.WriteText(false, nullptr, columns).GetLength());
  }
  return 0;
}
