// Doubles for what the system fields read but other layers build: the Fields section of the
// customization (definitions given as rows of column values), the extension service provider, the
// root sources of tree fields, and a scriptable extension handler. Each double is counted, so a
// test can see what the system fields keep and release.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "idlgen/not_implemented.h"
#include "metadata/field_definitions_source.h"
#include "metadata/field_roots_source.h"
#include "metadata_system_fields.h"
#include "support/fake_object.h"

namespace sf_doubles {

// One field definition: its column values by column name (SF_COLUMN_NAME and SF_TABLE_NAME are
// set from the first two arguments).
struct Row {
  Row(std::u16string name, std::u16string table, std::map<std::u16string, std::u16string> columns = {});
  std::map<std::u16string, std::u16string> columns;
};

// What the definitions maker hands out. A table's rows are kept in the order given; tables in the
// order of their first row.
struct Section {
  std::vector<Row> rows;
  // Failures: the maker, GetTableNames, GetFields, and ReadColumn of the row at readFailureRow.
  HRESULT makerResult = S_OK;
  HRESULT tablesResult = S_OK;
  HRESULT fieldsResult = S_OK;
  int missingRow = -1;  // that row's field object is a null entry
  int readFailureRow = -1;
  HRESULT readFailure = E_FAIL;
};
extern Section section;

// What the root sources answer: the call is recorded as "<source> <id>" (the id for the node
// calls only), and each answer is a new node or the failure set here.
struct Roots {
  std::vector<std::u16string> calls;
  HRESULT failure = S_OK;
};
extern Roots roots;

// Installs the definitions, provider and roots makers (providerFails: the provider maker fails
// with E_ACCESSDENIED) and empties the section and the roots script; Uninstall restores what was
// installed before.
void Install();
void Uninstall();
void SetProviderFails(bool fails);
// Providers made so far.
int ProvidersMade();

// A node handed out by the roots double or by a handler.
class NodeDouble : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(NodeDouble)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT* count) override;
  std::u16string label;
};

// A system-fields handler whose members run the functions a test sets; a member without a
// function answers S_OK and leaves the code as it is. Every call is counted by member name.
class HandlerDouble : public kxtest::FakeRoot, public ISystemFieldsExtension {
 public:
  BEGIN_COM_MAP(HandlerDouble)
    COM_INTERFACE_ENTRY(ISystemFieldsExtension)
  END_COM_MAP()

  HRESULT Initialize(IUnknown* serviceProvider) override;
  HRESULT GetName(BSTR* name) override;
  HRESULT PreGetFieldProperty(BSTR* field, BSTR* property, BSTR* value, LONG* code) override;
  HRESULT PostGetFieldProperty(BSTR field, BSTR property, BSTR* value, LONG* code) override;
  HRESULT GetFieldRoot(BSTR* field, IUnknown* serviceProvider, LONG* code, IDispatch** root) override;
  HRESULT PreGetFieldList(BSTR* selection, IUnknown* serviceProvider, LONG* code, BSTR* list) override;
  HRESULT PostGetFieldList(BSTR selection, IUnknown* serviceProvider, LONG* code, BSTR* list) override;
  HRESULT GetFieldIList(BSTR* table, IUnknown* serviceProvider, LONG* code, BSTR* selection) override;
  HRESULT ValueToCode(BSTR, BSTR, VARIANT, LONG*, VARIANT*) override;
  HRESULT GetCorespondingNode(LONG, VARIANT, BSTR, BSTR, VARIANT_BOOL*, VARIANT_BOOL, IUnknown*, LONG*,
                              IDispatch**) override;

  // Texts are passed as std::u16string in/out; the result is the member's HRESULT.
  std::u16string name = u"H1";
  std::function<HRESULT(std::u16string& field, std::u16string& property, std::u16string& value, LONG& code)>
      preProperty;
  std::function<HRESULT(const std::u16string& field, const std::u16string& property, std::u16string& value,
                        LONG& code)>
      postProperty;
  std::function<HRESULT(std::u16string& field, LONG& code, IDispatch** root)> fieldRoot;
  std::function<HRESULT(std::u16string& selection, LONG& code, std::u16string& list)> preList;
  std::function<HRESULT(const std::u16string& selection, LONG& code, std::u16string& list)> postList;
  std::function<HRESULT(std::u16string& table, LONG& code, std::u16string& selection)> fieldIList;
  // GetCorespondingNode: the root id, field and label given, the verify flag and the code in/out.
  std::function<HRESULT(LONG rootId, const std::u16string& field, const std::u16string& label, bool& verify,
                        LONG& code)>
      correspondingNode;

  std::map<std::string, int> calls;
  // The code each GetFieldRoot call received.
  std::vector<LONG> rootCodesSeen;
  // Whether each call received a service provider.
  bool providerAlwaysGiven = true;
};

}  // namespace sf_doubles
