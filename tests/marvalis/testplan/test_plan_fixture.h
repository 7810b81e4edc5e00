// The fixture of the test-plan tests: the factory tests' logged-in project with the TEST fields the
// test names, a test repository and a root subject, the default subtype of TEST from a types
// double, the module's built classes installed (the link makes the test factory of the folder's
// row and type 10's data creator is the test's), the item events recorded, and helpers over the
// scripted server ("PostTest", "GetTestValue", "DeleteTest", "ObjectUnlock", ...).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "connection/factory_getters.h"
#include "customization_types_doubles.h"
#include "metadata_entity_subtypes_doubles.h"
#include "support/fake_object.h"
#include "connection/project_data.h"
#include "entity_fields_fixture.h"
#include "kx/com/combstr.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"
#include "testplan/test.h"
#include "testplan/test_factory.h"

namespace plantest {

using kxtest::FieldItems;

constexpr char16_t kRepository[] = u"\\\\srv\\repo\\Tests";
constexpr LONG kRootSubject = 2;

// A test subtype of the customization and its entity subtype: every field is relevant to it.
class SubtypeDouble : public kxtest::FakeRoot,
                      public KxNotImplemented<ICustomizationSubtype, IDispatchImpl<ICustomizationSubtype>>,
                      public KxNotImplemented<IEntitySubtype, IDispatchImpl<IEntitySubtype>> {
 public:
  BEGIN_COM_MAP(SubtypeDouble)
    COM_INTERFACE_ENTRY(ICustomizationSubtype)
    COM_INTERFACE_ENTRY(IEntitySubtype)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationSubtype)
  END_COM_MAP()
  HRESULT get_ID(BSTR* id) override;
  HRESULT GetEntitySubtype(IDispatch** subtype) override;
  HRESULT IsFieldRelevantToSubtype(BSTR, VARIANT_BOOL* relevant) override;
  std::u16string id;
};

// The types section of the customization: the test's subtypes MANUAL (the default) and FLOW.
class TypesDouble : public kxtest::FakeRoot,
                    public KxNotImplemented<ICustomizationTypes, IDispatchImpl<ICustomizationTypes>> {
 public:
  BEGIN_COM_MAP(TypesDouble)
    COM_INTERFACE_ENTRY(ICustomizationTypes)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationTypes)
  END_COM_MAP()
  HRESULT GetEntityCustomizationSubtypes(BSTR entity, IList** subtypes) override;
  HRESULT GetDefaultSubtype(BSTR entity, ICustomizationSubtype** subtype) override;
};

// A one-dimensional VARIANT array of the values.
_variant_t Array(const std::vector<_variant_t>& elements);

// A subscriber registered under a kind (a test instance, kind 12) while it lives: it records what
// it hears as "<event> <text>" and answers `answer`.
class KindListener : public CBase {
 public:
  KindListener(const CRemApiLinkXPtr& link, LONG kind, const char16_t* id = u"listener");
  ~KindListener() override;
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;
  std::vector<std::u16string> Heard() const { return heard_; }

  LONG answer = 0;

 private:
  ProjectDataRef project_;
  CEntityKey key_;
  std::vector<std::u16string> heard_;
};

class TestPlanTest : public fieldvalues::EntityFieldsTest {
 protected:
  fieldtest::Definitions Fields() const override;
  kxtest::ServerLinkOptions Options() const override;
  void SetUp() override;
  void TearDown() override;

  // The link's test factory (its IBaseFactory), and the factory class behind it.
  CComPtr<IBaseFactory> Factory() { return factory_; }
  CTestFactory& FactoryObject();
  // A new test factory bound to the subject folder.
  CComPtr<IBaseFactory> FolderFactory(LONG folder);
  // Item(id) of a factory, and AddItem(Null).
  CComPtr<ITest3> Test(LONG id, IBaseFactory* factory = nullptr);
  CComPtr<ITest3> NewTest(IBaseFactory* factory = nullptr);
  static CKxBaseTest& Data(IUnknown* test);
  // The answer of GetTestValue for tests with their fields.
  static kxtest::WireAnswer Records(const std::vector<std::pair<LONG, FieldItems>>& records);
  // Every GetTestValue call answered with these records.
  void AnswerTests(const std::vector<std::pair<LONG, FieldItems>>& records);
  // The request records of a server function's calls (the first record argument), in order.
  std::vector<FieldItems> Requests(const char* function);
  static std::string ValueOf(const FieldItems& record, const std::string& name);
  static std::vector<std::string> Names(const FieldItems& record);
  std::u16string UserName();

  CComPtr<IUnknown> hold_;
  CComPtr<IBaseFactory> factory_;
  kxtest::SeamGuards testSeams_;
};

}  // namespace plantest
