// Plain lists for the connection tests. The framework's lists are not part of these programs: a
// test that makes plain lists installs the seam fake list as the maker for its duration and puts
// the maker before it back afterwards.
#pragma once

#include <string>
#include <vector>

#include "kx/comutil.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/com_text.h"
#include "support/marvalis/framework_fakes.h"
#include "support/seam_guard.h"

namespace connection_test {

// Makes the fake lists the plain lists while it lives.
class FakePlainLists {
 private:
  static HRESULT Make(IList** list) {
    *list = kxtest::Hand<IList>(fakes::MakeFake<fakes::List>());
    return S_OK;
  }
  kxtest::SeamGuard<Global::PlainListMaker> lists_{&Global::SetPlainListMaker, &Make};
};

// A list's items in order, read through IList (1-based).
inline std::vector<_variant_t> ListItems(IList* list) {
  std::vector<_variant_t> items;
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    items.push_back(item);
  }
  return items;
}

// The same as texts (kxtest::VariantText), a VT_BSTR item as "'text'".
inline std::vector<std::u16string> ItemTexts(IList* list) {
  std::vector<std::u16string> texts;
  for (const _variant_t& item : ListItems(list))
    texts.push_back(item.vt == VT_BSTR ? u"'" + kxtest::VariantText(item) + u"'" : kxtest::VariantText(item));
  return texts;
}

}  // namespace connection_test
