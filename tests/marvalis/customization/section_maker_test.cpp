// The section table's makers: every section comes out as one object, handed out as its identity
// and its section contract; the built sections answer the interface the root hands out, the
// shells do not.
#include <gtest/gtest.h>

#include "customization/section_maker.h"
#include "customization/section_table.h"
#include "customization/users_section.h"
#include "kx/com/comptr.h"

namespace {

bool IsBuiltSection(CustomizationSectionId id) {
  switch (id) {
    case CustomizationSectionId::kLists:
    case CustomizationSectionId::kFields:
    case CustomizationSectionId::kModules:
    case CustomizationSectionId::kPermissions:
    case CustomizationSectionId::kUsers:
    case CustomizationSectionId::kGroups:
    case CustomizationSectionId::kActions:
    case CustomizationSectionId::kTypes:
    case CustomizationSectionId::kWorkflow:
      return true;
    default:
      return false;
  }
}

TEST(SectionMakerTest, EverySectionIsOneObjectAnsweringItsKeptInterfaceWhenBuilt) {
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
    if (IsBuiltSection(row.id)) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_TRUE(kept);
    } else {
      EXPECT_EQ(hr, E_NOINTERFACE);
    }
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
