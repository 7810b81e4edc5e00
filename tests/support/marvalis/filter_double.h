// A filter object double answering the filter's internal interface as a filter object does:
// _IsEmptySkipList reads the text with the list-cache marks (E_POINTER for a null out, both outs
// 0 first); _GetOrderByFilterText declines a text those marks keep out of the cache (S_FALSE with
// the text) and otherwise answers the scripted result and text. Each call is recorded
// ("order <text> by <field>", "marks <text>"); `raise` makes the order call throw.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "idlgen/not_implemented.h"
#include "kx/com/combstr.h"
#include "metadata/list_filter_marks.h"
#include "metadata_filters.h"
#include "support/fake_object.h"
#include "support/string_text.h"

namespace kxtest {

class FilterDouble : public FakeRoot, public _IKxFilterInternal, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(FilterDouble)
    COM_INTERFACE_ENTRY(_IKxFilterInternal)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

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

 private:
  static std::u16string Text(BSTR text) { return text ? std::u16string(text) : std::u16string(); }
};

}  // namespace kxtest
