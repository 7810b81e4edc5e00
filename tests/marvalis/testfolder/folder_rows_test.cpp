// A domain folder's row made by the module's loop: the folder's idl extension names its entity's
// data class and its factory's row, the build names the folder's list to the loop, and the loop
// installs the factory class and the data class's creator; the link then makes the folder's
// factory, whose list hands out the folder's entities, late-bound, over their data class.
#include <gtest/gtest.h>

#include <string>

#include "base_factory_fixture.h"
#include "connection/factory_getters.h"
#include "folder_row.h"
#include "framework/entity_data_creators.h"
#include "kx/com/combstr.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx_marvalis_testfolder_factory_list.h"
#include "module/built_lists.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace {

constexpr LONG kBugCode = 2;

class FolderRowsTest : public factorytest::LinkBugFactoryTest {
 protected:
  void InstallBugClass() override {
    // What the registries held before comes back after the test.
    seams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kBug, nullptr);
    seams_.Install(&Global::RegisterEntityDataCreator, kBugCode, nullptr);
    Global::InstallBuiltLists();
  }
  void TearDown() override {
    Global::RemoveBuiltLists();
    factorytest::LinkBugFactoryTest::TearDown();
  }

  // A new data object of the bug type through the creator of its type code.
  HRESULT MakeBugData(RefPtr<CKxBaseField>& data) { return Global::CreateEntityData(bug_, u"CKxBaseBug", data); }

  kxtest::SeamGuards seams_;
};

TEST_F(FolderRowsTest, TheGeneratedListNamesTheFolderSFactoryAndItsDataClass) {
  ASSERT_EQ(kxfolder::BuiltClasses().size(), 1u);
  EXPECT_EQ(kxfolder::BuiltClasses()[0].factoryClass, KxFactoryClass::kBug);
  EXPECT_EQ(kxfolder::BuiltClasses()[0].creatorClass, KxFactoryClass::kBug);
  ASSERT_EQ(kxfolder::BuiltClassesEntityData().size(), 1u);
  EXPECT_EQ(kxfolder::BuiltClassesEntityData()[0].factoryClass, KxFactoryClass::kBug);
  EXPECT_NE(kxfolder::BuiltClassesEntityData()[0].creator, nullptr);
}

TEST_F(FolderRowsTest, TheLoopInstallsTheFolderSFactoryAndTheCreatorOfItsDataClass) {
  EXPECT_NE(dynamic_cast<kxfolder::CBugFactory*>(hold_.p), nullptr) << "the link makes the folder's class";
  RefPtr<CKxBaseField> data;
  ASSERT_EQ(MakeBugData(data), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_NE(dynamic_cast<kxfolder::CBugData*>(data.Get()), nullptr) << "the bug type's data objects are the folder's";

  // Removed, the link has no bug factory and the type code no data class.
  Global::RemoveBuiltLists();
  ServerLink().ReleaseFactoryCache();
  CComPtr<IDispatch> none;
  EXPECT_EQ(LinkFactories::GetFactory(KxFactoryClass::kBug, ServerLink(), &none), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"CBugFactory is not available.");
  RefPtr<CKxBaseField> gone;
  EXPECT_EQ(MakeBugData(gone), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"CKxBaseBug is not available.");
}

TEST_F(FolderRowsTest, TheFolderSFactoryHandsOutItsEntitiesLateBound) {
  const std::string reply = kxtest::WriteFieldRecord({{"ID", "7"}, {"TOTAL_RESULTS_COUNT", "1"}});
  Server().SetCallHandler("GetSimpleKeyEntity", [reply](const kxtest::ServerCall&) { return kxtest::TextAnswer(reply); });
  CComPtr<IList> list;
  ASSERT_EQ(factory_->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(list);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  _variant_t item;
  ASSERT_EQ(list->get_Item(1, &item), S_OK);
  ASSERT_EQ(item.vt, VT_DISPATCH);
  CComPtr<IUnknown> identity;
  ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_NE(dynamic_cast<kxfolder::CBug*>(identity.p), nullptr) << "an entity of the folder's class";
  EXPECT_EQ(KxDispatchCall(item.pdispVal, u"ID", DISPATCH_PROPERTYGET), _variant_t(LONG{7}));
  EXPECT_EQ(factorytest::Text(CBstr(KxDispatchCall(item.pdispVal, u"TypeName", DISPATCH_PROPERTYGET).bstrVal)),
            u"BUG");
  _variant_t byId = KxDispatchCall(CComPtr<IDispatch>(factory_), u"Item", DISPATCH_PROPERTYGET, {_variant_t(LONG{7})});
  ASSERT_EQ(byId.vt, VT_DISPATCH);
  EXPECT_TRUE(CComPtr<IUnknown>(byId.pdispVal).IsEqualObject(identity)) << "the factory's Item of the same id";
}

HRESULT MakeNothing(const CObjectTypeInfo*, RefPtr<CKxBaseField>&) { return E_FAIL; }

TEST_F(FolderRowsTest, AListOfDataCreatorsWithAnEntryWithoutTypeCodeOrCreatorIsRefusedWhole) {
  RefPtr<CKxBaseField> before;
  ASSERT_EQ(MakeBugData(before), S_OK);
  struct Case {
    KxBuiltEntityData bad;
    const char16_t* text;
  };
  const Case cases[] = {
      {{KxFactoryClass::kSimpleKeyStub, &MakeNothing},
       u"The entity data of the built factory class KxSimpleKeyFactoryStub has no type code."},
      {{KxFactoryClass::kTest, nullptr}, u"The entity data of the built factory class CTestFactory has no creator."},
  };
  for (const Case& c : cases) {
    const KxBuiltEntityData list[] = {{KxFactoryClass::kBug, &MakeNothing}, c.bad};
    EXPECT_EQ(Global::InstallEntityDataCreators(list), E_INVALIDARG) << KxToUtf8(c.text);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.text);
    RefPtr<CKxBaseField> data;
    EXPECT_EQ(MakeBugData(data), S_OK) << "nothing of the list is registered: the folder's creator stays";
    EXPECT_NE(dynamic_cast<kxfolder::CBugData*>(data.Get()), nullptr);
  }
  // Removing a list removes only the creators that are still its own.
  const KxBuiltEntityData other[] = {{KxFactoryClass::kBug, &MakeNothing}};
  Global::RemoveEntityDataCreators(other);
  RefPtr<CKxBaseField> still;
  EXPECT_EQ(MakeBugData(still), S_OK);
}

}  // namespace
