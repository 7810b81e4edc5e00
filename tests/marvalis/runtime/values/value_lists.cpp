#include "value_lists.h"

#include "kx/text.h"
#include "support/com_text.h"

namespace values_test {

namespace {

constexpr DISPID kRemove = 0x7E01;

HRESULT MakeRemovableList(IList** list) {
  CComPtr<RemovableList> list_double = fakes::MakeFake<RemovableList>();
  ValueListsTest::made.push_back(list_double);
  *list = kxtest::Hand<IList>(std::move(list_double));
  return S_OK;
}

}  // namespace

HRESULT RemovableList::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) {
  if (count == 1 && lstrcmpiW(names[0], u"Remove") == 0) {
    ids[0] = kRemove;
    return S_OK;
  }
  return fakes::List::GetIDsOfNames(iid, names, count, locale, ids);
}

HRESULT RemovableList::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* exception, UINT* argument_error) {
  if (id != kRemove) return fakes::List::Invoke(id, iid, locale, flags, params, result, exception, argument_error);
  if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
  _variant_t index;
  if (FAILED(VariantChangeType(&index, &params->rgvarg[0], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
  removed.push_back(index.lVal);
  if (index.lVal < 1 || index.lVal > static_cast<LONG>(items.size())) return E_INVALIDARG;
  items.erase(items.begin() + (index.lVal - 1));
  return S_OK;
}

HRESULT RemovableList::get_Item(LONG index, VARIANT* item) {
  if (failItemFrom > 0 && index >= failItemFrom) return itemResult;
  return fakes::List::get_Item(index, item);
}

HRESULT RemovableList::get_Count(LONG* count) {
  if (FAILED(countResult)) return countResult;
  return fakes::List::get_Count(count);
}

HRESULT RemovableList::Add(VARIANT item) {
  if (FAILED(addResult)) return addResult;
  return fakes::List::Add(item);
}

std::vector<std::u16string> ItemTexts(IList* list) {
  std::vector<std::u16string> texts;
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    texts.push_back(kxtest::VariantText(item));
  }
  return texts;
}

std::vector<VARTYPE> ItemTypes(IList* list) {
  std::vector<VARTYPE> types;
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    types.push_back(item.vt);
  }
  return types;
}

std::vector<CComPtr<RemovableList>> ValueListsTest::made;

void ValueListsTest::SetUp() {
  made.clear();
  previous_ = Global::SetPlainListMaker(&MakeRemovableList);
}

void ValueListsTest::TearDown() {
  Global::SetPlainListMaker(previous_);
  made.clear();
}

}  // namespace values_test
