// Late binding over every class with more than one dual interface: each member name of each dual
// interface an object registers resolves through the IDispatch the object answers (its multi-dual
// part), to the first registered interface that has the name. The factories come from the module's
// list of built classes, the entities, folders and filters from their classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "instances/dependent_rows.h"
#include "instances/internal_rows.h"
#include "instances/result_rows.h"
#include "instances/simple_key_rows.h"
#include "instances/stub_entities.h"
#include "instances/tree_rows.h"
#include "metadata/filter/filter_objects.h"
#include "module/built_factory_classes.h"
#include "support/marvalis/class_conformance.h"
#include "support/marvalis/late_bound_names.h"

namespace {

struct ClassRow {
  const char* name;
  std::function<CComPtr<IUnknown>()> make;
};

#define KX_CLASS_ROW(C) \
  ClassRow { #C, [] { return kxtest::MakeClassObject<C>(); } }

// Every class but the factories (those the list gives) whose coclass registers several duals.
// CDeletedAssetInfo is not here: its IDispatch answers its own interface only, on purpose (below).
const std::vector<ClassRow>& ClassRows() {
  static const std::vector<ClassRow> rows = {
      // dependent
      KX_CLASS_ROW(AnalysisItemFile), KX_CLASS_ROW(CBPComponent), KX_CLASS_ROW(CBPIteration),
      KX_CLASS_ROW(CBPIterationParam), KX_CLASS_ROW(CBPParameter), KX_CLASS_ROW(ConfigurationCoverage),
      KX_CLASS_ROW(CContentDefinition), KX_CLASS_ROW(CContentPart), KX_CLASS_ROW(CContentRoot),
      KX_CLASS_ROW(CriterionCoverage), KX_CLASS_ROW(CDashboardPageItem), KX_CLASS_ROW(CFacet), KX_CLASS_ROW(CKPI),
      KX_CLASS_ROW(CPublicEntityKey), KX_CLASS_ROW(CResult), KX_CLASS_ROW(RunCriterion), KX_CLASS_ROW(RunIteration),
      KX_CLASS_ROW(TaskLog), KX_CLASS_ROW(TestConfig), KX_CLASS_ROW(TestCriterion),
      // internal
      KX_CLASS_ROW(CTarnEnvironment), KX_CLASS_ROW(CKPIMilestoneScopeItem), KX_CLASS_ROW(CMilestone),
      KX_CLASS_ROW(CMilestoneScopeItem), KX_CLASS_ROW(ScopeItem), KX_CLASS_ROW(ThresholdValue),
      KX_CLASS_ROW(CBaseline), KX_CLASS_ROW(CBPModelElement), KX_CLASS_ROW(CBPModelPath), KX_CLASS_ROW(CZnResource),
      // simple-key and owned
      KX_CLASS_ROW(CAnalysisSegment), KX_CLASS_ROW(CComparison), KX_CLASS_ROW(EventLog), KX_CLASS_ROW(KPIDefinition),
      KX_CLASS_ROW(ReportToReportProjectTemplateLink), KX_CLASS_ROW(ReportUserTemplate), KX_CLASS_ROW(Task),
      KX_CLASS_ROW(CBPMLink),
      // the stub entities
      KX_CLASS_ROW(CExtensibleEntityStub), KX_CLASS_ROW(CApplicationEntity), KX_CLASS_ROW(CChangeEntity),
      KX_CLASS_ROW(CApplicationConfiguration), KX_CLASS_ROW(CBlueprintEntity), KX_CLASS_ROW(CApplicationImpact),
      KX_CLASS_ROW(KxSimpleKeyFieldStub), KX_CLASS_ROW(KxDependentFieldStub), KX_CLASS_ROW(KxChildFieldStub),
      KX_CLASS_ROW(KxTreeFieldStub),
      // child and tree
      KX_CLASS_ROW(CAnalysisItem), KX_CLASS_ROW(CDashboardPage), KX_CLASS_ROW(CFavorite),
      KX_CLASS_ROW(CAnalysisItemFolder), KX_CLASS_ROW(CBPModel), KX_CLASS_ROW(CBPModelFolder),
      KX_CLASS_ROW(CComparisonNode), KX_CLASS_ROW(CDashboardFolder), KX_CLASS_ROW(CFavoriteFolder),
      KX_CLASS_ROW(CTestFolder), KX_CLASS_ROW(CTestLabFolder), KX_CLASS_ROW(CZnResourceFolder),
      // the filters (the folders are checked over their trees, folder_members_test.cpp)
      KX_CLASS_ROW(CFilter), KX_CLASS_ROW(CHierarchyFilter),
  };
  return rows;
}

TEST(MultiDualNamesTest, EveryNameOfEveryDualOfAClassResolvesThroughItsIDispatch) {
  for (const ClassRow& row : ClassRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> object = row.make();
    ASSERT_TRUE(object);
    EXPECT_GT(kxtest::RegisteredDuals(object), 1u);
    EXPECT_EQ(kxtest::UnresolvedLateBoundNames(object), std::vector<std::string>{});
  }
}

// The one class whose IDispatch is a single dual's part on purpose: the names its own interface's
// chain does not have (those of IBaseField2 and IBaseField4; IBaseField3's are IBaseField's too)
// are not resolved, and the check says so.
TEST(MultiDualNamesTest, AClassWhoseIDispatchIsOneDualsPartLeavesTheOthersNames) {
  CComPtr<IUnknown> object = kxtest::MakeClassObject<CDeletedAssetInfo>();
  ASSERT_TRUE(object);
  std::vector<std::string> interfaces;
  for (const std::string& name : kxtest::UnresolvedLateBoundNames(object)) {
    const std::string itf = name.substr(0, name.find('.'));
    if (std::find(interfaces.begin(), interfaces.end(), itf) == interfaces.end()) interfaces.push_back(itf);
  }
  EXPECT_EQ(interfaces, (std::vector<std::string>{"IBaseField2", "IBaseField4"}));
}

TEST(MultiDualNamesTest, EveryNameOfEveryDualOfABuiltFactoryResolvesThroughItsIDispatch) {
  size_t multiDual = 0;
  for (const KxBuiltFactoryClass& entry : Global::BuiltFactoryClasses()) {
    SCOPED_TRACE(static_cast<int>(entry.factoryClass));
    CComPtr<IDispatch> made;
    ASSERT_EQ(entry.creator(&made), S_OK);
    CComPtr<IUnknown> factory;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&factory)), S_OK);
    if (kxtest::RegisteredDuals(factory) < 2) continue;
    ++multiDual;
    EXPECT_EQ(kxtest::UnresolvedLateBoundNames(factory), std::vector<std::string>{});
  }
  // Every factory level registers several duals.
  EXPECT_EQ(multiDual, Global::BuiltFactoryClasses().size());
}

}  // namespace
