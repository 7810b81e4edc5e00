// The types section reloaded on one thread while others list its requirement types, read their
// fields and ask for subtypes: every reader sees a whole section (the old or the new one), never
// a half-read or emptied one, and the sanitizers see no race.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "types_fixture.h"

namespace typestest {
namespace {

// Two versions: types 0, 1 and 3 (3 with four typed fields), or types 0 and 5.
std::u16string Small() { return StandardText(u"small"); }
std::u16string Large() {
  return TypesText(u"large", {{u"REQ", TypeRecord(u"0", u"Folder") + TypeRecord(u"5", u"Business")}});
}

std::vector<LONG> IdsOf(IList* list) {
  std::vector<LONG> ids;
  LONG count = 0;
  if (FAILED(list->get_Count(&count))) return {-1};
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    CComPtr<ICustomizationType> type;
    if (FAILED(list->get_Item(i, &item)) || item.vt != VT_DISPATCH ||
        FAILED(item.pdispVal->QueryInterface(KxIidOf<ICustomizationType>(), reinterpret_cast<void**>(&type)))) {
      return {-1};
    }
    LONG id = -1;
    type->get_ID(&id);
    ids.push_back(id);
  }
  return ids;
}

class TypesSectionThreadTest : public TypesTest {};

TEST_F(TypesSectionThreadTest, ReloadWhileReadersListTypesAndSubtypes) {
  const std::u16string small = Small(), large = Large();
  ASSERT_EQ(Load(small), S_OK);
  const std::vector<LONG> smallIds{0, 1, 3}, largeIds{0, 5};
  std::atomic<bool> stop{false};
  std::atomic<int> badLists{0}, badSubtypes{0}, reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        CComPtr<IList> types;
        if (FAILED(types_->GetEntityCustomizationTypes(0, &types))) {
          ++badLists;
          continue;
        }
        const std::vector<LONG> ids = IdsOf(types);
        if (ids != smallIds && ids != largeIds) ++badLists;
        CComPtr<ICustomizationType> folder;
        CComPtr<IList> fields;
        if (FAILED(types_->GetEntityCustomizationType(0, 0, &folder)) || FAILED(folder->get_Fields(&fields))) {
          ++badLists;
        }
        CComPtr<IList> subtypes;
        LONG count = 0;
        if (FAILED(types_->GetEntityCustomizationSubtypes(kxtest::Bstr(u"TEST"), &subtypes)) ||
            FAILED(subtypes->get_Count(&count)) || count != 2) {
          ++badSubtypes;
        }
        ++reads;
      }
    });
  }
  for (int round = 0; round < 40; ++round) {
    EXPECT_EQ(Load(round % 2 ? small : large), S_OK);
  }
  while (reads.load() < 8) std::this_thread::yield();
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(badLists.load(), 0);
  EXPECT_EQ(badSubtypes.load(), 0);
}

}  // namespace
}  // namespace typestest
