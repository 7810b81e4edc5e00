// The child and tree factory and entity rows (idl/marvalis/instances_rows_tree.idl) against their
// rows of the class table: per factory its table and type code before binding, the interfaces it
// answers, its late-bound order and error-information answers; per entity the same; creating and
// releasing every row; the items of two rows with and without their data creator; and every
// factory row made bound by the server link's getters from the module's built classes.
#include <gtest/gtest.h>

#include <map>

#include "kx/dispatch/dispatch_call.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "connection/factory_getters.h"
#include "connection/factory_slot_table.h"
#include "framework/entity_data_creators.h"
#include "instances/tree_rows.h"
#include "kx/com/module_lock.h"
#include "metadata/object_type_manager.h"
#include "row_conformance.h"
#include "module/built_factory_classes.h"
#include "support/error_text.h"
#include "support/marvalis/built_factory.h"
#include "support/marvalis/class_conformance.h"
#include "support/seam_guard.h"

namespace {

using kxtest::NamedIid;

using rowtest::FactoryOrder;
using rowtest::FactoryPart;
using rowtest::IsA;
using rowtest::MakeBuiltFactory;
using rowtest::PlainFactoryAnd;

// ---- factories ----

// Every interface a child or tree factory row might answer or list for error information.
const std::vector<NamedIid>& FactoryCandidates() {
  // The rows hold interface names only, so the ids to ask for come from this list. An interface
  // added to a row must be added here too, otherwise no check can look for it.
  static const std::vector<NamedIid> all = {
      KX_NAMED_IID(IAnalysisItemFactory), KX_NAMED_IID(IAnalysisItemFolderFactory),
      KX_NAMED_IID(IBPModelFactory), KX_NAMED_IID(IBPModelFolderFactory), KX_NAMED_IID(IComparisonNodeFactory),
      KX_NAMED_IID(IDashboardFolderFactory), KX_NAMED_IID(IDashboardPageFactory), KX_NAMED_IID(IFavoriteFactory),
      KX_NAMED_IID(IFavoriteFactory2), KX_NAMED_IID(IFavoriteFolderFactory), KX_NAMED_IID(ITestFolderFactory),
      KX_NAMED_IID(ITestLabFolderFactory), KX_NAMED_IID(IZnResourceFolderFactory), KX_NAMED_IID(IBaseFactoryEx),
      KX_NAMED_IID(IBaseFactory), KX_NAMED_IID(IBaseFactory2), KX_NAMED_IID(IBaseFactory3),
      KX_NAMED_IID(ISupportCopyPaste), KX_NAMED_IID(ISupportCopyPaste2), KX_NAMED_IID(ISupportCopyPaste3),
      KX_NAMED_IID(ISupportCopyPaste4), KX_NAMED_IID(IBaseFactoryInternal2), KX_NAMED_IID(IDispatch),
      KX_NAMED_IID(_IBaseFactory), KX_NAMED_IID(ISupportErrorInfo), KX_NAMED_IID(_ISupportGetAncestors),
      KX_NAMED_IID(ISupportEntitySubtypes), KX_NAMED_IID(_ISupportGetChildrenLists),
      KX_NAMED_IID(_IFactorySupportBatchLock), KX_NAMED_IID(IMailableFactory), KX_NAMED_IID(ISearchableFactory),
      KX_NAMED_IID(IVersionedEntitiesFactory), KX_NAMED_IID(IAlertableEntityFactory),
      KX_NAMED_IID(ISupportHierarchicalFilter), KX_NAMED_IID(IContainsSupportAssetRelations),
      KX_NAMED_IID(IKxBaseFactoryServices), KX_NAMED_IID(IMarshal)};
  // The list is built on the first call and lives until the program ends, so callers may keep the
  // reference.
  return all;
}

// The error-information list of a factory on the Ex levels: its own interface, IBaseFactoryEx,
// IMailableFactory, the copy-paste and factory interfaces, the list cache and the batch lock.
std::vector<std::string> FactoryErrorInfoAnd(const char* own, std::vector<std::string> more) {
  // The own interface comes first, then the ten shared names, then the additions of the row: the
  // test folder adds three and ends with 14. The list is separate from the answered set, so it
  // names IMailableFactory even for the test folder, which does not answer it.
  std::vector<std::string> names = {own,
                                    "IBaseFactoryEx",
                                    "IMailableFactory",
                                    "ISupportCopyPaste",
                                    "ISupportCopyPaste2",
                                    "ISupportCopyPaste3",
                                    "IBaseFactory",
                                    "IBaseFactory2",
                                    "IBaseFactory3",
                                    "_IBaseFactory",
                                    "_IFactorySupportBatchLock"};
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

// The expectations for one factory class. The class-dependent steps are plain function pointers,
// which lets one table hold rows of unrelated classes and lets each test loop over them.
struct FactoryRow {
  const char* name;
  // Makes a new object that is not bound to a link; each test makes its own, and the object goes
  // away with the returned pointer.
  CComPtr<IUnknown> (*make)();
  // Gets the candidates so that the interface ids registered by the class can be turned into the
  // names listed in lateBound.
  std::vector<std::string> (*lateBoundOrder)(const std::vector<NamedIid>&);
  // Tells whether an object is of the row's C++ class, which the interfaces alone would not prove.
  bool (*isRowClass)(IUnknown*);
  // Selects the class in the link's table and getters; it must name the same class as the
  // enumerator given to the row macro.
  KxFactoryClass factoryClass;
  const char16_t* table;
  LONG typeCode;
  // The class id of the entity coclass the object-type registry names for the table; null where
  // it names another class (the test-plan and test-lab trees' node classes).
  const CLSID& (*registryCoclass)();
  // Compared as a sequence, so the order counts here: it is the order in which the class registers
  // its late-bound interfaces.
  std::vector<std::string> lateBound;
  // What QueryInterface answers. It may differ from lateBound in both directions: IBaseFactoryEx
  // is answered by every row and registered by none, and the comparison node registers
  // ISearchableFactory without answering it.
  std::vector<std::string> answers;
  std::vector<std::string> errorInfo;
};

// Fills the first four fields of a FactoryRow, so those fields must keep their order. Name is the
// enumerator without its k: (CBPModelFactory, BPModel) gives the text "CBPModelFactory", a maker
// for KxFactoryClass::kBPModel, and the order and class checks for CBPModelFactory.
#define KX_FACTORY_ROW(Class, Name) \
  #Class, &MakeBuiltFactory<KxFactoryClass::k##Name>, &FactoryOrder<Class>, &IsA<Class>

const std::vector<FactoryRow>& FactoryRows() {
  // Where an interface has a newer version, lateBound may name the newer one only while both are
  // answered, as with IFavoriteFactory and IFavoriteFactory2. A new factory class needs its row
  // here and its entry in the name-field map of the ordering test, which looks every row up.
  static const std::vector<FactoryRow> rows = {
      {KX_FACTORY_ROW(CAnalysisItemFactory, AnalysisItem), KxFactoryClass::kAnalysisItem, u"ANALYSIS_ITEMS", 58,
       &CAnalysisItem::GetObjectCLSID,
       {"IAnalysisItemFactory", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4", "IMailableFactory"},
       PlainFactoryAnd({"IAnalysisItemFactory", "IBaseFactoryEx", "IMailableFactory"}),
       FactoryErrorInfoAnd("IAnalysisItemFactory", {})},
      {KX_FACTORY_ROW(CDashboardPageFactory, DashboardPage), KxFactoryClass::kDashboardPage, u"DASHBOARD_PAGES", 60,
       &CDashboardPage::GetObjectCLSID,
       {"IDashboardPageFactory", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4", "IMailableFactory"},
       PlainFactoryAnd({"IDashboardPageFactory", "IBaseFactoryEx", "IMailableFactory"}),
       FactoryErrorInfoAnd("IDashboardPageFactory", {})},
      {KX_FACTORY_ROW(CFavoriteFactory, Favorite), KxFactoryClass::kFavorite, u"FAVORITES", 50, &CFavorite::GetObjectCLSID,
       {"IFavoriteFactory2", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4", "IMailableFactory"},
       PlainFactoryAnd({"IFavoriteFactory", "IFavoriteFactory2", "IBaseFactoryEx", "IMailableFactory"}),
       FactoryErrorInfoAnd("IFavoriteFactory2", {})},
      {KX_FACTORY_ROW(CAnalysisItemFolderFactory, AnalysisItemFolder), KxFactoryClass::kAnalysisItemFolder,
       u"ANALYSIS_ITEM_FOLDERS", 57, &CAnalysisItemFolder::GetObjectCLSID,
       {"IAnalysisItemFolderFactory", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4",
        "IMailableFactory"},
       PlainFactoryAnd({"IAnalysisItemFolderFactory", "IBaseFactoryEx", "IMailableFactory"}),
       FactoryErrorInfoAnd("IAnalysisItemFolderFactory", {})},
      {KX_FACTORY_ROW(CBPModelFactory, BPModel), KxFactoryClass::kBPModel, u"BPM_MODELS", 73, &CBPModel::GetObjectCLSID,
       {"IBPModelFactory", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4", "ISearchableFactory",
        "IVersionedEntitiesFactory", "IMailableFactory"},
       PlainFactoryAnd({"IBPModelFactory", "IBaseFactoryEx", "ISearchableFactory", "IVersionedEntitiesFactory",
                        "IMailableFactory", "IAlertableEntityFactory"}),
       FactoryErrorInfoAnd("IBPModelFactory", {})},
      {KX_FACTORY_ROW(CBPModelFolderFactory, BPModelFolder), KxFactoryClass::kBPModelFolder, u"BPM_MODEL_FOLDERS",
       72, &CBPModelFolder::GetObjectCLSID,
       {"IBPModelFolderFactory", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4",
        "ISearchableFactory", "ISupportHierarchicalFilter", "IMailableFactory"},
       PlainFactoryAnd({"IBPModelFolderFactory", "IBaseFactoryEx", "ISearchableFactory",
                        "ISupportHierarchicalFilter", "IMailableFactory"}),
       FactoryErrorInfoAnd("IBPModelFolderFactory", {})},
      // ISearchableFactory is registered but not answered.
      {KX_FACTORY_ROW(CComparisonNodeFactory, ComparisonNode), KxFactoryClass::kComparisonNode,
       u"COMPARISON_NODES", 63, &CComparisonNode::GetObjectCLSID,
       {"IComparisonNodeFactory", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4",
        "ISearchableFactory", "IMailableFactory"},
       PlainFactoryAnd({"IComparisonNodeFactory", "IBaseFactoryEx", "IMailableFactory"}),
       FactoryErrorInfoAnd("IComparisonNodeFactory", {})},
      {KX_FACTORY_ROW(CDashboardFolderFactory, DashboardFolder), KxFactoryClass::kDashboardFolder,
       u"DASHBOARD_FOLDERS", 59, &CDashboardFolder::GetObjectCLSID,
       {"IDashboardFolderFactory", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4",
        "IMailableFactory"},
       PlainFactoryAnd({"IDashboardFolderFactory", "IBaseFactoryEx", "IMailableFactory"}),
       FactoryErrorInfoAnd("IDashboardFolderFactory", {})},
      {KX_FACTORY_ROW(CFavoriteFolderFactory, FavoriteFolder), KxFactoryClass::kFavoriteFolder,
       u"FAVORITE_FOLDERS", 49, &CFavoriteFolder::GetObjectCLSID,
       {"IFavoriteFolderFactory", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4",
        "IMailableFactory"},
       PlainFactoryAnd({"IFavoriteFolderFactory", "IBaseFactoryEx", "IMailableFactory"}),
       FactoryErrorInfoAnd("IFavoriteFolderFactory", {})},
      // The children lists but no subtypes or batch lock; not the mail interface.
      {KX_FACTORY_ROW(CTestFolderFactory, TestFolder), KxFactoryClass::kTestFolder, u"ALL_LISTS", 1, nullptr,
       {"ITestFolderFactory", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4",
        "IContainsSupportAssetRelations"},
       PlainFactoryAnd({"ITestFolderFactory", "IBaseFactoryEx", "IContainsSupportAssetRelations",
                        "ISupportHierarchicalFilter", "_ISupportGetChildrenLists"}),
       FactoryErrorInfoAnd("ITestFolderFactory",
                           {"IContainsSupportAssetRelations", "_ISupportGetAncestors", "_ISupportGetChildrenLists"})},
      {KX_FACTORY_ROW(CTestLabFolderFactory, TestLabFolder), KxFactoryClass::kTestLabFolder, u"CYCL_FOLD", 18,
       nullptr, {"ITestLabFolderFactory", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4"},
       PlainFactoryAnd({"ITestLabFolderFactory", "IBaseFactoryEx", "ISupportHierarchicalFilter",
                        "_ISupportGetChildrenLists"}),
       FactoryErrorInfoAnd("ITestLabFolderFactory", {"_ISupportGetAncestors", "_ISupportGetChildrenLists"})},
      {KX_FACTORY_ROW(CZnResourceFolderFactory, ZnResourceFolder), KxFactoryClass::kZnResourceFolder,
       u"RESOURCE_FOLDERS", 52, &CZnResourceFolder::GetObjectCLSID,
       {"IZnResourceFolderFactory", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4",
        "IContainsSupportAssetRelations", "IMailableFactory"},
       PlainFactoryAnd({"IZnResourceFolderFactory", "IBaseFactoryEx", "IContainsSupportAssetRelations",
                        "IMailableFactory", "ISupportHierarchicalFilter"}),
       FactoryErrorInfoAnd("IZnResourceFolderFactory", {"IContainsSupportAssetRelations", "_ISupportGetAncestors"})},
  };
  return rows;
}

// Compares three sources for one class: the unbound object, the link's class table and the
// object-type registry. A type code changed in just one of them fails here.
TEST(TreeFactoryRowsTest, BeforeBindingEachRowHasTheTableTypeCodeAndOwnerOfItsRow) {
  // The registry must exist before GetObjectTypeManager() is used below; nothing else in this
  // plain test sets it up.
  Global::CreateObjectTypeManager();
  for (const FactoryRow& row : FactoryRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> factory = row.make();
    ASSERT_TRUE(factory) << "the module's built classes make the row";
    // An owned factory obtained directly has no owner.
    rowtest::ExpectUnboundFactory(factory, row.typeCode, row.table, u"-1");
    // The link's row of the class and the object-type registry agree.
    rowtest::ExpectClassRow(Global::FactoryClassRow(row.factoryClass), row.typeCode, row.table);
    // Looked up by table name, so the type code is the result being checked and not the key of the
    // search.
    const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(row.table);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->entityType_, row.typeCode);
    // Rows with a null function, the test folder and the test-lab folder, skip this comparison;
    // the table and type code were still checked for them.
    if (row.registryCoclass) { EXPECT_EQ(type->clsid_, row.registryCoclass()) << "the registry's entity coclass"; }
  }
}

TEST(TreeFactoryRowsTest, EachRowOrdersItsListsByItsNameField) {
  // Keyed by the class name that the row macro writes. An empty text means that the class has no
  // field to order its lists by, as for the two process-model factories.
  const std::map<std::string, std::u16string> fields = {
      {"CAnalysisItemFactory", u"AI_NAME"},          {"CDashboardPageFactory", u"DP_NAME"},
      {"CFavoriteFactory", u"FAV_NAME"},             {"CAnalysisItemFolderFactory", u"AIF_NAME"},
      {"CBPModelFactory", u""},                      {"CBPModelFolderFactory", u""},
      {"CComparisonNodeFactory", u"CNO_ENTITY_NAME"}, {"CDashboardFolderFactory", u"DF_NAME"},
      {"CFavoriteFolderFactory", u"FF_NAME"},        {"CTestFolderFactory", u"AL_DESCRIPTION"},
      {"CTestLabFolderFactory", u"CF_ITEM_NAME"},    {"CZnResourceFolderFactory", u"RFO_NAME"},
  };
  for (const FactoryRow& row : FactoryRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> factory = row.make();
    ASSERT_TRUE(factory);
    // The method is not on a COM interface, so the test casts to the C++ base class all the rows
    // share.
    auto* base = dynamic_cast<CBaseFactory*>(factory.p);
    ASSERT_NE(base, nullptr);
    const WCHAR* field = base->ListNameField();
    // Asserted before at(), which throws for a missing key. A new row without an entry here fails
    // with its name in the trace.
    ASSERT_EQ(fields.count(row.name), 1u);
    // A null field and an empty one are treated as the same answer.
    EXPECT_EQ(std::u16string(field ? field : u""), fields.at(row.name));
  }
}

TEST(TreeFactoryRowsTest, EachRowAnswersRegistersAndListsItsInterfaces) {
  for (const FactoryRow& row : FactoryRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> factory = row.make();
    ASSERT_TRUE(factory);
    // Checks the answered interfaces and the error-information list on one unbound object; neither
    // needs a login.
    rowtest::ExpectAnswersAndErrorInfo(factory, FactoryCandidates(), row.answers, row.errorInfo);
    // The order comes from the class and not from the object, so the candidates are the only
    // argument.
    EXPECT_EQ(row.lateBoundOrder(FactoryCandidates()), row.lateBound);
  }
}

TEST(TreeFactoryRowsTest, TheRegisteredPartsResolveTheirNamesAtTheirPositions) {
  for (const FactoryRow& row : FactoryRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> factory = row.make();
    ASSERT_TRUE(factory);
    rowtest::ExpectFactoryNamePositions(factory);
    // The maker was chosen by enumerator and this check by C++ type, so a row whose enumerator and
    // class do not match is caught.
    EXPECT_TRUE(row.isRowClass(factory));
  }
}

// ---- entities ----

const std::vector<NamedIid>& EntityCandidates() {
  // Has the same part for entities as the factory list above. It holds old and new versions of an
  // interface side by side, because a row may answer both and register one.
  static const std::vector<NamedIid> all = {
      KX_NAMED_IID(IAnalysisItem), KX_NAMED_IID(IAnalysisItem2), KX_NAMED_IID(IAnalysisItemFolder),
      KX_NAMED_IID(IAnalysisItemFolder2), KX_NAMED_IID(IBPModel), KX_NAMED_IID(IBPModelFolder),
      KX_NAMED_IID(IComparisonNode), KX_NAMED_IID(IDashboardFolder), KX_NAMED_IID(IDashboardFolder2),
      KX_NAMED_IID(IDashboardPage), KX_NAMED_IID(IDashboardPage2), KX_NAMED_IID(IFavorite),
      KX_NAMED_IID(IFavoriteFolder), KX_NAMED_IID(ITestFolder), KX_NAMED_IID(ITestLabFolder),
      KX_NAMED_IID(IZnResourceFolder), KX_NAMED_IID(IBaseField), KX_NAMED_IID(IBaseField2),
      KX_NAMED_IID(IBaseField3), KX_NAMED_IID(IBaseField4), KX_NAMED_IID(_IBaseField), KX_NAMED_IID(IDispatch),
      KX_NAMED_IID(ISupportErrorInfo), KX_NAMED_IID(IOwnedInternal), KX_NAMED_IID(ISysTreeNode),
      KX_NAMED_IID(ISysTreeNode2), KX_NAMED_IID(IStringRepresentation), KX_NAMED_IID(IObjectLockingSupport),
      KX_NAMED_IID(IObjectLockingSupport2), KX_NAMED_IID(_IBaseFieldInternal), KX_NAMED_IID(_IBaseFieldInternal2),
      KX_NAMED_IID(IBaseFieldEx), KX_NAMED_IID(IBaseFieldExMail), KX_NAMED_IID(IAnalysisItemInternal),
      KX_NAMED_IID(IConvertToTestSet), KX_NAMED_IID(ISupportAssetRelations), KX_NAMED_IID(ISupportAssetRelations2),
      KX_NAMED_IID(ISupportAssetRelations3), KX_NAMED_IID(ISupportAssets), KX_NAMED_IID(ISupportAssetRepositoryItems),
      KX_NAMED_IID(IVersionedEntity), KX_NAMED_IID(IAuditable), KX_NAMED_IID(IAlertable), KX_NAMED_IID(IAlertable2),
      KX_NAMED_IID(IAlertable2Dispatch), KX_NAMED_IID(IBPMRepresentable), KX_NAMED_IID(IBPMRepresentable2),
      KX_NAMED_IID(IMailableEntity), KX_NAMED_IID(IFollowUpManager), KX_NAMED_IID(ISysTreeNodeInternal),
      KX_NAMED_IID(ITestSetFolderInternal), KX_NAMED_IID(ISubtypedEntity), KX_NAMED_IID(IMarshal)};
  return all;
}

// The base set every row answers, the owned level's entry, the tree node and its shared entries.
std::vector<std::string> TreeEntityAnd(std::vector<std::string> more) {
  // Twelve names that each row shares. IStringRepresentation is left out and added row by row,
  // because the comparison node does not answer it.
  std::vector<std::string> names = {"IBaseField",     "IBaseField2",  "IBaseField3",           "IBaseField4",
                                    "_IBaseField",    "IDispatch",    "ISupportErrorInfo",     "IOwnedInternal",
                                    "ISysTreeNode",   "ISysTreeNode2", "IObjectLockingSupport", "_IBaseFieldInternal"};
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

// The error-information list of the child and tree levels with the row's own interface.
std::vector<std::string> EntityErrorInfo(const char* own) {
  // The list is the same for every row but for its first name, and does not follow what the row
  // answers: the favorite lists IBaseFieldEx without answering it, and the comparison node does so
  // with IStringRepresentation.
  return {own,           "IBaseField",  "IBaseField2",           "IBaseField3", "_IBaseField", "IObjectLockingSupport",
          "IBaseFieldEx", "ISysTreeNode2", "IStringRepresentation"};
}

// The entity counterpart of FactoryRow. It has no table or type code, as these objects are made
// directly and hold no data object.
struct EntityRow {
  const char* name;
  // Makes the entity without a factory, hence unbound: its interfaces can be checked, but members
  // that need data fail.
  CComPtr<IUnknown> (*make)();
  std::vector<std::string> (*lateBoundOrder)(const std::vector<NamedIid>&);
  // The position of a name in this list is the position LateBoundPosition is expected to give for
  // members of that interface.
  std::vector<std::string> lateBound;
  std::vector<std::string> answers;
  std::vector<std::string> errorInfo;
  // A name of each further registered part and its position; -1: not reached late-bound.
  std::vector<std::pair<const char16_t*, int>> furtherNames;
};

// Gives every entity class a function of the one signature the lateBoundOrder field takes, so its
// address can stand in the table.
template <class T>
std::vector<std::string> EntityOrder(const std::vector<NamedIid>& known) {
  return kxtest::LateBoundOrder<T>(known);
}

// Fills the first three fields of an EntityRow in their declared order: the class name, the maker
// and the order function.
#define KX_ENTITY_ROW(Class) #Class, &kxtest::MakeClassObject<Class>, &EntityOrder<Class>

// Own interface at 0, the three base-field versions at 1 to 3, the tree node at 4 and the text at
// 5. Additions start at 6, so for the process model IVersionedEntity, the fifth of them, is at 10
// and IMailableEntity, the ninth, at 14.
std::vector<std::string> TreeOrder(const char* own, std::vector<std::string> more = {}) {
  std::vector<std::string> names = {own, "IBaseField2", "IBaseField3", "IBaseField4", "ISysTreeNode2",
                                    "IStringRepresentation"};
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

const std::vector<EntityRow>& EntityRows() {
  // The positions in furtherNames follow from the order in TreeOrder, so inserting an interface
  // before another moves the numbers after it. A -1 marks a member that late binding must not
  // find, such as MailEx on the test folder, which answers the mail interface without registering
  // it.
  static const std::vector<EntityRow> rows = {
      {KX_ENTITY_ROW(CAnalysisItem), TreeOrder("IAnalysisItem2"),
       TreeEntityAnd({"IAnalysisItem", "IAnalysisItem2", "IStringRepresentation", "IAnalysisItemInternal"}),
       EntityErrorInfo("IAnalysisItem2"),
       {{u"MailEx", -1}}},
      {KX_ENTITY_ROW(CDashboardPage), TreeOrder("IDashboardPage2"),
       TreeEntityAnd({"IDashboardPage", "IDashboardPage2", "IStringRepresentation"}),
       EntityErrorInfo("IDashboardPage2"),
       {}},
      {KX_ENTITY_ROW(CFavorite), TreeOrder("IFavorite"), TreeEntityAnd({"IFavorite", "IStringRepresentation"}),
       EntityErrorInfo("IFavorite"), {}},
      {KX_ENTITY_ROW(CAnalysisItemFolder), TreeOrder("IAnalysisItemFolder2"),
       TreeEntityAnd({"IAnalysisItemFolder", "IAnalysisItemFolder2", "IStringRepresentation"}),
       EntityErrorInfo("IAnalysisItemFolder2"),
       {}},
      {KX_ENTITY_ROW(CBPModel),
       TreeOrder("IBPModel", {"IConvertToTestSet", "ISupportAssetRelations3", "ISupportAssets",
                              "ISupportAssetRepositoryItems", "IVersionedEntity", "IAuditable", "IAlertable2Dispatch",
                              "IBPMRepresentable2", "IMailableEntity"}),
       TreeEntityAnd({"IBPModel", "IStringRepresentation", "IConvertToTestSet", "ISupportAssetRelations",
                      "ISupportAssetRelations2", "ISupportAssetRelations3", "ISupportAssets",
                      "ISupportAssetRepositoryItems", "IVersionedEntity", "IAuditable", "IAlertable", "IAlertable2",
                      "IAlertable2Dispatch", "IBPMRepresentable", "IBPMRepresentable2", "IMailableEntity",
                      "IFollowUpManager", "ISysTreeNodeInternal", "IObjectLockingSupport2", "IBaseFieldEx",
                      "IBaseFieldExMail"}),
       EntityErrorInfo("IBPModel"),
       {{u"VersionNumber", 10}, {u"AuditRecordFactory", 11}, {u"MailEx", 14}}},
      {KX_ENTITY_ROW(CBPModelFolder), TreeOrder("IBPModelFolder", {"IAuditable", "IMailableEntity"}),
       TreeEntityAnd({"IBPModelFolder", "IStringRepresentation", "IAuditable", "IMailableEntity",
                      "ISysTreeNodeInternal", "IBaseFieldEx", "IBaseFieldExMail"}),
       EntityErrorInfo("IBPModelFolder"),
       {{u"AuditRecordFactory", 6}, {u"MailEx", 7}, {u"VersionNumber", -1}}},
      // IStringRepresentation is registered but not answered.
      {KX_ENTITY_ROW(CComparisonNode), TreeOrder("IComparisonNode"), TreeEntityAnd({"IComparisonNode"}),
       EntityErrorInfo("IComparisonNode"), {}},
      {KX_ENTITY_ROW(CDashboardFolder), TreeOrder("IDashboardFolder2"),
       TreeEntityAnd({"IDashboardFolder", "IDashboardFolder2", "IStringRepresentation"}),
       EntityErrorInfo("IDashboardFolder2"),
       {}},
      {KX_ENTITY_ROW(CFavoriteFolder), TreeOrder("IFavoriteFolder"),
       TreeEntityAnd({"IFavoriteFolder", "IStringRepresentation"}), EntityErrorInfo("IFavoriteFolder"), {}},
      // The mail interface is answered but not registered.
      {KX_ENTITY_ROW(CTestFolder), TreeOrder("ITestFolder"),
       TreeEntityAnd({"ITestFolder", "IStringRepresentation", "IMailableEntity", "IObjectLockingSupport2",
                      "_IBaseFieldInternal2", "IBaseFieldEx", "IBaseFieldExMail"}),
       EntityErrorInfo("ITestFolder"),
       {{u"MailEx", -1}}},
      {KX_ENTITY_ROW(CTestLabFolder), TreeOrder("ITestLabFolder"),
       TreeEntityAnd({"ITestLabFolder", "IStringRepresentation", "IMailableEntity", "ITestSetFolderInternal",
                      "IObjectLockingSupport2", "_IBaseFieldInternal2", "IBaseFieldEx", "IBaseFieldExMail"}),
       EntityErrorInfo("ITestLabFolder"),
       {{u"MailEx", -1}}},
      {KX_ENTITY_ROW(CZnResourceFolder), TreeOrder("IZnResourceFolder"),
       TreeEntityAnd({"IZnResourceFolder", "IStringRepresentation"}), EntityErrorInfo("IZnResourceFolder"), {}},
  };
  return rows;
}

TEST(TreeEntityRowsTest, EachRowAnswersRegistersAndListsItsInterfaces) {
  for (const EntityRow& row : EntityRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> entity = row.make();
    ASSERT_TRUE(entity);
    // Compares answers and error information against the row. The differences between the two are
    // expected, not slips in the table.
    rowtest::ExpectAnswersAndErrorInfo(entity, EntityCandidates(), row.answers, row.errorInfo);
    // A separate check from the answers: an interface can be registered without being answered,
    // and the reverse.
    EXPECT_EQ(row.lateBoundOrder(EntityCandidates()), row.lateBound);
  }
}

// The shared names have the same position in every row because TreeOrder puts the six common
// interfaces first.
TEST(TreeEntityRowsTest, TheTreeNodeIsAtFourTheTextAtFiveAndTheOwnedEntryIsNotReachedByName) {
  const struct {
    const char16_t* name;
    // NodeID and FindChildNode both resolve at 4, the one entry that stands for the tree node;
    // Field resolves at 0, the row's own interface.
    int position;
  } names[] = {{u"Field", 0},   {u"AutoUnlock", 1},   {u"TypeName", 3},
               {u"NodeID", 4},  {u"ToString", 5},     {u"FindChildNode", 4}};
  for (const EntityRow& row : EntityRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> entity = row.make();
    ASSERT_TRUE(entity);
    for (const auto& n : names) EXPECT_EQ(kxtest::LateBoundPosition(entity, n.name), n.position) << KxToUtf8(n.name);
    // Covers what differs between rows. The process-model folder has AuditRecordFactory at 6 where
    // the process model has it at 11, since fewer interfaces stand before it.
    for (const auto& n : row.furtherNames)
      EXPECT_EQ(kxtest::LateBoundPosition(entity, n.first), n.second) << KxToUtf8(n.first);
    // IOwnedInternal is answered by QueryInterface, its members are not reached by name.
    EXPECT_EQ(kxtest::AskInterface(entity, KxIidOf<IOwnedInternal>()), S_OK);
    EXPECT_EQ(kxtest::LateBoundPosition(entity, u"GetOwnerKey"), -1);
  }
}

TEST(TreeEntityRowsTest, AnUnboundEntityHoldsNoDataAndItsOwnMembersSaySo) {
  CComPtr<IUnknown> made = kxtest::MakeClassObject<CBPModel>();
  ASSERT_TRUE(made);
  auto* model = dynamic_cast<CBPModel*>(made.p);
  ASSERT_NE(model, nullptr);
  // States the starting point for the calls below: an entity made without a factory has no data
  // object.
  EXPECT_EQ(model->Data(), nullptr);
  VARIANT_BOOL viewOnly = VARIANT_TRUE;
  // The null out pointer is reported first, although the entity is unbound too; the argument check
  // thus comes before the data check.
  EXPECT_EQ(model->get_IsViewOnly(nullptr), E_POINTER);
  EXPECT_EQ(model->get_IsViewOnly(&viewOnly), E_UNEXPECTED);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The entity is not bound to its data.");
  // The versioned members need the data object too.
  const struct {
    // Lambdas without captures, so each converts to a plain function pointer and the members with
    // different out types share one table.
    const char* name;
    HRESULT (*call)(CBPModel&);
  } unbound[] = {
      {"VersionNumber", [](CBPModel& m) { LONG n = 7; return m.get_VersionNumber(&n); }},
      {"VC", [](CBPModel& m) { CComPtr<IDispatch> vc; return m.get_VC(&vc); }},
      {"VersionData", [](CBPModel& m) { CComPtr<IDispatch> d; return m.get_VersionData(&d); }},
  };
  for (const auto& c : unbound) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(*model), E_UNEXPECTED);
    // Read in each round, so that the description belongs to the call just made.
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"The entity is not bound to its data.");
  }
}

// A comparison node has no name field: its text is a new empty text, read from nothing.
TEST(TreeEntityRowsTest, AComparisonNodesTextIsANewEmptyText) {
  CComPtr<IUnknown> made = kxtest::MakeClassObject<CComparisonNode>();
  ASSERT_TRUE(made);
  // Late-bound: the unbound node has no data object to read from.
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  // The call goes by name through IDispatch. Comparing variants covers the type as well as the
  // text, so an empty variant would not pass for an empty string.
  EXPECT_EQ(KxDispatchCall(dispatch, u"ToString", DISPATCH_METHOD), _variant_t(u""));
  auto* node = dynamic_cast<CComparisonNode*>(made.p);
  ASSERT_NE(node, nullptr);
  BSTR value = nullptr;
  ASSERT_EQ(node->ToString(&value), S_OK);
  // Needed beside the length check, because SysStringLen also gives 0 for a null BSTR.
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(SysStringLen(value), 0u);
  // The text is new on each call and belongs to the caller, who frees it.
  SysFreeString(value);
  EXPECT_EQ(node->ToString(nullptr), E_POINTER);
}

TEST(TreeRowsTest, CreatingAndReleasingEveryRowReturnsTheModulesLockCount) {
  // Measured against the count found at the start and not against 0, as other objects in the
  // process may hold the module.
  const LONG before = KxModuleLockCount();
  for (const FactoryRow& row : FactoryRows()) {
    // Declared inside the loop, so each object is released before the next one is made; the count
    // must rise above the start value for every single row.
    CComPtr<IUnknown> made = row.make();
    EXPECT_TRUE(made) << row.name;
    EXPECT_GT(KxModuleLockCount(), before) << row.name;
  }
  for (const EntityRow& row : EntityRows()) {
    CComPtr<IUnknown> made = row.make();
    EXPECT_TRUE(made) << row.name;
    EXPECT_GT(KxModuleLockCount(), before) << row.name;
  }
  // One check after both loops is enough: an object that was not fully released in any round would
  // leave the count higher.
  EXPECT_EQ(KxModuleLockCount(), before);
}

// ---- bound factories and their items ----

// The test data object of any row's table, made for the descriptor the factory hands the creator.
HRESULT MakeTreeRowData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data) {
  // One creator serves all three type codes. The descriptor becomes the data object's type, which
  // the item test compares with the registry.
  return KxNewEntityData<kxtest::SimpleKeyEntityData>(type, data);
}

// The module's built classes installed (the creators registered before come back after), over
// the factory fixture's logged-in project.
class BoundTreeRowsTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    factorytest::FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    // Puts an empty creator in place for the three types the tests ask items of, whatever was
    // registered before. The tests thus start without data creators, and one that needs them
    // registers its own; Restore() brings the earlier ones back.
    for (LONG code : {57L, 73L, 1L}) seams_.Install(&Global::RegisterEntityDataCreator, code, nullptr);
    // Goes through the guards as well; without the module's own classes the link's getters could
    // not make the rows.
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, Global::BuiltFactoryClasses()), S_OK);
  }
  // Factories and cached items are released while their classes are still installed. The seams are
  // put back next, and the base fixture closes the project last.
  void TearDown() override {
    ServerLink().ReleaseFactoryCache();
    if (!project_.IsNull()) {
      // These are the tables of the type codes 57, 73 and 1. A test that asks items of a further
      // table must add it here, or its cached items are not emptied by this fixture.
      for (const char16_t* table : {u"ANALYSIS_ITEM_FOLDERS", u"BPM_MODELS", u"ALL_LISTS"})
        if (CDispCache* cache = project_->FindObjectCache(table)) cache->Empty();
    }
    Global::RemoveFactoryClasses(Global::BuiltFactoryClasses());
    seams_.Restore();
    factorytest::FactoryTest::TearDown();
  }

  // The tests that ask for items need the base interface only, so they do not name the row's own
  // factory interface.
  CComPtr<IBaseFactory> Factory(KxFactoryClass factoryClass) {
    return rowtest::LinkBaseFactory(ServerLink(), factoryClass);
  }

  kxtest::SeamGuards seams_;
};

TEST_F(BoundTreeRowsTest, EveryFactoryRowIsMadeBoundByTheLinksGetters) {
  for (const FactoryRow& row : FactoryRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IDispatch> made;
    // The two favorite factories have getters of their own; every other row goes through the
    // general getter with its enumerator.
    if (row.factoryClass == KxFactoryClass::kFavorite) {
      ASSERT_EQ(LinkFactories::GetFavoriteFactory(ServerLink(), &made), S_OK)
          << KxToUtf8(kxtest::TakeErrorDescription());
    } else if (row.factoryClass == KxFactoryClass::kFavoriteFolder) {
      ASSERT_EQ(LinkFactories::GetFavoriteFolderFactory(ServerLink(), &made), S_OK)
          << KxToUtf8(kxtest::TakeErrorDescription());
    } else {
      ASSERT_EQ(LinkFactories::GetFactory(row.factoryClass, ServerLink(), &made), S_OK)
          << KxToUtf8(kxtest::TakeErrorDescription());
    }
    // The getter hands out IDispatch, while the row's class check and the bound-factory check take
    // the object's IUnknown.
    CComPtr<IUnknown> identity;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_TRUE(row.isRowClass(identity)) << "the row's class made it";
    // The counterpart of ExpectUnboundFactory: the same table and type code must hold once the
    // link has bound the factory.
    rowtest::ExpectBoundFactory(identity, row.typeCode, row.table);
  }
  // The favorite factories are new on every call.
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(LinkFactories::GetFavoriteFactory(ServerLink(), &first), S_OK);
  ASSERT_EQ(LinkFactories::GetFavoriteFactory(ServerLink(), &second), S_OK);
  // Both factories are still held at this point, so different addresses mean two objects and not
  // memory used again.
  EXPECT_NE(first.get(), second.get());
}

TEST_F(BoundTreeRowsTest, WithoutItsDataCreatorItemAnswersNotAvailableAndCachesNothing) {
  const struct {
    KxFactoryClass factoryClass;
    const char16_t* table;
    // The text names the missing data class and not the factory or the entity, so it differs for
    // each case.
    std::u16string error;
  } cases[] = {{KxFactoryClass::kAnalysisItemFolder, u"ANALYSIS_ITEM_FOLDERS", u"CKxBaseAnalysisItemFolder is not available."},
               {KxFactoryClass::kBPModel, u"BPM_MODELS", u"CBPModelBase is not available."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.table));
    CComPtr<IBaseFactory> factory = Factory(c.factoryClass);
    ASSERT_TRUE(factory);
    rowtest::ExpectItemNotAvailable(factory, c.error);
    // A failed creation must not leave an entry behind, or a later request for the same item could
    // be answered from the cache.
    EXPECT_EQ(rowtest::TakeCachedCount(project_, c.table), 0u);
    // DISPID 0 is the factory interface's default member, Item.
    const rowtest::DispidZeroAnswer invoked = rowtest::InvokeDispidZero(factory);
    // Through Invoke the same failure takes another form: the result is DISP_E_EXCEPTION, and the
    // text that the direct call reports arrives in the exception's description.
    EXPECT_EQ(invoked.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(invoked.description, c.error);
  }
}

TEST_F(BoundTreeRowsTest, WithItsDataCreatorItemIsTheRowsEntityOfItsTypeCode) {
  // Replaces the empty creators from SetUp. It is called directly and not through the guards,
  // because the guards already hold these three codes and restore them in TearDown.
  for (LONG code : {57L, 73L, 1L}) Global::RegisterEntityDataCreator(code, &MakeTreeRowData);
  const struct {
    KxFactoryClass factoryClass;
    const char16_t* table;
    LONG typeCode;
    // Casts to the one entity class the row may give and returns its data object. Null therefore
    // means either another class or an entity without data, and the assertion below fails for
    // both.
    CKxBaseField* (*rowData)(IUnknown*);
  } cases[] = {{KxFactoryClass::kAnalysisItemFolder, u"ANALYSIS_ITEM_FOLDERS", 57,
                [](IUnknown* u) -> CKxBaseField* {
                  auto* row = dynamic_cast<CAnalysisItemFolder*>(u);
                  return row ? row->Data() : nullptr;
                }},
               {KxFactoryClass::kBPModel, u"BPM_MODELS", 73, [](IUnknown* u) -> CKxBaseField* {
                  auto* row = dynamic_cast<CBPModel*>(u);
                  return row ? row->Data() : nullptr;
                }},
               {KxFactoryClass::kTestFolder, u"ALL_LISTS", 1, [](IUnknown* u) -> CKxBaseField* {
                  auto* row = dynamic_cast<CTestFolder*>(u);
                  return row ? row->Data() : nullptr;
                }}};
  // The type code identifies the case in the trace: 57 for the analysis-item folder, 73 for the
  // process model, 1 for the test folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typeCode);
    CComPtr<IBaseFactory> factory = Factory(c.factoryClass);
    ASSERT_TRUE(factory);
    CComPtr<IDispatch> item;
    ASSERT_EQ(factory->get_Item(_variant_t(5L), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IUnknown> identity;
    ASSERT_EQ(item->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    // An object of the row's entity class over the registered creator's data object, made for
    // the descriptor of the factory's table.
    CKxBaseField* data = c.rowData(identity);
    ASSERT_NE(data, nullptr) << "the row's entity class";
    // Shows that the data object came from the registered creator, as that creator is what makes
    // this test type.
    EXPECT_NE(dynamic_cast<kxtest::SimpleKeyEntityData*>(data), nullptr);
    EXPECT_EQ(data->Type().entityType_, c.typeCode);
    // Compares addresses: the data object refers to the registry's own descriptor, not to an equal
    // copy of it.
    EXPECT_EQ(&data->Type(), Global::GetObjectTypeManager().FindByTableName(c.table));
    // The test folder answers _IBaseFieldInternal2: its ObjectType is the code too.
    CComPtr<_IBaseFieldInternal2> internal;
    // Whether the interface is answered depends on the row, so both outcomes are allowed here and
    // each has its own check.
    if (SUCCEEDED(identity->QueryInterface(KxIidOf<_IBaseFieldInternal2>(), reinterpret_cast<void**>(&internal)))) {
      LONG type = 0;
      ASSERT_EQ(internal->get_ObjectType(&type), S_OK);
      EXPECT_EQ(type, c.typeCode);
    } else {
      // Keeps the branch from hiding a loss: if the test folder, code 1, stopped answering the
      // interface, this line would fail, while codes 57 and 73 pass.
      EXPECT_NE(c.typeCode, 1) << "the test folder answers _IBaseFieldInternal2";
    }
  }
}

}  // namespace
