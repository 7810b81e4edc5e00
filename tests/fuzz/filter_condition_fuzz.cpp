// Feeds arbitrary bytes to the condition tokenizer and checker over a fixed column table: the first
// byte picks the column and whether the condition is validated, the rest, taken as UTF-8, is the
// condition. Checking must never crash, hang or recurse without bound; a refusal is one of the
// checker's codes or a failure of the fixed conversions; the record keeps its former texts after a
// refusal and the typed text after success, and its logical text begins with a blank only on a
// column that keeps its values as typed.
#include <cstdint>

#include "filter_fuzz_columns.h"
#include "metadata/filter/base_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const filter_fuzz::Column& column = filter_fuzz::kColumns[data[0] % filter_fuzz::kColumnCount];
  const bool validate = (data[0] / filter_fuzz::kColumnCount) % 2 == 0;
  const CBstr condition = filter_fuzz::TextOf(data + 1, size - 1);
  filter_fuzz::FixedColumns columns;
  CBaseFilter::CFilterRec record;
  record.visual = u"before";
  record.logical = u"before";
  const HRESULT hr = record.SetCondition(condition, CBstr(column.name), columns, validate);
  if (FAILED(hr)) {
    filter_fuzz::Require(hr == Global::KxCodeToHResult(FILTER_E_INVALIDVALUE) ||
                         hr == Global::KxCodeToHResult(FILTER_E_INVALIDPATH_ATTR) ||
                         (validate && (hr == Global::KxCodeToHResult(FIELD_E_VERIFIED) ||
                                       hr == Global::KxCodeToHResult(USERSGROUP_E_NOT_FOUND))));
    filter_fuzz::Require(record.visual.Compare(u"before") == 0 && record.logical.Compare(u"before") == 0);
    return 0;
  }
  filter_fuzz::Require(record.visual.Compare(condition.GetString()) == 0 || condition.Find(u'\0') >= 0);
  filter_fuzz::Require(record.logical.IsEmpty() || record.logical.GetAt(0) != u' ' || filter_fuzz::MayBeginWithBlank(column));
  return 0;
}
