// The fields section's tests: the section alone over the shared logged-in server link, or inside
// the real customization root made by the project data; the server's texts of the section and of
// the customization around it; a template question and an extension handler as doubles.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "connection/project_data.h"
#include "connection/project_extensions.h"
#include "customization/customization_field.h"
#include "customization/fields_section.h"
#include "customization/template_policy_status.h"
#include "customization_fields.h"
#include "customization_fixture.h"
#include "framework/list.h"
#include "support/marvalis/groups_actions_text.h"
#include "kx/codepage.h"
#include "metadata/object_type_manager.h"
#include "metadata_system_fields.h"
#include "metadata_system_fields_doubles.h"
#include "support/marvalis/permissions_doubles.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/cfrec_items.h"
#include "support/error_codes.h"
#include "support/link_answers.h"
#include "support/seam_guard.h"
#include "support/server/fields_section.h"

namespace fieldstest {

using kxtest::FieldRow;
using kxtest::FieldsRow;

using kxtest::kGenError;
constexpr HRESULT kCanUpdateUdfs = static_cast<HRESULT>(0x80040434);  // 1076
using kxtest::kUnexpected;
using kxtest::kInvalidParam;

inline std::u16string U16(const std::string& utf8) { return KxFromUtf8(utf8); }

// A BSTR VARIANT of a UTF-8 text.
inline _variant_t TextVariant(const std::string& utf8) { return _variant_t(U16(utf8).c_str()); }

// The whole test answer of "GetByCodeValue".
inline kxtest::WireAnswer ByCodeAnswer(const std::string& records) { return kxtest::TextAnswer(records); }
inline kxtest::WireAnswer FailedAnswer() { return {.packets = {kxtest::ErrorAnswer(1, "the reference tables are gone")}}; }

// The template question's double: answers `isTemplate`, or fails with `failure`; counts the
// questions.
class TemplateStatusDouble : public ITemplatePolicyStatus {
 public:
  static inline bool isTemplate = false;
  static inline HRESULT failure = S_OK;
  static inline int asked = 0;

  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT IsTemplate(VARIANT_BOOL* answer) override {
    ++asked;
    if (FAILED(failure)) return failure;
    *answer = isTemplate ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  static HRESULT Make(const CRemApiLinkXPtr&, ITemplatePolicyStatus** status) {
    *status = new TemplateStatusDouble;
    (*status)->AddRef();
    return S_OK;
  }
  static void Reset() {
    isTemplate = false;
    failure = S_OK;
    asked = 0;
  }

 private:
  ULONG count_ = 0;
};

// A client extension's handler of which only ValueToCode is asked.
class ValueToCodeHandler : public kxtest::FakeRoot, public KxNotImplemented<ISystemFieldsExtension> {
 public:
  BEGIN_COM_MAP(ValueToCodeHandler)
    COM_INTERFACE_ENTRY(ISystemFieldsExtension)
  END_COM_MAP()

  HRESULT Initialize(IUnknown*) override { return S_OK; }
  HRESULT GetName(BSTR* out) override {
    *out = SysAllocString(name.c_str());
    return S_OK;
  }
  HRESULT ValueToCode(BSTR table, BSTR column, VARIANT value, LONG* flow, VARIANT* id) override {
    seen.push_back(kxtest::Text(table) + u"/" + kxtest::Text(column) + u"/" + kxtest::VariantText(value));
    flows.push_back(*flow);
    return answer ? answer(*flow, *id) : S_OK;
  }
  HRESULT GetCorespondingNode(LONG, VARIANT, BSTR, BSTR, VARIANT_BOOL*, VARIANT_BOOL, IUnknown*, LONG*,
                              IDispatch**) override {
    return E_NOTIMPL;
  }

  std::u16string name = u"H1";
  std::function<HRESULT(LONG& flow, VARIANT& id)> answer;
  std::vector<std::u16string> seen;  // table/column/value of each question
  std::vector<LONG> flows;           // the flow code each question came with
};

// The section alone, bound to the logged-in link and its project key.
class FieldsSectionTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    kxtest::LoggedInServerLinkTest::SetUp();
    if (HasFatalFailure()) return;
    Global::CreateObjectTypeManager();  // tells entity tables from code tables
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    CComPtr<IUnknown> object;
    CCustomizationSection* contract = nullptr;
    ASSERT_EQ(Global::MakeFieldsSection(&object, &contract), S_OK);
    section_ = dynamic_cast<CCustomizationFields*>(contract);
    ASSERT_NE(section_, nullptr);
    ASSERT_EQ(object.QueryInterface(&fields_), S_OK);
    object_ = object;
    ASSERT_EQ(section_->InitializeSection(ServerLink(), CBstr(serverLink_.ProjectKey().c_str())), S_OK);
  }
  void TearDown() override {
    fields_.Release();
    section_ = nullptr;
    object_.Release();
    kxtest::LoggedInServerLinkTest::TearDown();
  }

  // Loads the section text, the server answering "GetByCodeValue" with `byCode`.
  HRESULT Load(const std::string& sectionText, const kxtest::WireAnswer& byCode = ByCodeAnswer("")) {
    Server().Enqueue("GetByCodeValue", byCode);
    return section_->LoadSection(static_cast<const VARIANT&>(TextVariant(sectionText)));
  }
  CComPtr<IDispatch> FieldObject(const char16_t* table, const char16_t* column) {
    CComPtr<IDispatch> field;
    EXPECT_EQ(fields_->get_Field(kxtest::Bstr(table), kxtest::Bstr(column), &field), S_OK);
    return field;
  }
  CComPtr<ICustomizationField7> Field(const char16_t* table, const char16_t* column) {
    CComPtr<IDispatch> object = FieldObject(table, column);
    CComPtr<ICustomizationField7> field;
    if (object) { EXPECT_EQ(object.QueryInterface(&field), S_OK); }
    return field;
  }
  // The column names of a list of fields, in list order.
  static std::vector<std::u16string> Columns(IList* list) {
    std::vector<std::u16string> names;
    LONG count = 0;
    if (!list || list->get_Count(&count) != S_OK) return {u"<no list>"};
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      CComPtr<ICustomizationField> field;
      BSTR name = nullptr;
      if (item.vt == VT_DISPATCH &&
          SUCCEEDED(item.pdispVal->QueryInterface(KxIidOf<ICustomizationField>(), reinterpret_cast<void**>(&field))))
        field->get_ColumnName(&name);
      names.push_back(kxtest::TakeText(name, kxtest::kNull));
    }
    return names;
  }
  // Files the handler in the link's extension registry, marked loaded.
  void Register(ValueToCodeHandler* handler) {
    CProjectExtensions& registry = ServerLink().Context()->EnsureExtensions();
    registry.AddSystemFieldsExtension(handler, {CBstr(u"BUG")});
    registry.SetLoaded(true);
  }

  CComPtr<IUnknown> object_;
  CCustomizationFields* section_ = nullptr;
  CComPtr<ICustomizationFields3> fields_;
  kxtest::SeamGuards seams_;
};

// The table rows of the permissions: the grant-modify masks and table properties new user fields
// take their defaults from.
inline permtest::Rows FieldsTables() {
  return {{u"TB_TABLE_NAME", u"TB_USER_LABEL", u"TB_GRANT_MODIFY", u"SUPPORTS_HISTORY", u"TB_IS_CUSTOMIZABLE"},
          {
              {u"BUG", u"Defects", u"4", u"Y", u"Y"},
              {u"STEP", u"Run Steps", u"6", u"N", u"N"},
              {u"DESSTEPS", u"Design Steps", u"2", u"Y", u"N"},
              {u"REQ", u"Requirements", u"1", u"N", u"Y"},
              {u"TEST_PARAMS", u"Test Parameters", u"8", u"N", u"N"},
          }};
}

// The customization answer: the fields section, the table permissions and the groups 0 to 2.
inline std::string CustomizationAnswer(const std::string& fieldsSection) {
  kx::test::RecordItems items = {{u"Groups", kxtest::NumberedGroupsText(u"g-1", 3)},
                                 {u"Fields", U16(fieldsSection)}};
  const kx::test::RecordItems tables = kx::test::ReadWithCFRec(permtest::PermissionsRecord({}, FieldsTables()));
  items.insert(items.end(), tables.begin(), tables.end());
  return KxToUtf8(kx::test::WriteWithCFRec(items));
}

// The section inside the real root, made and loaded by the project data over the logged-in link;
// the template question answered by the double.
class FieldsRootTest : public custtest::CustomizationTest {
 protected:
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    options.group = u"8";  // an administrator, who may commit the fields
    options.sessionItems[u"ExtendedUDFSupport"] = extendedUdfs_ ? u"Y" : u"N";
    if (extendedMemos_) options.siteParameters[u"EXTENDED_MEMO_FIELDS"] = u"y";
    return options;
  }
  void SetUp() override {
    TemplateStatusDouble::Reset();
    seams_.Install(&Global::SetTemplatePolicyStatusMaker, &TemplateStatusDouble::Make);
    custtest::CustomizationTest::SetUp();
    if (HasFatalFailure()) return;
    Global::CreateObjectTypeManager();
    seams_.Install(&Global::SetCustomizationMaker, &Global::MakeCustomization);
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
  }
  void TearDown() override {
    fields_.Release();
    customization_.Release();
    root_.Release();
    custtest::CustomizationTest::TearDown();
  }

  // Makes and loads the project's root with the rows, and takes its fields section; a root made
  // before loads them again.
  void LoadRoot(const std::vector<FieldsRow>& rows, const std::string& byCode = "") {
    Server().Enqueue("GetProjectCustomizationData",
                     kxtest::TextAnswer(CustomizationAnswer(kxtest::FieldsSectionText("f-1", rows))));
    Server().Enqueue("GetByCodeValue", ByCodeAnswer(byCode));
    if (customization_) {
      ASSERT_EQ(customization_->Load(), S_OK) << kxtest::Utf8(kxtest::Bstr(kxtest::TakeErrorDescription().c_str()));
      return;
    }
    ProjectDataRef data;
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
    ASSERT_EQ(data->GetCustomization(ServerLink(), &root_), S_OK);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(root_->GetDispatch(&dispatch), S_OK);
    ASSERT_EQ(dispatch.QueryInterface(&customization_), S_OK);
    CComPtr<ICustomizationFields> fields;
    ASSERT_EQ(customization_->get_Fields(&fields), S_OK);
    ASSERT_EQ(fields.QueryInterface(&fields_), S_OK);
  }
  CComPtr<ICustomizationField7> Field(const char16_t* table, const char16_t* column) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(fields_->get_Field(kxtest::Bstr(table), kxtest::Bstr(column), &object), S_OK)
        << kxtest::Utf8(kxtest::Bstr(column));
    CComPtr<ICustomizationField7> field;
    if (object) { EXPECT_EQ(object.QueryInterface(&field), S_OK); }
    return field;
  }
  static std::u16string ColumnOf(IDispatch* object) {
    CComPtr<ICustomizationField> field;
    if (!object || FAILED(object->QueryInterface(KxIidOf<ICustomizationField>(), reinterpret_cast<void**>(&field))))
      return u"<no field>";
    kxtest::OutBstr name;
    EXPECT_EQ(field->get_ColumnName(&name), S_OK);
    return name.Text();
  }

  bool extendedUdfs_ = true;
  bool extendedMemos_ = false;
  CComPtr<IProjectCustomization> root_;
  CComPtr<ICustomization> customization_;
  CComPtr<ICustomizationFields3> fields_;
  kxtest::SeamGuards seams_;  // the derived fixtures' seams too
};

}  // namespace fieldstest
