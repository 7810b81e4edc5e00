// The table creator over the logged-in link: a factory class installed in a list of built classes
// is handed out by the link's getters with the type code and table of its row, bound to the
// project; removed, its getter answers that it is not available; an entry whose class states
// another row is refused, a class without row is not made, unless it is bound by its field type.
#include <gtest/gtest.h>

#include "connection/factory_creators.h"
#include "connection/object_type_lookup.h"
#include "connection/table_factory_creator.h"
#include "metadata/object_type_manager.h"
#include "metadata/object_type_registry_lookup.h"
#include "row_factory_doubles.h"
#include "support/error_text.h"
#include "support/logged_in_server_link.h"
#include "support/seam_guard.h"

namespace {

using kxtest::CRowFactoryDouble;
using kxtest::CRowlessFactoryDouble;

// The rowless double as a class that the link binds by the field type it gives it.
class CFieldTypeBoundDouble : public CRowlessFactoryDouble {
 public:
  static constexpr bool kBoundByFieldType = true;
};

const KxBuiltFactoryClass kRowFactoryClasses[] = {KxBuiltTableFactory<CRowFactoryDouble>(KxFactoryClass::kComparison)};

// The factory part behind a factory handed out (null for anything else).
CBaseFactory* FactoryPart(IDispatch* factory) {
  CComPtr<IKxFactoryLinkBinding> binding;
  if (!factory || FAILED(factory->QueryInterface(&binding)) || !binding) return nullptr;
  return static_cast<CBaseFactory*>(binding.get());
}

class TableFactoryCreatorTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    Global::CreateObjectTypeManager();
    seams_.Install(&Global::SetObjectTypeLookup, &Global::ObjectTypeRegistryLookup());
    for (KxFactoryClass factoryClass : {KxFactoryClass::kComparison, KxFactoryClass::kBug})
      seams_.Install(&Global::RegisterFactoryCreator, factoryClass, nullptr);
    kxtest::LoggedInServerLinkTest::SetUp();
  }
  void TearDown() override {
    ServerLink().ReleaseFactoryCache();
    kxtest::LoggedInServerLinkTest::TearDown();
  }

  kxtest::SeamGuards seams_;
};

TEST_F(TableFactoryCreatorTest, AnInstalledClassIsMadeWithTheTypeCodeAndTableOfItsRow) {
  ASSERT_EQ(Global::InstallFactoryClasses(kRowFactoryClasses), S_OK);
  CComPtr<IDispatch> factory;
  ASSERT_EQ(LinkFactories::GetFactory(KxFactoryClass::kComparison, ServerLink(), &factory), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  CBaseFactory* part = FactoryPart(factory);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->EntityType(), 62);
  EXPECT_EQ(std::u16string(part->TableName().GetString()), u"COMPARISONS");
  EXPECT_FALSE(part->ProjectData().IsNull()) << "bound to the link's project";
  CComPtr<IDispatch> byCode;
  ASSERT_EQ(LinkFactories::GetFactoryByTypeCode(62, ServerLink(), &byCode), S_OK);
  EXPECT_EQ(byCode.get(), factory.get());

  Global::RemoveFactoryClasses(kRowFactoryClasses);
  ServerLink().ReleaseFactoryCache();
  CComPtr<IDispatch> none;
  EXPECT_EQ(LinkFactories::GetFactory(KxFactoryClass::kComparison, ServerLink(), &none), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"CComparisonFactory is not available.");
  EXPECT_FALSE(none);
}

TEST_F(TableFactoryCreatorTest, AClassListedForAnotherRowIsRefusedWithItsList) {
  const KxBuiltFactoryClass list[] = {KxBuiltTableFactory<CRowFactoryDouble>(KxFactoryClass::kComparison),
                                      KxBuiltTableFactory<CRowFactoryDouble>(KxFactoryClass::kBug)};
  EXPECT_EQ(Global::InstallFactoryClasses(list), E_INVALIDARG);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The built factory class CBugFactory has the creator of CComparisonFactory.");
  for (KxFactoryClass factoryClass : {KxFactoryClass::kComparison, KxFactoryClass::kBug}) {
    CComPtr<IDispatch> none;
    EXPECT_EQ(LinkFactories::GetFactory(factoryClass, ServerLink(), &none), E_NOTIMPL);
  }
}

TEST_F(TableFactoryCreatorTest, AClassWithoutRowIsNotMade) {
  CComPtr<IDispatch> factory;
  EXPECT_EQ(KxTableFactoryCreator<CRowlessFactoryDouble>(&factory), E_UNEXPECTED);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"GenericKxBaseFactoryEXStub has no row with a type code and table.");
  EXPECT_FALSE(factory);
  EXPECT_EQ(KxTableFactoryCreator<CRowFactoryDouble>(nullptr), E_POINTER);
}

TEST_F(TableFactoryCreatorTest, AClassBoundByItsFieldTypeIsMadeWithoutTableAndTypeCode) {
  CComPtr<IDispatch> factory;
  ASSERT_EQ(KxTableFactoryCreator<CFieldTypeBoundDouble>(&factory), S_OK);
  CBaseFactory* part = FactoryPart(factory);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->EntityType(), 0);
  EXPECT_TRUE(part->TableName().IsEmpty());
  EXPECT_EQ(part->TypeDescriptor(), nullptr);
  EXPECT_EQ(KxTableFactoryCreator<CFieldTypeBoundDouble>(nullptr), E_POINTER);
}

}  // namespace
