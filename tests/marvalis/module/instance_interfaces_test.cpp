// The interfaces of the factory and simple-key entity classes as the type library declares them:
// the ids clients compile against, the version chains of the dual interfaces down to IDispatch
// (read from the generated dispatch tables), the plain interfaces that must stay off IDispatch,
// and the members of IVersionedEntity and ISupportEntityTypes.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "connection/test_factory_internal.h"
#include "defects_alerts.h"
#include "framework_entities.h"
#include "instances_entities.h"
#include "instances_factories.h"
#include "kx/codepage.h"
#include "kx/dispatch/dispatch_table.h"
#include "metadata_filters.h"
#include "requirements_types.h"
#include "support/registry_text.h"

namespace {

using kxtest::GuidText;

// The names of a dual interface's chain, the interface first, IDispatch left out.
std::vector<std::string> InstanceChainNames(const KxDispTable& table) {
  // The walk starts at the given table, so the result holds at least one name, and it stops at the
  // table whose base is null. For ITestFolderFactory it collects ITestFolderFactory,
  // IBaseFactoryEx and IBaseFactory, in that order.
  std::vector<std::string> names;
  for (const KxDispTable* t = &table; t != nullptr; t = t->base) names.push_back(KxToUtf8(t->name));
  return names;
}

// Each id is held in two places, attached to the C++ type and as an IID constant, and both are
// compared with a text written out here. A change made to both places alike therefore still fails,
// which comparing them with each other would miss.
TEST(InstanceInterfaces, FixedIds) {
  struct Case {
    const char* name;
    const GUID& id;
    const GUID& constant;
    const char16_t* text;
  } cases[] = {
      {"IAnalysisItemInternal", KxIidOf<IAnalysisItemInternal>(), IID_IAnalysisItemInternal,
       u"{ED2B467A-B050-41B3-811D-4825ABF8D666}"},
      {"ISupportAssetsInternal", KxIidOf<ISupportAssetsInternal>(), IID_ISupportAssetsInternal,
       u"{39302127-A72F-4296-9DA5-ABFCACC3CD61}"},
      {"IVersionedEntity", KxIidOf<IVersionedEntity>(), IID_IVersionedEntity, u"{5F63414F-E5F4-44D6-A0D0-42D704BC6E92}"},
      {"IRunFactoryInternal", KxIidOf<IRunFactoryInternal>(), IID_IRunFactoryInternal,
       u"{135E3B86-9484-4790-B471-21B1CC53F794}"},
  };
  for (const Case& c : cases) {
    // The two checks are separate so that a failure tells which source differs; both stream the
    // same interface name, and the printed expression shows whether the type's id or the constant
    // was wrong.
    EXPECT_EQ(GuidText(c.id), c.text) << c.name;
    EXPECT_EQ(GuidText(c.constant), c.text) << c.name;
  }
  // Declared in C++ (its members take the server link): no type-library constant.
  EXPECT_EQ(GuidText(KxIidOf<ITestFactoryInternal>()), u"{AFD8FE84-5C89-43A7-994F-99E0001FF15A}");
}

// Whole vectors are compared, so a missing, additional or reordered base fails just as a wrong
// name does. Deriving one of these interfaces from a new predecessor means changing its row, and
// the row of any successor that inherits through it.
TEST(InstanceInterfaces, DualChains) {
  struct Case {
    const KxDispTable& table;
    // Nearest interface first, as the helper collects them; an interface with no dual base besides
    // IDispatch, such as IVersionedEntity, has itself as the only entry.
    std::vector<std::string> chain;
  } cases[] = {
      {KxDispTableOf<IBugFactory2>(), {"IBugFactory2", "IBugFactory", "IBaseFactoryEx", "IBaseFactory"}},
      {KxDispTableOf<IReqFactory6>(),
       {"IReqFactory6", "IReqFactory5", "IReqFactory4", "IReqFactory3", "IReqFactory2", "IReqFactory",
        "IBaseFactoryEx", "IBaseFactory"}},
      {KxDispTableOf<ITestFactory2>(), {"ITestFactory2", "ITestFactory", "IBaseFactoryEx", "IBaseFactory"}},
      {KxDispTableOf<IReleaseFactory2>(),
       {"IReleaseFactory2", "IReleaseFactory", "IBaseFactoryEx", "IBaseFactory"}},
      {KxDispTableOf<IBPComponentFactory2>(),
       {"IBPComponentFactory2", "IBPComponentFactory", "IBaseFactoryEx", "IBaseFactory"}},
      {KxDispTableOf<IAnalysisSegmentFactory>(), {"IAnalysisSegmentFactory", "IBaseFactoryEx", "IBaseFactory"}},
      {KxDispTableOf<ITestFolderFactory>(), {"ITestFolderFactory", "IBaseFactoryEx", "IBaseFactory"}},
      // The component factory's successor declares Mail itself: no IBaseFactoryEx in its chain.
      {KxDispTableOf<IComponentFactory3>(),
       {"IComponentFactory3", "IComponentFactory2", "IComponentFactory", "IBaseFactory"}},
      {KxDispTableOf<IComponentFolderFactory>(), {"IComponentFolderFactory", "IBaseFactory"}},
      {KxDispTableOf<ITestLabFolderFactory>(), {"ITestLabFolderFactory", "IBaseFactory"}},
      {KxDispTableOf<IDeletedAssetInfoFactory>(), {"IDeletedAssetInfoFactory", "IBaseFactory"}},
      {KxDispTableOf<ILinkFactory>(), {"ILinkFactory", "IBaseFactory"}},
      {KxDispTableOf<IReqCoverageFactory>(), {"IReqCoverageFactory", "ICoverageFactory", "IBaseFactory"}},
      {KxDispTableOf<ITestSetFactory2>(), {"ITestSetFactory2", "ITestSetFactory", "IBaseFactory"}},
      {KxDispTableOf<ITestParameterFactory2>(), {"ITestParameterFactory2", "ITestParameterFactory", "IBaseFactory"}},
      {KxDispTableOf<IComponentParamFactory2>(),
       {"IComponentParamFactory2", "IComponentParamFactory", "IBaseFactory"}},
      {KxDispTableOf<IReqCoverageInformation2>(), {"IReqCoverageInformation2", "IReqCoverageInformation"}},
      {KxDispTableOf<IAnalysisItem2>(), {"IAnalysisItem2", "IAnalysisItem", "IBaseField", "IObjectLockingSupport"}},
      {KxDispTableOf<IComparison1>(),
       {"IComparison1", "IComparison", "IBaseFieldEx", "IBaseField", "IObjectLockingSupport"}},
      {KxDispTableOf<IBPComponent2>(),
       {"IBPComponent2", "IBPComponent", "IBaseFieldEx", "IBaseField", "IObjectLockingSupport"}},
      {KxDispTableOf<IZnResource2>(),
       {"IZnResource2", "IZnResource", "IBaseFieldExMail", "IBaseFieldEx", "IBaseField",
        "IObjectLockingSupport"}},
      {KxDispTableOf<ITestFolder>(),
       {"ITestFolder", "IBaseFieldExMail", "IBaseFieldEx", "IBaseField", "IObjectLockingSupport"}},
      {KxDispTableOf<IMilestone>(), {"IMilestone", "IBaseFieldEx", "IBaseField", "IObjectLockingSupport"}},
      {KxDispTableOf<IKPI>(), {"IKPI", "IBaseField", "IObjectLockingSupport"}},
      {KxDispTableOf<ISupportAssetRelations3>(),
       {"ISupportAssetRelations3", "ISupportAssetRelations2", "ISupportAssetRelations"}},
      {KxDispTableOf<IAlertable2Dispatch>(), {"IAlertable2Dispatch"}},
      {KxDispTableOf<IVersionedEntity>(), {"IVersionedEntity"}},
      {KxDispTableOf<ISupportEntityTypes>(), {"ISupportEntityTypes"}},
  };
  // The label is the table's own name and not a text from the row, so if the first name of a chain
  // is wrong, the label shows the wrong name too.
  for (const Case& c : cases) EXPECT_EQ(InstanceChainNames(c.table), c.chain) << KxToUtf8(c.table.name);
}

// The internal and early-bound faces: on IUnknown, never reached late-bound.
template <class I, class Base>
constexpr bool kInstancePlainOn = std::is_base_of_v<Base, I> && !std::is_base_of_v<IDispatch, I>;

// The traits are worked out at compile time but kept as row values, so a mismatch is reported by
// interface name at run time and the remaining rows are still checked. The headers must define
// these interfaces in full, because std::is_base_of needs a complete derived type.
TEST(InstanceInterfaces, PlainInterfacesStayOffIDispatch) {
  struct Case {
    const char* name;
    // False for either of two reasons: the interface does not derive from the base named in its
    // row, or it does derive from IDispatch. The base is IUnknown except for IAlertable2, which
    // must extend IAlertable.
    bool plain;
  } cases[] = {
      {"ITestFactoryInternal", kInstancePlainOn<ITestFactoryInternal, IUnknown>},
      {"IRunFactoryInternal", kInstancePlainOn<IRunFactoryInternal, IUnknown>},
      {"ITestConfigFactoryInternal", kInstancePlainOn<ITestConfigFactoryInternal, IUnknown>},
      {"IMoskerInternal", kInstancePlainOn<IMoskerInternal, IUnknown>},
      {"IAlertableEntityFactory", kInstancePlainOn<IAlertableEntityFactory, IUnknown>},
      {"IContainsSupportAssetRelationsService", kInstancePlainOn<IContainsSupportAssetRelationsService, IUnknown>},
      {"IAnalysisItemInternal", kInstancePlainOn<IAnalysisItemInternal, IUnknown>},
      {"ISupportAssetsInternal", kInstancePlainOn<ISupportAssetsInternal, IUnknown>},
      {"ISysTreeNodeInternal", kInstancePlainOn<ISysTreeNodeInternal, IUnknown>},
      {"ITestSetFolderInternal", kInstancePlainOn<ITestSetFolderInternal, IUnknown>},
      {"IAlertable2", kInstancePlainOn<IAlertable2, IAlertable>},
      {"IFollowUpManager", kInstancePlainOn<IFollowUpManager, IUnknown>},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.plain) << c.name;
}

// Members are looked up by name and their dispid is compared afterwards, so a renumbered member
// shows up as a wrong number and not as a missing member.
TEST(InstanceInterfaces, MembersOfTheVersionAndTypeQuestions) {
  // Each interface declares exactly these members, numbered from 1 in this order.
  struct Case {
    const KxDispTable& table;
    const char16_t* name;
    DISPID dispid;
    WORD invokeKind;
    // Counts the result parameter as well: a property get with 1 has nothing but its result, while
    // IsFieldRelevantToType with 3 takes two texts and then the result.
    UINT paramCount;
    VARTYPE result;  // the [out, retval] parameter's type; the parameters before it are texts
  } cases[] = {
      {KxDispTableOf<IVersionedEntity>(), u"VersionNumber", 1, DISPATCH_PROPERTYGET, 1, VT_I4},
      {KxDispTableOf<IVersionedEntity>(), u"IsViewOnly", 2, DISPATCH_PROPERTYGET, 1, VT_BOOL},
      {KxDispTableOf<IVersionedEntity>(), u"VC", 3, DISPATCH_PROPERTYGET, 1, VT_DISPATCH},
      {KxDispTableOf<IVersionedEntity>(), u"VersionData", 4, DISPATCH_PROPERTYGET, 1, VT_DISPATCH},
      {KxDispTableOf<ISupportEntityTypes>(), u"GetTypedFields", 1, DISPATCH_METHOD, 2, VT_DISPATCH},
      {KxDispTableOf<ISupportEntityTypes>(), u"IsFieldRelevantToType", 2, DISPATCH_METHOD, 3, VT_BOOL},
      {KxDispTableOf<ISupportEntityTypes>(), u"IsFieldRequiredInType", 3, DISPATCH_METHOD, 3, VT_BOOL},
  };
  // The rows below only prove that the listed members exist; these counts, 4 and 3 for the seven
  // rows, rule out further ones. A new member needs both a row and a higher count.
  EXPECT_EQ(KxDispTableOf<IVersionedEntity>().memberCount, 4u);
  EXPECT_EQ(KxDispTableOf<ISupportEntityTypes>().memberCount, 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.name));
    const KxDispMember* member = nullptr;
    // The search runs on after a match, so the last of two equal names would win. With the counts
    // fixed above, a duplicate would also push out one of the listed names, whose own row then
    // finds nothing.
    for (UINT i = 0; i < c.table.memberCount; ++i)
      if (std::u16string(c.table.members[i].name) == c.name) member = &c.table.members[i];
    // Fatal, because the lines below dereference the member; the test ends here and later rows are
    // not checked.
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->dispid, c.dispid);
    EXPECT_EQ(member->invokeKind, c.invokeKind);
    // Fatal as well, since the expected count is used to index the member's parameters from here
    // on.
    ASSERT_EQ(member->paramCount, c.paramCount);
    // Each row expects at least one parameter, so the subtraction cannot wrap below zero.
    const KxDispParam& last = member->params[c.paramCount - 1];
    // Masking first means both flags must be set, while other flags on the parameter are ignored.
    EXPECT_EQ(last.flags & (KX_PARAM_OUT | KX_PARAM_RETVAL), KX_PARAM_OUT | KX_PARAM_RETVAL);
    EXPECT_EQ(last.vt, c.result);
    // Stops before the result parameter: a count of 1 checks nothing, a count of 3 checks
    // parameters 0 and 1. Adding to i, and not subtracting from the unsigned count, keeps the
    // bound correct even for zero.
    for (UINT i = 0; i + 1 < c.paramCount; ++i) EXPECT_EQ(member->params[i].vt, VT_BSTR);
  }
}

}  // namespace
