// The simple-key and owned rows (marvalis/instances/simple_key_rows.h) against their rows of the
// object-model class table: per factory, its table and type code before binding (and the link's
// slot table and the object-type registry agreeing), its owner key, its QueryInterface set,
// late-bound order and error-information answers; the same per entity; the module lock after
// creating and releasing each; Item before and after a test data creator is registered; and the
// link's getter of each factory class answering a bound factory of its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "connection/factory_getters.h"
#include "connection/factory_slot_table.h"
#include "connection/object_type_lookup.h"
#include "connection/project_data.h"
#include "framework/entity_data_creators.h"
#include "instances/simple_key_rows.h"
#include "kx/com/module_lock.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/object_type_manager.h"
#include "metadata/object_type_registry_lookup.h"
#include "module/built_factory_classes.h"
#include "row_conformance.h"
#include "support/error_text.h"
#include "support/marvalis/built_factory.h"
#include "support/marvalis/class_conformance.h"
#include "support/marvalis/field_objects_fixture.h"
#include "support/marvalis/real_customization.h"
#include "support/seam_guard.h"

namespace {

using kxtest::NamedIid;

// ---- the factories ----

using rowtest::DispidOf;
using rowtest::MakeBuiltFactory;

// One row carries what the tests below expect of a factory class. The rows are filled by position,
// so the order of the members must match the initializers in FactoryRows, where KX_ROW_CLASS
// supplies isRowClass and lateBoundOrder together.
struct FactoryRow {
  const char* name;
  KxFactoryClass factoryClass;
  // Tells by dynamic_cast whether the object made for factoryClass really is the row's C++ class;
  // matching tables and type codes alone would not show that.
  std::function<bool(IUnknown*)> isRowClass;
  std::function<std::vector<std::string>()> lateBoundOrder;
  const char16_t* table;
  LONG typeCode;
  const char16_t* ownerId;  // the owner-id text: empty on the simple-key level, "-1" from the owned level on
  // The factory's own interface. It has to be answered, come first in the late-bound order
  // (position 0), stand in the error-information list and be the part that serves as the object's
  // IUnknown identity.
  NamedIid own;
  // Compared with the coclass of the descriptor that the object-type registry holds for the table;
  // the factory itself is not asked for it.
  CLSID entityClsid;
  // The order counts for the late-bound check alone. The answered sets are put into candidate
  // order first, so there CComparisonFactory's ISearchableFactory, IMailableFactory come out the
  // other way round.
  std::vector<NamedIid> further;     // further dual interfaces, in registration order
  std::vector<NamedIid> notAnswered;  // standard entries the map does not answer
  std::vector<NamedIid> ownErrorInfo;  // ids the class adds to the levels' error-information list
};

// Expands to two initializers separated by a comma, for isRowClass and lateBoundOrder. The second
// is a lambda, so FactoryKnown() runs when a test calls it and not while the table of rows is
// being built.
#define KX_ROW_CLASS(C) &rowtest::IsA<C>, [] { return kxtest::LateBoundOrder<C>(FactoryKnown()); }

// Every id a factory row is asked for: the factory interfaces of the group, the standard entries,
// the further ones and a few that no factory answers.
const std::vector<NamedIid>& FactoryCandidates() {
  // The order here is the order in which expected and actual names are compared. An interface a
  // row should answer must be listed here too: InCandidateOrder drops ids that are not candidates
  // from the expectation and the object is not asked for them, so the omission would pass
  // unnoticed.
  static const std::vector<NamedIid> candidates = {
      KX_NAMED_IID(IAnalysisSegmentFactory), KX_NAMED_IID(IComparisonFactory), KX_NAMED_IID(IDeletedAssetInfoFactory),
      KX_NAMED_IID(IEventLogFactory), KX_NAMED_IID(IKPIDefinitionFactory),
      KX_NAMED_IID(IReportToReportProjectTemplateLinkFactory), KX_NAMED_IID(IReportUserTemplateFactory),
      KX_NAMED_IID(ITaskFactory), KX_NAMED_IID(IBPMLinkFactory), KX_NAMED_IID(IBaseFactoryEx),
      KX_NAMED_IID(IBaseFactory), KX_NAMED_IID(IBaseFactory2), KX_NAMED_IID(IBaseFactory3),
      KX_NAMED_IID(ISupportCopyPaste), KX_NAMED_IID(ISupportCopyPaste2), KX_NAMED_IID(ISupportCopyPaste3),
      KX_NAMED_IID(ISupportCopyPaste4), KX_NAMED_IID(IBaseFactoryInternal2), KX_NAMED_IID(IDispatch),
      KX_NAMED_IID(_IBaseFactory), KX_NAMED_IID(ISupportErrorInfo), KX_NAMED_IID(_ISupportGetAncestors),
      KX_NAMED_IID(ISupportEntitySubtypes), KX_NAMED_IID(_ISupportGetChildrenLists),
      KX_NAMED_IID(_IFactorySupportBatchLock), KX_NAMED_IID(IMailableFactory), KX_NAMED_IID(ISearchableFactory),
      KX_NAMED_IID(IVersionedEntitiesFactory), KX_NAMED_IID(IKxBaseFactoryServices),
      KX_NAMED_IID(IObjectLockingSupport), KX_NAMED_IID(IBaseField), KX_NAMED_IID(IOwnedInternal)};
  return candidates;
}

// The ids passed to LateBoundOrder are the same candidates, so an interface added there serves
// both the QueryInterface checks and the registration-order check.
const std::vector<NamedIid>& FactoryKnown() { return FactoryCandidates(); }

// A namespace-scope constant that the rows copy. The table of rows is a local static built on the
// first call from a test, by which time this constant has been initialized.
const NamedIid kMailable = KX_NAMED_IID(IMailableFactory);

// The factory rows of the group, as the class table gives them.
const std::vector<FactoryRow>& FactoryRows() {
  // The last three lists of a row are further, notAnswered and ownErrorInfo. The error-information
  // list is independent of what is answered: CComparisonFactory lists IObjectLockingSupport there
  // although it is not expected to answer it, and the seven interfaces CDeletedAssetInfoFactory
  // refuses take nothing away from its error-information list.
  static const std::vector<FactoryRow> rows = {
      {"CAnalysisSegmentFactory", KxFactoryClass::kAnalysisSegment, KX_ROW_CLASS(CAnalysisSegmentFactory),
       u"ANALYSIS_SEGMENTS", 105, u"", KX_NAMED_IID(IAnalysisSegmentFactory), CLSID_AnalysisSegment, {}, {}, {}},
      {"CComparisonFactory", KxFactoryClass::kComparison, KX_ROW_CLASS(CComparisonFactory), u"COMPARISONS", 62, u"",
       KX_NAMED_IID(IComparisonFactory), CLSID_Comparison, {KX_NAMED_IID(ISearchableFactory), kMailable}, {},
       {KX_NAMED_IID(IObjectLockingSupport), KX_NAMED_IID(ISearchableFactory)}},
      {"CDeletedAssetInfoFactory", KxFactoryClass::kDeletedAssetInfo, KX_ROW_CLASS(CDeletedAssetInfoFactory),
       u"DELETED_ASSETS_INFO", 75, u"", KX_NAMED_IID(IDeletedAssetInfoFactory), CLSID_DeletedAssetInfo, {},
       {KX_NAMED_IID(IBaseFactoryEx), KX_NAMED_IID(_ISupportGetAncestors), KX_NAMED_IID(IBaseFactoryInternal2),
        KX_NAMED_IID(ISupportCopyPaste), KX_NAMED_IID(ISupportCopyPaste2), KX_NAMED_IID(ISupportCopyPaste3),
        KX_NAMED_IID(ISupportCopyPaste4)},
       {}},
      {"CEventLogFactory", KxFactoryClass::kEventLog, KX_ROW_CLASS(CEventLogFactory), u"EVENT_LOG", 92, u"",
       KX_NAMED_IID(IEventLogFactory), CLSID_EventLog, {kMailable}, {}, {}},
      {"CKPIDefinitionFactory", KxFactoryClass::kKPIDefinition, KX_ROW_CLASS(CKPIDefinitionFactory),
       u"KESSA_KPI_TYPES", 80, u"", KX_NAMED_IID(IKPIDefinitionFactory), CLSID_KPIDefinition, {kMailable}, {}, {}},
      {"CReportToReportProjectTemplateLinkFactory", KxFactoryClass::kReportToReportProjectTemplateLink,
       KX_ROW_CLASS(CReportToReportProjectTemplateLinkFactory), u"REPORT_TO_RPT_LINKS", 100, u"",
       KX_NAMED_IID(IReportToReportProjectTemplateLinkFactory), CLSID_ReportToReportProjectTemplateLink, {kMailable},
       {}, {}},
      {"CReportUserTemplateFactory", KxFactoryClass::kReportUserTemplate, KX_ROW_CLASS(CReportUserTemplateFactory),
       u"REPORT_USER_TEMPLATES", 99, u"", KX_NAMED_IID(IReportUserTemplateFactory), CLSID_ReportUserTemplate,
       {kMailable}, {}, {}},
      {"CTaskFactory", KxFactoryClass::kTask, KX_ROW_CLASS(CTaskFactory), u"TASKS", 69, u"", KX_NAMED_IID(ITaskFactory),
       CLSID_Task, {kMailable}, {}, {}},
      {"CBPMLinkFactory", KxFactoryClass::kBPMLink, KX_ROW_CLASS(CBPMLinkFactory), u"BPM_LINKS", 93, u"-1",
       KX_NAMED_IID(IBPMLinkFactory), CLSID_BPMLink, {kMailable}, {}, {}},
  };
  return rows;
}

// Matches by interface id alone; the name beside it plays no part, so separate copies of an entry
// such as kMailable count as equal.
bool Contains(const std::vector<NamedIid>& list, const NamedIid& id) {
  return std::any_of(list.begin(), list.end(), [&](const NamedIid& i) { return i.iid == id.iid; });
}

// The candidates in `set`, in the candidates' order.
std::vector<std::string> InCandidateOrder(const std::vector<NamedIid>& candidates, const std::vector<NamedIid>& set) {
  // Walks the candidates and not the set, which gives the result its fixed order, names an id once
  // even if the set holds it twice, and leaves out ids that are not candidates. A set of
  // ISearchableFactory, IMailableFactory comes out as IMailableFactory, ISearchableFactory.
  std::vector<std::string> names;
  for (const NamedIid& c : candidates) {
    if (Contains(set, c)) names.push_back(c.name);
  }
  return names;
}

// A plain factory answers its own interface and the standard entries, IBaseFactoryEx
// on the Ex level and above; then its further ones, less those it does not answer.
std::vector<std::string> ExpectedFactoryAnswers(const FactoryRow& row) {
  // The common set has 14 entries, the row's own interface included. IMailableFactory is not among
  // them because CAnalysisSegmentFactory and CDeletedAssetInfoFactory do not answer it; the rows
  // that do name it in further.
  std::vector<NamedIid> answered = {row.own,
                                    KX_NAMED_IID(IBaseFactoryEx),
                                    KX_NAMED_IID(ISupportCopyPaste),
                                    KX_NAMED_IID(ISupportCopyPaste2),
                                    KX_NAMED_IID(ISupportCopyPaste3),
                                    KX_NAMED_IID(ISupportCopyPaste4),
                                    KX_NAMED_IID(IBaseFactoryInternal2),
                                    KX_NAMED_IID(IDispatch),
                                    KX_NAMED_IID(IBaseFactory2),
                                    KX_NAMED_IID(IBaseFactory3),
                                    KX_NAMED_IID(IBaseFactory),
                                    KX_NAMED_IID(_IBaseFactory),
                                    KX_NAMED_IID(ISupportErrorInfo),
                                    KX_NAMED_IID(_ISupportGetAncestors)};
  answered.insert(answered.end(), row.further.begin(), row.further.end());
  // Taken away last, so a refusal wins over both the common set and the further entries.
  // CDeletedAssetInfoFactory goes from 14 to 7 this way: its own interface, IDispatch, the three
  // numbered and unnumbered IBaseFactory versions, _IBaseFactory and ISupportErrorInfo.
  std::erase_if(answered, [&](const NamedIid& i) { return Contains(row.notAnswered, i); });
  return InCandidateOrder(FactoryCandidates(), answered);
}

// The factory's own interface, IBaseFactoryEx and IMailableFactory, the copy-paste and
// base-factory interfaces and the batch lock; a class's own list besides.
std::vector<std::string> ExpectedFactoryErrorInfo(const FactoryRow& row) {
  // Eleven entries that every row lists whether or not it answers them: CAnalysisSegmentFactory
  // lists IMailableFactory and refuses it, and _IFactorySupportBatchLock is in no row's answered
  // set. For that reason notAnswered is not subtracted here.
  std::vector<NamedIid> listed = {row.own,
                                  KX_NAMED_IID(IBaseFactoryEx),
                                  KX_NAMED_IID(IMailableFactory),
                                  KX_NAMED_IID(ISupportCopyPaste),
                                  KX_NAMED_IID(ISupportCopyPaste2),
                                  KX_NAMED_IID(IBaseFactory2),
                                  KX_NAMED_IID(IBaseFactory3),
                                  KX_NAMED_IID(IBaseFactory),
                                  KX_NAMED_IID(_IBaseFactory),
                                  KX_NAMED_IID(ISupportCopyPaste3),
                                  KX_NAMED_IID(_IFactorySupportBatchLock)};
  // Only CComparisonFactory has entries of its own, which take its list from 11 to 13.
  listed.insert(listed.end(), row.ownErrorInfo.begin(), row.ownErrorInfo.end());
  return InCandidateOrder(FactoryCandidates(), listed);
}

// Whether the object's IUnknown identity is its part of interface `own` (the first entry of its
// map, as a level's map starts with its own interface).
bool IdentityIsPartOf(IUnknown* object, REFIID own) {
  // Both answers are stored as plain IUnknown pointers without asking again for the identity, so
  // the comparison is of raw addresses. The parts of an object normally have different addresses,
  // so equality shows which part the identity is. A failed query counts as no match.
  CComPtr<IUnknown> identity, part;
  if (FAILED(object->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)))) return false;
  if (FAILED(object->QueryInterface(own, reinterpret_cast<void**>(&part)))) return false;
  return identity.p == part.p;
}

// The answered candidates whose pointer leads to another IUnknown than the object's.
std::vector<std::string> IdentityBreaks(IUnknown* object, const std::vector<NamedIid>& candidates) {
  // Checks the COM rule that asking any interface of an object for IUnknown gives the same
  // pointer; without it, callers could not tell whether two interfaces belong to one object.
  std::vector<std::string> breaks;
  CComPtr<IUnknown> identity;
  // An object that gives no identity at all is reported under the name IUnknown, so a caller that
  // expects an empty list still fails.
  if (FAILED(object->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity))) || !identity)
    return {"IUnknown"};
  for (const NamedIid& c : candidates) {
    CComPtr<IUnknown> answer, back;
    // A refused candidate is no break; whether it should have been answered is for the AnsweredOf
    // comparison to say.
    if (FAILED(object->QueryInterface(c.iid, reinterpret_cast<void**>(&answer)))) continue;
    if (FAILED(answer->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&back))) || back.p != identity.p)
      breaks.push_back(c.name);
  }
  return breaks;
}

// Gives the factory and entity tests an object-type manager and the registry lookup, without a
// link or a project. The factories made under it are therefore checked in their unbound state.
class SimpleKeyRowsTest : public ::testing::Test {
 protected:
  // The manager has to exist before the tests call GetObjectTypeManager() to find a table's
  // descriptor, so it is created first and destroyed in TearDown.
  void SetUp() override {
    Global::CreateObjectTypeManager();
    seams_.Install(&Global::SetObjectTypeLookup, &Global::ObjectTypeRegistryLookup());
  }
  void TearDown() override { Global::DestroyObjectTypeManager(); }

  // A member, so it outlives TearDown and is destroyed with the fixture.
  kxtest::SeamGuards seams_;
};

TEST_F(SimpleKeyRowsTest, EachFactoryRowHasItsTableTypeCodeAndOwnerBeforeBinding) {
  for (const FactoryRow& row : FactoryRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> factory = MakeBuiltFactory(row.factoryClass);
    // A fatal assertion ends the whole test and not just this pass of the loop, so the rows after
    // a class missing from the list are not reached.
    ASSERT_TRUE(factory) << "the module's list builds the class";
    EXPECT_TRUE(row.isRowClass(factory));
    rowtest::ExpectUnboundFactory(factory, row.typeCode, row.table, row.ownerId);

    // The link's slot table and the object-type registry say the same.
    const KxFactorySlotRow* slot = Global::FactorySlotRow(row.factoryClass);
    rowtest::ExpectClassRow(slot, row.typeCode, row.table);
    // The null test is needed again: the fatal assertion inside ExpectClassRow returns from that
    // helper and not from this test. The row's name is widened character by character, which is
    // right for plain ASCII class names like these.
    if (slot) { EXPECT_EQ(std::u16string(slot->className), std::u16string(row.name, row.name + std::strlen(row.name))); }
    // Looks the descriptor up by table name and checks the rest of the row against it:
    // ANALYSIS_SEGMENTS must give type code 105 and CLSID_AnalysisSegment.
    const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(row.table);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->entityType_, row.typeCode);
    EXPECT_EQ(type->clsid_, row.entityClsid) << "the registry's coclass is the row's entity class";
  }
}

// The event log factory refuses AddItem with the same code and text whatever data it is given, a
// null as well as a name, and does so without being bound to a project.
TEST_F(SimpleKeyRowsTest, EventLogEntriesAreNeverAddedThroughTheirFactory) {
  CComPtr<IUnknown> made = MakeBuiltFactory(KxFactoryClass::kEventLog);
  ASSERT_TRUE(made);
  CComPtr<IBaseFactory> factory;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  _variant_t null;
  // A default _variant_t is VT_EMPTY. VT_NULL owns no resource either, so setting the type field
  // directly is enough.
  null.vt = VT_NULL;
  const _variant_t name(u"entry");
  // The cast gives both elements the type const _variant_t*. The loop deduces one element type
  // from the braces, and a mix of _variant_t* and const _variant_t* would not compile.
  for (const _variant_t* data : {static_cast<const _variant_t*>(&null), &name}) {
    // A pointer that is not null to begin with, so finding null afterwards proves that AddItem
    // wrote to it. It points at no object and must not be used or released.
    IDispatch* item = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(factory->AddItem(*data, &item), static_cast<HRESULT>(0x8004058D));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"EventLog entity cannot be added");
    EXPECT_EQ(item, nullptr);
  }
}

// Compares three separate things a factory declares: what QueryInterface answers, which parts it
// registers for late binding and in what order, and which interfaces it reports for error
// information. They differ on purpose, so a change to one does not imply the others.
TEST_F(SimpleKeyRowsTest, EachFactoryRowAnswersItsSetRegistersInItsOrderAndListsItsErrorInformation) {
  for (const FactoryRow& row : FactoryRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> factory = MakeBuiltFactory(row.factoryClass);
    ASSERT_TRUE(factory);
    // Expected names are in candidate order, so the lists can be compared as they stand, and an
    // interface answered without being expected fails as surely as a missing one.
    EXPECT_EQ(kxtest::AnsweredOf(factory, FactoryCandidates()), ExpectedFactoryAnswers(row));
    EXPECT_EQ(IdentityBreaks(factory, FactoryCandidates()), std::vector<std::string>{});
    EXPECT_TRUE(IdentityIsPartOf(factory, row.own.iid)) << "its own parts come after its factory interface";
    EXPECT_EQ(kxtest::ErrorInfoOf(factory, FactoryCandidates()), ExpectedFactoryErrorInfo(row));

    // The four common parts take positions 0 to 3 and the further ones follow from 4, so
    // CComparisonFactory has ISearchableFactory at 4 and IMailableFactory at 5. Inserting a part
    // earlier would shift the later positions, and with them the DISPIDs that late-bound callers
    // receive.
    std::vector<NamedIid> order = {row.own, KX_NAMED_IID(IBaseFactory3), KX_NAMED_IID(ISupportEntitySubtypes),
                                   KX_NAMED_IID(ISupportCopyPaste4)};
    order.insert(order.end(), row.further.begin(), row.further.end());
    EXPECT_EQ(row.lateBoundOrder(), kxtest::Names(order));
    // The registered parts' names, their position in the high word; Item is the default member.
    EXPECT_EQ(DispidOf(factory, u"Item"), DISPID_VALUE);
    // Position 0 is the factory's own interface, so this name must come from there. These lookups
    // go through the built object, whereas lateBoundOrder asks the class.
    EXPECT_EQ(kxtest::LateBoundPosition(factory, u"NewList"), 0);
    EXPECT_EQ(kxtest::LateBoundPosition(factory, u"InitializeFactoryEx"), 1);
    // Reached by name although QueryInterface is expected to refuse ISupportEntitySubtypes: being
    // registered for late binding does not put a part into the answered set.
    EXPECT_EQ(kxtest::LateBoundPosition(factory, u"Subtypes"), 2);
    EXPECT_EQ(kxtest::LateBoundPosition(factory, u"PasteToCurrentProject"), 3);
    // The opposite case: every row but CDeletedAssetInfoFactory answers _ISupportGetAncestors
    // through QueryInterface, yet its member must not resolve by name.
    EXPECT_EQ(kxtest::LateBoundPosition(factory, u"GetAncestors"), -1) << "a hidden interface";
  }
}

// ---- the entities ----

struct EntityRow {
  // Used for the trace text alone; unlike a factory row's name, it is not compared with anything.
  const char* name;
  // Makes a new object on each call, directly from the class and without a factory, link or
  // project.
  std::function<CComPtr<IUnknown>()> make;
  std::function<std::vector<std::string>()> lateBoundOrder;
  // Adds IOwnedInternal to the expected answers and IStringRepresentation to the expected error
  // information. CBPMLink is the one row that sets it.
  bool owned;
  // Only the first entry appears in the late-bound order and the error-information list; later
  // ones are merely answered. CComparison thus registers IComparison1 and still answers
  // IComparison.
  std::vector<NamedIid> own;     // the entity interface in every version; the registered one first
  std::vector<NamedIid> shared;  // the shared entries answered
  std::vector<NamedIid> notAnswered;  // of the base set
};

const std::vector<NamedIid>& EntityCandidates() {
  // Some candidates are here to be refused: no row expects an answer for IMarshal, IBaseFactory,
  // IMailableEntity, ISysTreeNode2, IBaseFieldExMail or _IBaseFieldInternal2.
  // IStringRepresentation is not answered either, though the owned row lists it for error
  // information.
  static const std::vector<NamedIid> candidates = {
      KX_NAMED_IID(IAnalysisSegment), KX_NAMED_IID(IComparison), KX_NAMED_IID(IComparison1),
      KX_NAMED_IID(IDeletedAssetInfo), KX_NAMED_IID(IEventLog), KX_NAMED_IID(IKPIDefinition),
      KX_NAMED_IID(IReportToReportProjectTemplateLink), KX_NAMED_IID(IReportUserTemplate), KX_NAMED_IID(ITask),
      KX_NAMED_IID(IBPMLink), KX_NAMED_IID(IBaseField), KX_NAMED_IID(IBaseField2), KX_NAMED_IID(IBaseField3),
      KX_NAMED_IID(IBaseField4), KX_NAMED_IID(_IBaseField), KX_NAMED_IID(IDispatch), KX_NAMED_IID(ISupportErrorInfo),
      KX_NAMED_IID(IObjectLockingSupport), KX_NAMED_IID(IObjectLockingSupport2), KX_NAMED_IID(_IBaseFieldInternal),
      KX_NAMED_IID(_IBaseFieldInternal2), KX_NAMED_IID(IBaseFieldEx), KX_NAMED_IID(IBaseFieldExMail),
      KX_NAMED_IID(IOwnedInternal), KX_NAMED_IID(ISysTreeNode2), KX_NAMED_IID(IStringRepresentation),
      KX_NAMED_IID(IMailableEntity), KX_NAMED_IID(IMarshal), KX_NAMED_IID(IBaseFactory)};
  return candidates;
}

// Expands to two initializers, for make and lateBoundOrder, so it must stand directly after the
// name in a row.
#define KX_ENTITY_CLASS(C) \
  [] { return kxtest::MakeClassObject<C>(); }, [] { return kxtest::LateBoundOrder<C>(EntityCandidates()); }

// kLocking and kFieldEx also belong to the error-information list that every entity row shares, so
// changing one of them affects more than the rows that name it.
const NamedIid kLocking = KX_NAMED_IID(IObjectLockingSupport);
const NamedIid kInternal = KX_NAMED_IID(_IBaseFieldInternal);
const NamedIid kFieldEx = KX_NAMED_IID(IBaseFieldEx);

// The entity rows of the group, as the class table gives them.
const std::vector<EntityRow>& EntityRows() {
  // The three lists of a row are own, shared and notAnswered. CDeletedAssetInfo differs most: it
  // refuses IBaseField to IBaseField4 and has no shared entries, but it still registers the last
  // three of them for late binding, as the order check below expects.
  static const std::vector<EntityRow> rows = {
      {"CAnalysisSegment", KX_ENTITY_CLASS(CAnalysisSegment), false, {KX_NAMED_IID(IAnalysisSegment)}, {kInternal}, {}},
      {"CComparison", KX_ENTITY_CLASS(CComparison), false, {KX_NAMED_IID(IComparison1), KX_NAMED_IID(IComparison)},
       {kLocking, kInternal, kFieldEx}, {}},
      {"CDeletedAssetInfo", KX_ENTITY_CLASS(CDeletedAssetInfo), false, {KX_NAMED_IID(IDeletedAssetInfo)}, {},
       {KX_NAMED_IID(IBaseField), KX_NAMED_IID(IBaseField2), KX_NAMED_IID(IBaseField3), KX_NAMED_IID(IBaseField4)}},
      {"EventLog", KX_ENTITY_CLASS(EventLog), false, {KX_NAMED_IID(IEventLog)}, {kLocking, kInternal}, {}},
      {"KPIDefinition", KX_ENTITY_CLASS(KPIDefinition), false, {KX_NAMED_IID(IKPIDefinition)},
       {kLocking, kInternal, kFieldEx}, {}},
      {"ReportToReportProjectTemplateLink", KX_ENTITY_CLASS(ReportToReportProjectTemplateLink), false,
       {KX_NAMED_IID(IReportToReportProjectTemplateLink)}, {kLocking, kInternal}, {}},
      {"ReportUserTemplate", KX_ENTITY_CLASS(ReportUserTemplate), false, {KX_NAMED_IID(IReportUserTemplate)},
       {kLocking, kInternal}, {}},
      {"Task", KX_ENTITY_CLASS(Task), false, {KX_NAMED_IID(ITask)}, {kLocking, kInternal}, {}},
      {"CBPMLink", KX_ENTITY_CLASS(CBPMLink), true, {KX_NAMED_IID(IBPMLink)},
       {kLocking, KX_NAMED_IID(IObjectLockingSupport2)}, {}},
  };
  return rows;
}

// The base set, the own interfaces and the shared entries of the row (less what it does not
// answer); IOwnedInternal from the owned level on.
std::vector<std::string> ExpectedEntityAnswers(const EntityRow& row) {
  // Seven base entries, to which the row adds its own. CComparison ends with 12 (7 base, 2 own, 3
  // shared), CBPMLink with 11 (7, 1, 2 and IOwnedInternal), CDeletedAssetInfo with 4 (7 and 1,
  // less the 4 it refuses).
  std::vector<NamedIid> answered = {KX_NAMED_IID(IBaseField),  KX_NAMED_IID(IBaseField2), KX_NAMED_IID(IBaseField3),
                                    KX_NAMED_IID(IBaseField4), KX_NAMED_IID(_IBaseField), KX_NAMED_IID(IDispatch),
                                    KX_NAMED_IID(ISupportErrorInfo)};
  answered.insert(answered.end(), row.own.begin(), row.own.end());
  answered.insert(answered.end(), row.shared.begin(), row.shared.end());
  if (row.owned) answered.push_back(KX_NAMED_IID(IOwnedInternal));
  std::erase_if(answered, [&](const NamedIid& i) { return Contains(row.notAnswered, i); });
  return InCandidateOrder(EntityCandidates(), answered);
}

// The simple-key level's list (the entity interface the template names, IBaseField to
// IBaseField3, _IBaseField, IObjectLockingSupport, IBaseFieldEx); the owned level adds
// IStringRepresentation.
std::vector<std::string> ExpectedEntityErrorInfo(const EntityRow& row) {
  // Does not follow the answered set: kFieldEx is listed for every row though only CComparison and
  // KPIDefinition answer it, and CDeletedAssetInfo lists IBaseField though it refuses it.
  // IBaseField4 is in no row's list.
  std::vector<NamedIid> listed = {row.own.front(),         KX_NAMED_IID(IBaseField), KX_NAMED_IID(IBaseField2),
                                  KX_NAMED_IID(IBaseField3), KX_NAMED_IID(_IBaseField), kLocking,
                                  kFieldEx};
  if (row.owned) listed.push_back(KX_NAMED_IID(IStringRepresentation));
  return InCandidateOrder(EntityCandidates(), listed);
}

TEST_F(SimpleKeyRowsTest, EachEntityRowAnswersItsSetRegistersInItsOrderAndListsItsErrorInformation) {
  for (const EntityRow& row : EntityRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> entity = row.make();
    ASSERT_TRUE(entity);
    EXPECT_EQ(kxtest::AnsweredOf(entity, EntityCandidates()), ExpectedEntityAnswers(row));
    EXPECT_EQ(IdentityBreaks(entity, EntityCandidates()), std::vector<std::string>{});
    EXPECT_EQ(kxtest::ErrorInfoOf(entity, EntityCandidates()), ExpectedEntityErrorInfo(row));
    // Position 0 is the row's registered interface, and IBaseField2 to IBaseField4 take 1 to 3.
    // IBaseField has no place of its own; its members are reached through the entity interface.
    EXPECT_EQ(row.lateBoundOrder(), kxtest::Names({row.own.front(), KX_NAMED_IID(IBaseField2),
                                                   KX_NAMED_IID(IBaseField3), KX_NAMED_IID(IBaseField4)}));
    // IOwnedInternal is answered by QueryInterface only: its member is no name of the object.
    EXPECT_EQ(kxtest::LateBoundPosition(entity, u"Owner"), -1);
  }
}

// Checks on the objects what the registration order promises, by resolving one name per part.
// CDeletedAssetInfo is left to the next test, because its IDispatch does not reach all its
// registered parts.
TEST_F(SimpleKeyRowsTest, AnEntityRowsNamesResolveToItsRegisteredParts) {
  const struct {
    const char* name;
    std::function<CComPtr<IUnknown>()> make;
    // Decides where HasAttachment is found: at position 0 as an inherited member of the entity
    // interface, or nowhere (-1).
    bool fieldEx;  // its entity interface derives from IBaseFieldEx
  } rows[] = {
      {"CAnalysisSegment", [] { return kxtest::MakeClassObject<CAnalysisSegment>(); }, false},
      {"CComparison", [] { return kxtest::MakeClassObject<CComparison>(); }, true},
      {"EventLog", [] { return kxtest::MakeClassObject<EventLog>(); }, false},
      {"KPIDefinition", [] { return kxtest::MakeClassObject<KPIDefinition>(); }, true},
      {"ReportToReportProjectTemplateLink", [] { return kxtest::MakeClassObject<ReportToReportProjectTemplateLink>(); },
       false},
      {"ReportUserTemplate", [] { return kxtest::MakeClassObject<ReportUserTemplate>(); }, false},
      {"Task", [] { return kxtest::MakeClassObject<Task>(); }, false},
      {"CBPMLink", [] { return kxtest::MakeClassObject<CBPMLink>(); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> entity = row.make();
    ASSERT_TRUE(entity);
    EXPECT_EQ(kxtest::LateBoundPosition(entity, u"ID"), 0);
    EXPECT_EQ(kxtest::LateBoundPosition(entity, u"IsLocked"), 0);
    EXPECT_EQ(kxtest::LateBoundPosition(entity, u"AutoUnlock"), 1);
    // Position 3 is IBaseField4, the last of the four registered parts.
    EXPECT_EQ(kxtest::LateBoundPosition(entity, u"TypeName"), 3);
    EXPECT_EQ(kxtest::LateBoundPosition(entity, u"HasAttachment"), row.fieldEx ? 0 : -1);
    EXPECT_EQ(kxtest::LateBoundPosition(entity, u"Mail"), -1);
    EXPECT_EQ(kxtest::LateBoundPosition(entity, u"ToString"), -1) << "no child level";
  }
}

// Its IDispatch is its IDeletedAssetInfo part: that interface's members are its only names.
TEST_F(SimpleKeyRowsTest, TheDeletedAssetInfosIDispatchIsItsOwnInterfacePart) {
  CComPtr<IUnknown> entity = kxtest::MakeClassObject<CDeletedAssetInfo>();
  ASSERT_TRUE(entity);
  // Both pointers are kept as IUnknown so that their raw addresses can be compared: equal
  // addresses mean that one part answers both interfaces.
  CComPtr<IUnknown> dispatch, own;
  ASSERT_EQ(entity->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  ASSERT_EQ(entity->QueryInterface(KxIidOf<IDeletedAssetInfo>(), reinterpret_cast<void**>(&own)), S_OK);
  EXPECT_EQ(dispatch.p, own.p);
  EXPECT_NE(DispidOf(entity, u"ID"), DISPID_UNKNOWN) << "IBaseField's members come with IDeletedAssetInfo";
  EXPECT_NE(DispidOf(entity, u"IsLocked"), DISPID_UNKNOWN);
  for (const char16_t* name : {u"AutoUnlock", u"TypeName", u"GetLockParams"}) {
    EXPECT_EQ(DispidOf(entity, name), DISPID_UNKNOWN) << KxToUtf8(name) << ": IBaseField2 to IBaseField4 are not reached";
  }
  // Another class's IDispatch stays its dispatcher over every registered part.
  CComPtr<IUnknown> task = kxtest::MakeClassObject<Task>();
  ASSERT_TRUE(task);
  // The counterpart that gives the refusals above their meaning: the same name does resolve on a
  // class whose IDispatch covers its registered parts.
  EXPECT_NE(DispidOf(task, u"AutoUnlock"), DISPID_UNKNOWN);
}

TEST_F(SimpleKeyRowsTest, CreatingAndReleasingEachRowReturnsTheModuleLock) {
  // Taken once before the first object. Each row must return to this same count, so an object left
  // alive is reported at the row that made it.
  const LONG before = KxModuleLockCount();
  for (const FactoryRow& row : FactoryRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> factory = MakeBuiltFactory(row.factoryClass);
    ASSERT_TRUE(factory);
    // Asks for more than before and not for exactly one more, so the test does not depend on how
    // many locks an object takes.
    EXPECT_GT(KxModuleLockCount(), before);
    // Drops the one reference held here, which must happen before the count is read again; waiting
    // for the end of the loop body would be too late.
    factory = nullptr;
    EXPECT_EQ(KxModuleLockCount(), before);
  }
  for (const EntityRow& row : EntityRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> entity = row.make();
    ASSERT_TRUE(entity);
    EXPECT_GT(KxModuleLockCount(), before);
    entity = nullptr;
    EXPECT_EQ(KxModuleLockCount(), before);
  }
}

// ---- over the logged-in link ----

// A data object of any simple-key table that makes no server call.
class RowTestData : public CKxBaseField {
 public:
  // The descriptor passed in is what Type() later reports, which the Item test compares with the
  // registry's own.
  explicit RowTestData(const CObjectTypeInfo* type) : CKxBaseField(type) {}
  // Both server requests fail, so an item that is made over this data and gives back its ID cannot
  // owe that to fetched values.
  HRESULT _DoPost_(const CBstr&, CBstr&, const CRemApiLinkXPtr&, LONG) override { return E_NOTIMPL; }
  HRESULT SendFetchRequest(const CBstr&, CBstr&, const CRemApiLinkXPtr&) override { return E_NOTIMPL; }
};

// The module's built classes installed in the link's creator registry while the test runs, as the
// module entry installs them (the creators registered before come back after), over a project
// whose Fields section holds the id column of each table of the group.
class SimpleKeyRowsLinkTest : public fieldtest::FieldObjectsTest {
 protected:
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions ids;
    // The first pair spells out its type so that the loop can deduce the element type; the braced
    // pairs after it then convert to it. A factory row added to the group needs its table's id
    // column here as well.
    for (const auto& [table, column] : {std::pair<const char16_t*, const char16_t*>{u"ANALYSIS_SEGMENTS", u"AS_ID"},
                                        {u"COMPARISONS", u"CMP_ID"}, {u"DELETED_ASSETS_INFO", u"DAI_ID"},
                                        {u"EVENT_LOG", u"EL_EVENT_ID"}, {u"KESSA_KPI_TYPES", u"KPIT_ID"},
                                        {u"REPORT_TO_RPT_LINKS", u"RRPT_ID"}, {u"REPORT_USER_TEMPLATES", u"RUT_ID"},
                                        {u"TASKS", u"TASK_ID"}, {u"BPM_LINKS", u"BPML_ID"}}) {
      ids.push_back(fieldtest::IdColumn(table, column));
    }
    return ids;
  }
  void SetUp() override {
    Global::CreateObjectTypeManager();
    seams_.Install(&Global::SetObjectTypeLookup, &Global::ObjectTypeRegistryLookup());
    // InstallBuiltEntries first puts an empty creator in place for each class through seams_,
    // which lets the earlier ones be restored, and then registers the real ones.
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, Global::BuiltFactoryClasses()), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    // Runs last, so the built classes are already registered while the base fixture sets up its
    // link and project.
    fieldtest::FieldObjectsTest::SetUp();
  }
  void TearDown() override {
    // The order is the reverse of use: the link's cached factories go while the link, their
    // classes and the type manager still exist, then the base fixture, the class entries and the
    // manager. The entries must be removed before seams_ puts the earlier creators back, which
    // happens after TearDown.
    ServerLink().ReleaseFactoryCache();
    fieldtest::FieldObjectsTest::TearDown();
    Global::RemoveFactoryClasses(Global::BuiltFactoryClasses());
    Global::DestroyObjectTypeManager();
  }

  // Returns the factory's IUnknown identity, or null after a recorded failure. The check inside is
  // a nonfatal EXPECT because a fatal assertion cannot be used in a function that returns a value,
  // so callers must test the result before using it.
  CComPtr<IUnknown> LinkFactory(KxFactoryClass factoryClass) {
    CComPtr<IDispatch> made;
    CComPtr<IUnknown> identity;
    EXPECT_EQ(LinkFactories::GetFactory(factoryClass, ServerLink(), &made), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    if (made) made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity));
    return identity;
  }
};

TEST_F(SimpleKeyRowsLinkTest, TheLinksGetterOfEachFactoryClassAnswersABoundFactoryOfItsRow) {
  for (const FactoryRow& row : FactoryRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> factory = LinkFactory(row.factoryClass);
    ASSERT_TRUE(factory);
    EXPECT_TRUE(row.isRowClass(factory));
    EXPECT_EQ(kxtest::AskInterface(factory, row.own.iid), S_OK) << row.own.name;
    rowtest::ExpectBoundFactory(factory, row.typeCode, row.table);
    // A second request must give the same object. IsEqualObject compares the IUnknown identities,
    // which is needed because the getter hands out an IDispatch pointer that may have another
    // address.
    CComPtr<IDispatch> again;
    ASSERT_EQ(LinkFactories::GetFactory(row.factoryClass, ServerLink(), &again), S_OK);
    EXPECT_TRUE(CComPtr<IUnknown>(again).IsEqualObject(factory)) << "kept in the link's cache";
  }
}

// How many entities the table's object cache holds (it is emptied on the way).
size_t TakeCachedCount(const CRemApiLinkXPtr& link, const WCHAR* table) {
  ProjectDataRef project;
  // A link without a project counts as 0, just like an empty cache, so a 0 alone proves little;
  // the test below pairs it with a count of 1 for the same table.
  if (FAILED(CProjectData::FindForLink(link, project))) return 0;
  return rowtest::TakeCachedCount(project, table);
}

struct ItemRow {
  const char* name;
  KxFactoryClass factoryClass;
  // Also the key under which the data creator is registered, so it must be the type code of the
  // row's table.
  LONG typeCode;
  const char16_t* table;
  // The error text expected while no data creator is registered for the type code.
  const char16_t* notAvailable;
  // Gives null when the object is not of the row's entity class, so one check on the result covers
  // the class as well as the data.
  std::function<CKxBaseField*(IUnknown*)> dataOf;  // the data object of an object of the row's entity class
};

TEST_F(SimpleKeyRowsLinkTest, ItemMakesTheRowsEntityOnlyThroughItsRegisteredDataCreator) {
  // An entity reads the project's customization when it is made; the sections stay empty.
  CComPtr<IDispatch> customization;
  kxtest::LoadRealCustomization(Server(), ServerLink(), {}, seams_, customization);
  // A fatal failure inside a called function returns from that function only, so the test has to
  // stop itself.
  if (HasFatalFailure()) return;
  const ItemRow rows[] = {
      {"CEventLogFactory", KxFactoryClass::kEventLog, 92, u"EVENT_LOG", u"EventLogBase is not available.",
       [](IUnknown* o) -> CKxBaseField* {
         auto* entity = dynamic_cast<EventLog*>(o);
         return entity ? entity->Data() : nullptr;
       }},
      {"CComparisonFactory", KxFactoryClass::kComparison, 62, u"COMPARISONS", u"CKxBaseComparison is not available.",
       [](IUnknown* o) -> CKxBaseField* {
         auto* entity = dynamic_cast<CComparison*>(o);
         return entity ? entity->Data() : nullptr;
       }},
      // Rows whose maps answer no _IBaseFieldInternal: bound through their entity part.
      {"CDeletedAssetInfoFactory", KxFactoryClass::kDeletedAssetInfo, 75, u"DELETED_ASSETS_INFO",
       u"CDeletedAssetInfoBase is not available.",
       [](IUnknown* o) -> CKxBaseField* {
         auto* entity = dynamic_cast<CDeletedAssetInfo*>(o);
         return entity ? entity->Data() : nullptr;
       }},
      {"CBPMLinkFactory", KxFactoryClass::kBPMLink, 93, u"BPM_LINKS", u"CKxBaseBPMLink is not available.",
       [](IUnknown* o) -> CKxBaseField* {
         auto* entity = dynamic_cast<CBPMLink*>(o);
         return entity ? entity->Data() : nullptr;
       }},
  };
  for (const ItemRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears the creator for this type code, so the first Item call finds none, and remembers the
    // earlier one, so the plain registration further down is undone with it.
    seams_.Install(&Global::RegisterEntityDataCreator, row.typeCode, nullptr);
    CComPtr<IUnknown> factory = LinkFactory(row.factoryClass);
    ASSERT_TRUE(factory);
    CComPtr<IBaseFactory> base;
    ASSERT_EQ(factory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&base)), S_OK);

    rowtest::ExpectItemNotAvailable(base, row.notAvailable);
    // The failed call must not leave a half-made entity behind in the project's cache.
    EXPECT_EQ(TakeCachedCount(ServerLink(), row.table), 0u);

    // Registered after the factory was made and bound. The same factory object must now succeed,
    // so the creator has to be looked up when Item is called and not kept from the time of
    // binding.
    Global::RegisterEntityDataCreator(row.typeCode, &KxNewEntityData<RowTestData>);
    CComPtr<IDispatch> item;
    // The cast makes the key a LONG variant, the same kind the ID is compared with further down.
    ASSERT_EQ(base->get_Item(_variant_t(static_cast<LONG>(5)), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IUnknown> identity;
    ASSERT_EQ(item->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    CKxBaseField* data = row.dataOf(identity);
    ASSERT_NE(data, nullptr) << "an object of the row's entity class";
    EXPECT_NE(dynamic_cast<RowTestData*>(data), nullptr) << "over the registered creator's data object";
    EXPECT_EQ(data->Type().entityType_, row.typeCode);
    // Compares addresses and not contents: the data object must refer to the registry's own
    // descriptor and not to a copy.
    EXPECT_EQ(&data->Type(), Global::GetObjectTypeManager().FindByTableName(row.table)) << "the table's descriptor";
    EXPECT_EQ(KxDispatchCall(item, u"ID", DISPATCH_PROPERTYGET), _variant_t(static_cast<LONG>(5)));
    // The test's references go before the cache is counted, so the entity found there is one that
    // the cache itself keeps. The data pointer holds no reference and must not be used from here
    // on.
    item = nullptr;
    identity = nullptr;
    // Counting also empties the cache, so the entity does not stay there into the next row or the
    // teardown.
    EXPECT_EQ(TakeCachedCount(ServerLink(), row.table), 1u) << "the entity was cached";
  }
}

}  // namespace
