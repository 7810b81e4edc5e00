/*
 * Feeds the field definitions of a test into the field-object code through installed makers. SetUp
 * stores what Fields() returns where OpenDefinitions can reach it, and each opening copies that
 * into a DefinitionsDouble, which hands out one DefinitionDouble per row. Only then does the base
 * fixture open the link; TearDown goes the other way. Field and Property make objects over that
 * link, and SecondLink builds another one on the same transport.
 */
#include "field_objects_fixture.h"

#include <atomic>

#include "connection/extension_provider_maker.h"
#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "connection/system_fields_maker.h"
#include "connection/user_session.h"
#include "framework/list.h"
#include "kx/errorinfo.h"
#include "metadata/extension_service_provider.h"
#include "metadata/field_definitions_source.h"
#include "metadata/field_object.h"
#include "metadata/system_fields.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/com_text.h"
#include "support/counted.h"
#include "support/link_answers.h"

namespace fieldtest {

namespace {

// The definitions of the running test; the maker is a plain function.
const Definitions* g_definitions = nullptr;

using kxtest::Counted;

class DefinitionDouble : public Counted<IFieldDefinition> {
 public:
  explicit DefinitionDouble(const Definition& values) : values_(values) {}
  // The index is turned into a column name through CSystemFields::Columns and looked up in the
  // row. A column missing from the row is no error: it reads as empty with S_OK, and only an index
  // outside the table is refused.
  HRESULT ReadColumn(LONG index, CBstr& value) override {
    if (index < 0 || index >= CSystemFields::kColumnCount) return E_INVALIDARG;
    const auto found = values_.find(CSystemFields::Columns[index]);
    value = found == values_.end() ? CBstr() : CBstr(found->second.c_str());
    return S_OK;
  }

 private:
  Definition values_;
};

class DefinitionsDouble : public Counted<IFieldDefinitions> {
 public:
  explicit DefinitionsDouble(const Definitions& definitions) : definitions_(definitions) {}
  // Lists each table once, in order of first appearance and with the spelling found there,
  // ignoring case: rows of TEST, BUG and test give TEST, BUG. A row without SF_TABLE_NAME makes
  // at() throw.
  HRESULT GetTableNames(std::vector<CBstr>& tables) override {
    tables.clear();
    for (const Definition& definition : definitions_) {
      const CBstr table(definition.at(u"SF_TABLE_NAME").c_str());
      bool known = false;
      for (const CBstr& seen : tables) known = known || seen.CompareNoCase(table) == 0;
      if (!known) tables.push_back(table);
    }
    return S_OK;
  }
  // Compares without case, as GetTableNames does, so asking for TEST also finds the rows spelled
  // test. An unknown table gives an empty list and S_OK.
  HRESULT GetFields(const CBstr& table, std::vector<CComPtr<IFieldDefinition>>& fields) override {
    fields.clear();
    for (const Definition& definition : definitions_) {
      if (CBstr(definition.at(u"SF_TABLE_NAME").c_str()).CompareNoCase(table) != 0) continue;
      CComPtr<IFieldDefinition> field;
      // Attach takes over the new object's reference without adding one.
      field.Attach(new DefinitionDouble(definition));
      fields.push_back(field);
    }
    return S_OK;
  }

 private:
  Definitions definitions_;
};

// Works on a copy, so an opened set stays valid after TearDown clears the pointer. With no test
// running it gives an empty set.
HRESULT OpenDefinitions(const CRemApiLinkXPtr&, IFieldDefinitions** definitions) {
  *definitions = new DefinitionsDouble(g_definitions ? *g_definitions : Definitions());
  return S_OK;
}

}  // namespace

void FieldObjectsTest::SetUp() {
  // Static because g_definitions points at it after this function has returned; each test
  // overwrites the contents.
  static Definitions current;
  current = Fields();
  g_definitions = &current;
  seams_.Install(&Global::SetFieldDefinitionsMaker, &OpenDefinitions);
  seams_.Install(&Global::SetSystemFieldsMaker, &Global::MakeSystemFields);
  seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
  seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
  kxtest::LoggedInServerLinkTest::SetUp();
}

void FieldObjectsTest::TearDown() {
  // The project data lets its system fields go, as the project's last disconnection does.
  ProjectDataRef data;
  // Needs the session to find the project data, so it comes before the base TearDown, which
  // releases it. The session may already be gone if the test disconnected by itself.
  if (ServerLink().UserSession() && SUCCEEDED(CProjectData::FindForLink(ServerLink(), data))) {
    data->ReleaseSystemFields();
  }
  // Drops the fixture's hold on the project data before the link closes.
  data = ProjectDataRef();
  kxtest::LoggedInServerLinkTest::TearDown();
  g_definitions = nullptr;
}

// A failure is recorded without stopping the test, so the result can be null and callers must
// check it, as Property does.
CComPtr<IKxField> FieldObjectsTest::Field(const std::u16string& name, bool relatedFields, LONG dataType) {
  CComPtr<IKxField> field;
  const HRESULT hr = Global::CreateFieldObject(nullptr, ServerLink(), name.c_str(), dataType, relatedFields, &field);
  EXPECT_EQ(hr, S_OK) << "making the field object of " << KxToUtf8(name);
  return field;
}

// Null when the field could not be made or its property object lacks the interface; either way a
// failure has been recorded.
CComPtr<IFieldProperty7> FieldObjectsTest::Property(const std::u16string& name, bool relatedFields) {
  CComPtr<IFieldProperty7> property;
  CComPtr<IKxField> field = Field(name, relatedFields);
  if (!field) return property;
  CComPtr<IDispatch> object;
  EXPECT_EQ(field->get_Property(&object), S_OK);
  if (object) object->QueryInterface(KxIidOf<IFieldProperty7>(), reinterpret_cast<void**>(&property));
  EXPECT_NE(property, nullptr) << "the property object answers IFieldProperty7";
  return property;
}

// Does not enter the project map. The session takes host, domain and project from the default
// options, so it matches the fixture's project only while Options() leaves those three alone.
CRemApiLinkXPtr SecondLink(kxtest::LoggedInLink& transport, LONG loginKind, const std::u16string& group,
                           ILinkConnection* connection) {
  CRemApiLinkXPtr link;
  link.BindTransport(transport.Api());
  // Each initialisation uses up one settings answer, so this link needs one besides the fixture's.
  transport.Server().Enqueue("GetServerSettings", kxtest::TextAnswer(kxtest::kSettingsAnswer));
  BSTR reply = nullptr;
  link.KxapiInitEx(kxtest::Bstr(transport.InitRecord()), &reply, connection);
  SysFreeString(reply);
  const kxtest::ServerLinkOptions options;
  auto* loginInfo = new CLoginInfo(u"http://localhost/znbin", u"bob", u"", loginKind, 45000.25, u"", u"32", u"s32", u"");
  link.Context()->SetLoginInfo(loginInfo);
  link.Context()->SetUserSession(new CKxUserSession(loginInfo, u"9", options.serverHost.c_str(),
                                                    options.domain.c_str(), options.project.c_str(), u"demo_db",
                                                    group.c_str(), u"", false, u""));
  return link;
}

}  // namespace fieldtest
