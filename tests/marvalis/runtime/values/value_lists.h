// The plain lists the value objects make, stood in for by list doubles: a fixture installs a maker
// of removable lists (fakes::List that also serves Remove) and restores the maker found before.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/containers/plain_list_maker.h"
#include "support/marvalis/framework_fakes.h"
#include "support/seam_guard.h"

namespace values_test {

// A fakes::List whose Remove(index) removes item index and records it; a failure can
// be scripted for Count, Item (from a position on) and Add.
class RemovableList : public fakes::List {
 public:
  HRESULT Remove(LONG index) override;
  HRESULT get_Item(LONG index, VARIANT* item) override;
  HRESULT get_Count(LONG* count) override;
  HRESULT Add(VARIANT item) override;

  std::vector<LONG> removed;     // the indexes given to Remove, in call order
  HRESULT countResult = S_OK;    // a failure here is Count's answer
  LONG failItemFrom = 0;         // Item of this index or beyond fails with itemResult (0: never)
  HRESULT itemResult = S_OK;
  HRESULT addResult = S_OK;      // a failure here is Add's answer (nothing added)
};

// The texts of the list's items (VariantText of each), in order.
std::vector<std::u16string> ItemTexts(IList* list);
// The VARTYPEs of the list's items, in order.
std::vector<VARTYPE> ItemTypes(IList* list);

// Installs a maker of RemovableList for the test and restores the previous maker after it. The
// lists made are kept in `made`, in order.
class ValueListsTest : public ::testing::Test {
 public:
  static std::vector<CComPtr<RemovableList>> made;

 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  kxtest::SeamGuards seams_;
};

}  // namespace values_test
