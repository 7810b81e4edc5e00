// The named list value: filled once by its maker, read by its name and its list.
#include "runtime/values/named_list_value.h"

#include <gtest/gtest.h>

#include "kx/dispatch/dispatch_call.h"
#include "support/com_text.h"
#include "value_lists.h"

namespace values_test {
namespace {

TEST(NamedListValue, GivesItsNameAndTheListItHolds) {
  CComPtr<RemovableList> values = fakes::MakeFake<RemovableList>();
  values->items.push_back(_variant_t(u"NAME"));
  const int alive = fakes::Fake::alive;
  CComPtr<INamedListValue> named;
  ASSERT_EQ(Global::CreateNamedListValue(u"Fields", values, &named), S_OK);
  kxtest::OutBstr name;
  ASSERT_EQ(named->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(kxtest::kNull), u"Fields");
  CComPtr<IList> list;
  ASSERT_EQ(named->get_Values(&list), S_OK);
  EXPECT_EQ(static_cast<IList*>(list), static_cast<IList*>(values));
  EXPECT_EQ(ItemTexts(list), std::vector<std::u16string>{u"NAME"});

  // The value object keeps the list alive on its own and lets it go with itself.
  list.Release();
  values.Release();
  EXPECT_EQ(fakes::Fake::alive, alive);
  named.Release();
  EXPECT_EQ(fakes::Fake::alive, alive - 1);
}

TEST(NamedListValue, NullsAndLateBinding) {
  CComPtr<INamedListValue> named;
  ASSERT_EQ(Global::CreateNamedListValue(nullptr, nullptr, &named), S_OK);
  EXPECT_EQ(Global::CreateNamedListValue(u"x", nullptr, nullptr), E_POINTER);
  EXPECT_EQ(named->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(named->get_Values(nullptr), E_POINTER);
  IList* list = reinterpret_cast<IList*>(0x1);
  ASSERT_EQ(named->get_Values(&list), S_OK);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(named, u"name", DISPATCH_PROPERTYGET)), u"");
  // This object keeps no error information.
  ISupportErrorInfo* support = reinterpret_cast<ISupportErrorInfo*>(0x1);
  EXPECT_EQ(named->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), E_NOINTERFACE);
  EXPECT_EQ(support, nullptr);
}

}  // namespace
}  // namespace values_test
