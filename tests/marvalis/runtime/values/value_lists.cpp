/*
 * Provides list doubles for the value objects and helpers that read any IList. The fixture
 * installs a maker whose lists are shared between the caller and the static `made`, so a test can
 * inspect or script a list that the tested object created itself. Each scripted failure is checked
 * before the call goes on to fakes::List, so a failing call changes nothing.
 */
#include "value_lists.h"

#include "support/com_text.h"

namespace values_test {

namespace {

HRESULT MakeRemovableList(IList** list) {
  CComPtr<RemovableList> list_double = fakes::MakeFake<RemovableList>();
  // Must come before the move below, which gives list_double's reference away.
  ValueListsTest::made.push_back(list_double);
  *list = kxtest::Hand<IList>(std::move(list_double));
  return S_OK;
}

}  // namespace

HRESULT RemovableList::Remove(LONG index) {
  // Recorded before the range check, so refused removals appear in `removed` too. Index 3 erases
  // items[2].
  removed.push_back(index);
  if (index < 1 || index > static_cast<LONG>(items.size())) return E_INVALIDARG;
  items.erase(items.begin() + (index - 1));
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
  seams_.Install(&Global::SetPlainListMaker, &MakeRemovableList);
}

void ValueListsTest::TearDown() {
  seams_.Restore();
  // `made` is static, so its references would otherwise keep the lists alive after the test.
  made.clear();
}

}  // namespace values_test
