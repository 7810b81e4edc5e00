// The fixture of the test-lab tests: the factory tests' logged-in project with the CYCLE fields the
// test sets use, the module's built classes installed (the link makes the test-set factory of the
// folder's row and type 11's data creator is the test set's), the item events recorded, and
// helpers over the scripted server ("PostTestSet", "GetTestSetValue", "DeleteTestSet", ...).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "connection/factory_getters.h"
#include "customization_types_doubles.h"
#include "metadata_entity_subtypes_doubles.h"
#include "support/fake_object.h"
#include "support/marvalis/graph_doubles.h"
#include "entity_fields_fixture.h"
#include "kx/com/combstr.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"
#include "testlab/test_set.h"
#include "testlab/test_set_factory.h"

namespace labtest {

using kxtest::FieldItems;

// The test-set subtype of the customization and its entity subtype: every field is relevant to it.
class TestSetSubtypeDouble : public kxtest::FakeRoot,
                             public KxNotImplemented<ICustomizationSubtype, IDispatchImpl<ICustomizationSubtype>>,
                             public KxNotImplemented<IEntitySubtype, IDispatchImpl<IEntitySubtype>> {
 public:
  BEGIN_COM_MAP(TestSetSubtypeDouble)
    COM_INTERFACE_ENTRY(ICustomizationSubtype)
    COM_INTERFACE_ENTRY(IEntitySubtype)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationSubtype)
  END_COM_MAP()
  HRESULT get_ID(BSTR* id) override;
  HRESULT GetEntitySubtype(IDispatch** subtype) override;
  HRESULT IsFieldRelevantToSubtype(BSTR, VARIANT_BOOL* relevant) override;
};

// The types section of the customization: the test set's one subtype, its default.
class TestSetTypesDouble : public kxtest::FakeRoot,
                           public KxNotImplemented<ICustomizationTypes, IDispatchImpl<ICustomizationTypes>> {
 public:
  BEGIN_COM_MAP(TestSetTypesDouble)
    COM_INTERFACE_ENTRY(ICustomizationTypes)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationTypes)
  END_COM_MAP()
  HRESULT GetEntityCustomizationSubtypes(BSTR entity, IList** subtypes) override;
  HRESULT GetDefaultSubtype(BSTR entity, ICustomizationSubtype** subtype) override;
};

// A one-dimensional VARIANT array of the values.
_variant_t Array(const std::vector<_variant_t>& elements);

// One graph a test builds and the definition the builder must have been asked for: of the
// test-execution module and the type, with the properties set in order and a filter or none.
struct GraphCase {
  const char* name;
  std::function<HRESULT(IDispatch**)> build;
  LONG type;
  std::vector<std::pair<LONG, _variant_t>> set;
  bool filtered;
};

class TestLabTest : public fieldvalues::EntityFieldsTest {
 protected:
  fieldtest::Definitions Fields() const override;
  void SetUp() override;
  void TearDown() override;

  // The link's test-set factory (its IBaseFactory), and the factory class behind it.
  CComPtr<IBaseFactory> Factory() { return factory_; }
  CTestSetFactory& FactoryObject();
  // A new test-set factory bound to the test-lab folder.
  CComPtr<IBaseFactory> FolderFactory(LONG folder);
  // Item(id) of a factory, and AddItem(Null).
  CComPtr<ITestSet3> TestSet(LONG id, IBaseFactory* factory = nullptr);
  CComPtr<ITestSet3> NewTestSet(IBaseFactory* factory = nullptr);
  static CKxBaseTestSet& Data(IUnknown* testSet);
  // Every GetTestSetValue call answered with these records.
  void AnswerTestSets(const std::vector<std::pair<LONG, FieldItems>>& records);
  // The request records of a server function's calls (the first record argument), in order.
  std::vector<FieldItems> Requests(const char* function);
  static std::string ValueOf(const FieldItems& record, const std::string& name);
  static std::vector<std::string> Names(const FieldItems& record);
  // A recording graph builder installed as the link's graph builder for the test.
  CComPtr<kxtest::GraphBuilderDouble> InstallGraphBuilder();
  // Builds each case's graph through the installed builder and checks its definition.
  static void ExpectGraphs(kxtest::GraphBuilderDouble& graphs, const std::vector<GraphCase>& cases);

  CComPtr<IUnknown> hold_;
  CComPtr<IBaseFactory> factory_;
  kxtest::SeamGuards labSeams_;
};

}  // namespace labtest
