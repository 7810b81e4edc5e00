// A filter object double answering the filter's internal interfaces and the members of IKxFilter
// that the factories use, as a filter object does:
// - _IsEmptySkipList reads the text with the list-cache marks (E_POINTER for a null out, both outs
//   0 first); _GetOrderByFilterText declines a text those marks keep out of the cache (S_FALSE with
//   the text) and otherwise answers the scripted result and text. Each call is recorded
//   ("order <text> by <field>", "marks <text>"); `raise` makes the order call throw.
// - Filter (get) answers a column's condition, S_FALSE and null for a column without one; _Text
//   (get) the scripted text; _put_Filter stores a condition unchecked ("put <column> <condition>"
//   recorded); _get_Clone makes a new double with this one's text and conditions, kept in `clones`
//   (cloneResult, when failing, is answered instead).
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "idlgen/not_implemented.h"
#include "kx/com/combstr.h"
#include "metadata/list_filter_marks.h"
#include "metadata_filters.h"
#include "metadata_filters_doubles.h"
#include "support/fake_object.h"
#include "support/string_text.h"

namespace kxtest {

class FilterDouble : public FakeRoot,
                     public _IKxFilterInternal,
                     public _IKxFilterInternal2,
                     public KxNotImplemented<IKxFilter, KxNotImplemented<IDispatch, IKxFilter>> {
 public:
  BEGIN_COM_MAP(FilterDouble)
    COM_INTERFACE_ENTRY(_IKxFilterInternal)
    COM_INTERFACE_ENTRY(_IKxFilterInternal2)
    COM_INTERFACE_ENTRY(IKxFilter)
    COM_INTERFACE_ENTRY2(IDispatch, IKxFilter)
  END_COM_MAP()

  HRESULT get_Filter(BSTR column, BSTR* condition) override {
    if (!condition) return E_POINTER;
    *condition = nullptr;
    const auto found = conditions.find(Text(column));
    if (found == conditions.end()) return S_FALSE;
    *condition = SysAllocString(found->second.c_str());
    return S_OK;
  }
  HRESULT get__Text(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = SysAllocString(text.c_str());
    return S_OK;
  }
  HRESULT _put_Filter(BSTR column, BSTR condition) override {
    calls.push_back(u"put " + Text(column) + u" " + Text(condition));
    conditions[Text(column)] = Text(condition);
    return S_OK;
  }
  HRESULT _get_Clone(IDispatch** clone) override {
    if (!clone) return E_POINTER;
    *clone = nullptr;
    if (FAILED(cloneResult)) return cloneResult;
    CComPtr<FilterDouble> made = MakeFake<FilterDouble>();
    made->text = text;
    made->conditions = conditions;
    clones.push_back(made);
    *clone = static_cast<IKxFilter*>(made.p);
    (*clone)->AddRef();
    return S_OK;
  }

  HRESULT _IsEmptySkipList(BSTR text, LONG* skipList, LONG* isEmpty) override {
    if (!skipList || !isEmpty) return E_POINTER;
    *skipList = *isEmpty = 0;
    const CListFilterMarks marks = ListFilterMarks(CBstr(text ? text : u""));
    calls.push_back(u"marks " + Text(text));
    *skipList = marks.skipList ? 1 : 0;
    *isEmpty = marks.isEmpty ? 1 : 0;
    return S_OK;
  }
  HRESULT _GetOrderByFilterText(BSTR text, BSTR field, BSTR* ordered) override {
    if (!ordered) return E_POINTER;
    *ordered = nullptr;
    calls.push_back(u"order " + Text(text) + u" by " + Text(field));
    if (raise) throw std::runtime_error("the filter failed");
    const bool declined = ListFilterMarks(CBstr(text ? text : u"")).skipList;
    *ordered = SysAllocString(declined ? (text ? text : u"") : answerText.c_str());
    return declined ? S_FALSE : answer;
  }

  HRESULT answer = S_OK;          // the order call's answer for a text it does not decline
  std::u16string answerText;      // ... and its text
  bool raise = false;
  std::vector<std::u16string> calls;
  std::u16string text;                                   // the filter's _Text
  std::map<std::u16string, std::u16string> conditions;  // column -> condition
  HRESULT cloneResult = S_OK;
  std::vector<CComPtr<FilterDouble>> clones;

 private:
  static std::u16string Text(BSTR text) { return text ? std::u16string(text) : std::u16string(); }
};

}  // namespace kxtest
