// Doubles around customization fields: a project whose customization root is a double that hands
// out a fields section double (the fields a test makes, by table and column in any letter case),
// user groups, lists and a requirement-types recorder, so that a CCustomizationField reaches its
// twin, its groups, its lists and the types through the root by project key, as it does in
// production. The double stays for what a real root cannot be made to show: fields of a state the
// test sets, a fields section taken away, searchable tables scripted and their questions recorded,
// the requirement-type calls recorded. The real root's paths: field_real_root_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "connection/customization_maker.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "customization/customization_field.h"
#include "customization_fields.h"
#include "customization_fields_doubles.h"
#include "customization_lists.h"
#include "customization_lists_doubles.h"
#include "customization_root.h"
#include "customization_sections.h"
#include "customization_sections_doubles.h"
#include "customization_types.h"
#include "customization_types_doubles.h"
#include "kx/com/comptr.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/counted.h"
#include "support/customization_fake.h"
#include "support/fake_object.h"
#include "support/marvalis/groups_double.h"
#include "support/marvalis/root_double.h"
#include "support/seam_guard.h"

namespace field_test {

inline const CBstr kFieldsProjectKey(u"srv.corp.example@@Default@@Fields");

// The fields section double: Field, Fields and FieldExists over the fields a test adds.
class FieldsCom : public kxtest::FakeRoot,
                  public KxNotImplemented<ICustomizationFields3, IDispatchImpl<ICustomizationFields3>> {
 public:
  BEGIN_COM_MAP(FieldsCom)
    COM_INTERFACE_ENTRY(ICustomizationFields3)
    COM_INTERFACE_ENTRY(ICustomizationFields)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationFields3)
  END_COM_MAP()
  HRESULT get_Field(BSTR TableName, BSTR FieldName, IDispatch** pVal) override;
  HRESULT get_Fields(BSTR TableName, IList** pVal) override;
  HRESULT get_FieldExists(BSTR TableName, BSTR FieldName, VARIANT_BOOL* pVal) override;

  void Add(const CComPtr<CCustomizationField>& field);
  CComPtr<CCustomizationField> Find(const WCHAR* table, const WCHAR* column);

  std::mutex lock;
  std::map<std::u16string, CComPtr<CCustomizationField>> fields;  // "TABLE.COLUMN" in upper case
};

class ListNodeCom : public kxtest::FakeRoot,
                    public KxNotImplemented<ICustomizationListNode, IDispatchImpl<ICustomizationListNode>> {
 public:
  BEGIN_COM_MAP(ListNodeCom)
    COM_INTERFACE_ENTRY(ICustomizationListNode)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationListNode)
  END_COM_MAP()
  HRESULT get_ID(LONG* out) override {
    *out = id;
    return S_OK;
  }
  LONG id = 0;
};

// A list whose root node has rootId and whose Find by id knows the ids in nodeIds.
class ListCom : public kxtest::FakeRoot,
                public KxNotImplemented<ICustomizationList, IDispatchImpl<ICustomizationList>> {
 public:
  BEGIN_COM_MAP(ListCom)
    COM_INTERFACE_ENTRY(ICustomizationList)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationList)
  END_COM_MAP()
  HRESULT get_RootNode(ICustomizationListNode** out) override;
  HRESULT Find(VARIANT value, ICustomizationListNode** out) override;
  LONG rootId = 0;
  std::vector<LONG> nodeIds;
};

class ListsCom : public kxtest::FakeRoot,
                 public KxNotImplemented<ICustomizationLists, IDispatchImpl<ICustomizationLists>> {
 public:
  BEGIN_COM_MAP(ListsCom)
    COM_INTERFACE_ENTRY(ICustomizationLists)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationLists)
  END_COM_MAP()
  HRESULT get_Count(LONG* out) override;
  HRESULT get_ListByCount(LONG index, ICustomizationList** out) override;
  std::vector<CComPtr<ListCom>> lists;
};

// Records the requirement-type calls of the fields: "add COLUMN" and "remove COLUMN" for entity 0,
// "add entity COLUMN" and "remove entity COLUMN" for any other entity.
class TypesCom : public kxtest::FakeRoot,
                 public KxNotImplemented<ICustomizationTypes, IDispatchImpl<ICustomizationTypes>>,
                 public KxNotImplemented<ICustomizationTypesInternal> {
 public:
  BEGIN_COM_MAP(TypesCom)
    COM_INTERFACE_ENTRY(ICustomizationTypes)
    COM_INTERFACE_ENTRY(ICustomizationTypesInternal)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationTypes)
  END_COM_MAP()
  HRESULT AddFieldToDefaultRequirementType(LONG entity, BSTR fieldName) override;
  HRESULT RemoveFieldFromEntityTypes(LONG entity, BSTR fieldName) override;
  std::vector<std::u16string> calls;
};

// The root double: each section answers when the test set it, else E_FAIL. GetTablesByProperty
// lists a TableProperties per name in `tablesByProperty`, or fails with `tablesFailure`; it keeps
// the property and value of each question in `tableQuestions`.
class FieldsRootCom : public kxtest::FakeRoot,
                      public kxtest::CustomizationFake,
                      public ICustomizationSupportedEntitiesInternal {
 public:
  BEGIN_COM_MAP(FieldsRootCom)
    COM_INTERFACE_ENTRY(ICustomization7)
    COM_INTERFACE_ENTRY(ICustomization3)
    COM_INTERFACE_ENTRY(ICustomization)
    COM_INTERFACE_ENTRY(ICustomizationSupportedEntitiesInternal)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomization7)
  END_COM_MAP()
  HRESULT get_Fields(ICustomizationFields** out) override;
  HRESULT get_UsersGroups(ICustomizationUsersGroups** out) override;
  HRESULT get_Lists(ICustomizationLists** out) override;
  HRESULT get_Types(IDispatch** out) override;
  HRESULT GetTablesByProperty(BSTR propertyName, BSTR wantedValue, VARIANT* tables) override;
  CComPtr<FieldsCom> fields = kxtest::MakeFake<FieldsCom>();
  CComPtr<kxtest::GroupsDouble> groups;
  CComPtr<ListsCom> lists;
  CComPtr<TypesCom> types;
  std::vector<std::u16string> tablesByProperty;
  HRESULT tablesFailure = S_OK;
  std::vector<std::u16string> tableQuestions;  // "PROPERTY=VALUE"
};

using FieldsRootDouble = kxtest::ProjectRootDouble<FieldsRootCom>;

// A fresh project map with kFieldsProjectKey entered and its root made (a FieldsRootDouble), the
// framework's plain lists installed, and a maker of fields that share one lock and sit in the
// root's fields double.
class FieldFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  FieldsRootCom& Root() { return *root_->com; }
  // A loaded (not new-created, not updated) active field of the table and column, labelled by its
  // column, "char" of size 40, put into the fields double.
  CComPtr<CCustomizationField> AddField(const WCHAR* table, const WCHAR* column);
  // The same with the values the test sets.
  template <class Setup>
  CComPtr<CCustomizationField> AddField(const WCHAR* table, const WCHAR* column, Setup&& setup) {
    CCustomizationField::State state = LoadedState(table, column);
    setup(state);
    return Put(state);
  }
  static CCustomizationField::State LoadedState(const WCHAR* table, const WCHAR* column);
  CComPtr<CCustomizationField> Put(const CCustomizationField::State& state);
  // Gives the fixture's link a logged-in user session (without a transport: nothing here calls
  // the server) whose "SearchSupported" flag is the one given. Fields made afterwards share it.
  void OpenSession(bool searchSupported);

  std::shared_ptr<CComAutoCriticalSection> lock_ = std::make_shared<CComAutoCriticalSection>();
  CRemApiLinkXPtr link_;
  FieldsRootDouble* root_ = nullptr;
  kxtest::SeamGuards seams_;
  kxtest::ProjectWithRootDouble project_;
};

}  // namespace field_test
