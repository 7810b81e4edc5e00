// The section table's makers: every section comes out as one object, handed out as its identity
// and its section contract, answering the interface the root hands out.
#include <gtest/gtest.h>

#include "customization/section_maker.h"
#include "customization/section_table.h"
#include "customization/users_section.h"
#include "kx/com/comptr.h"

namespace {

TEST(SectionMakerTest, EverySectionIsOneObjectAnsweringItsKeptInterface) {
  for (int index = 0; index < kCustomizationSectionCount; ++index) {
    const CustomizationSectionRow& row = CustomizationSectionRowAt(index);
    SCOPED_TRACE(index);
    CComPtr<IUnknown> object;
    CCustomizationSection* section = nullptr;
    ASSERT_EQ(Global::CustomizationSectionMakerOf(row.id)(&object, &section), S_OK);
    ASSERT_TRUE(object);
    ASSERT_NE(section, nullptr);
    // The only reference is the one handed out.
    object->AddRef();
    EXPECT_EQ(object->Release(), 1u);

    CComPtr<IUnknown> identity;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.get(), object.get());

    CComPtr<IUnknown> kept;
    const HRESULT hr = object->QueryInterface(*row.keptInterface, reinterpret_cast<void**>(&kept));
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(kept);
  }
}

TEST(SectionMakerTest, NullOutsAreRefused) {
  CComPtr<IUnknown> object;
  CCustomizationSection* section = nullptr;
  EXPECT_EQ(MakeCustomizationSection<CCustomizationUsers>(nullptr, &section), E_POINTER);
  EXPECT_EQ(section, nullptr);
  EXPECT_EQ(MakeCustomizationSection<CCustomizationUsers>(&object, nullptr), E_POINTER);
  EXPECT_FALSE(object);
}

}  // namespace
