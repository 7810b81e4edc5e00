/*
 * Builds the customization that the code under test is given, and the entities, replies and
 * records the tests work with. SetUp installs MakeCustomization as the maker, so permission checks
 * made through the root it returns land in PermissionsDouble, or in a real section once
 * UsePermissionsSection has stored one. The maker and not the test creates these doubles, so the
 * two sides share state through statics: permissions, types and g_permissionsSection. TearDown
 * clears all three, which keeps one test's script out of the next.
 */
#include "entity_fields_fixture.h"
#include "idlgen/not_implemented.h"

#include "connection/bypass_guard.h"
#include "connection/remapi_context.h"
#include "customization/permission_checks.h"
#include "customization/permissions_section.h"
#include "framework_seams.h"
#include "kx/comutil.h"
#include "metadata/object_type_manager.h"
#include "metadata/table_properties.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/com_text.h"
#include "support/customization_fake.h"
#include "support/fake_object.h"
#include "support/marvalis/root_double.h"

namespace fieldvalues {

PermissionScript EntityFieldsTest::permissions;
CComPtr<IDispatch> EntityFieldsTest::types;

namespace {

// The real permissions section a test chose, handed out instead of the double while set.
CComPtr<IDispatch> g_permissionsSection;


// The customization: BUG supports the data-hiding filter. Not the real root: the subtype tests
// hand it a types section of their choosing, one without the types interface, or none.
class RootDouble : public kxtest::FakeRoot, public kxtest::CustomizationFake {
 public:
  BEGIN_COM_MAP(RootDouble)
    COM_INTERFACE_ENTRY(ICustomization)
    COM_INTERFACE_ENTRY(ICustomization3)
    COM_INTERFACE_ENTRY(ICustomization7)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomization7)
  END_COM_MAP()
  HRESULT get_SupportsDataHidingFilterEntitiesTables(IList** tables) override {
    if (!tables) return E_POINTER;
    HRESULT hr = Global::CreatePlainList(tables);
    if (FAILED(hr)) return hr;
    CComPtr<ITableProperties> bug;
    hr = Global::CreateTableProperties(u"BUG", u"Defects", &bug);
    if (FAILED(hr)) return hr;
    // The true makes the variant take a reference of its own. Without it the variant's destructor
    // and bug would both release the same one.
    return (*tables)->Add(_variant_t(static_cast<IDispatch*>(bug.p), true));
  }
  // Assigning the CComPtr to a raw pointer adds no reference, so the AddRef below gives the caller
  // its own while the static keeps the section until TearDown. With no section set, the out
  // pointer is null when E_NOTIMPL is returned.
  HRESULT get_Types(IDispatch** section) override {
    if (!section) return E_POINTER;
    *section = EntityFieldsTest::types;
    if (!*section) return E_NOTIMPL;
    (*section)->AddRef();
    return S_OK;
  }
};

class PermissionsDouble : public kxtest::FakeRoot,
                          public KxNotImplemented<IDispatch>,
                          public ICustomizationPermissionChecks {
 public:
  BEGIN_COM_MAP(PermissionsDouble)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ICustomizationPermissionChecks)
  END_COM_MAP()

  HRESULT VerifyAddItem(const WCHAR*, CKxUserSession*) override { return S_OK; }
  HRESULT VerifyModifyItem(const WCHAR*, CKxUserSession*) override { return S_OK; }
  HRESULT VerifyRemoveItem(IDispatch*, const WCHAR*, CKxUserSession*) override { return S_OK; }
  // The bypass flags are read per thread, so they must be sampled here, on the thread that makes
  // the check. Each call overwrites them, so a test sees those of the last check, while calls
  // keeps adding up.
  HRESULT VerifyModifyField(IPermissionEntity*, const WCHAR*, const WCHAR*, const WCHAR*, CKxUserSession*,
                            IUnknown*) override {
    PermissionScript& script = EntityFieldsTest::permissions;
    ++script.calls;
    script.sawWorkflowBypass = Global::WorkflowBypassRaisedOnThread();
    script.sawFieldCheckBypass = Global::FieldCheckBypassRaisedOnThread();
    // Runs after the count and flags are recorded and before answer is read, so the callback can
    // inspect this check and still change its verdict.
    if (script.during) script.during();
    return script.answer;
  }
  HRESULT GetFieldOwner(IDispatch*, BSTR* owner) override {
    *owner = nullptr;
    return S_OK;
  }
  HRESULT GetEntityOwner(const WCHAR*, BSTR* owner, IDispatch*) override {
    *owner = nullptr;
    return S_OK;
  }
  HRESULT GetEntityDataOwner(const WCHAR*, BSTR* owner, IPermissionEntity*) override {
    *owner = nullptr;
    return S_OK;
  }
  // Each question is logged before the scripted answer is given. Null names are logged as empty
  // texts, because a std::u16string cannot be built from a null pointer.
  bool HasModifyPermission(const WCHAR* table, const WCHAR* groupMask) override {
    PermissionScript& script = EntityFieldsTest::permissions;
    script.modifyAsked.emplace_back(table ? table : u"", groupMask ? groupMask : u"");
    return script.modifyPermitted;
  }
  std::shared_ptr<const CTableFields> TableMetadata() override { return nullptr; }
};

// The project's root over RootDouble, with a permissions section: the one a test chose, else the
// scripted double.
class ProjectCustomizationDouble : public kxtest::ProjectRootDouble<RootDouble> {
 public:
  // The choice is made on each call, so a section set after the root was created takes effect at
  // the next request. CopyTo and QueryInterface both add a reference, so the caller owns what it
  // gets either way.
  HRESULT GetPermissions(IDispatch** permissions) override {
    if (!permissions) return E_POINTER;
    if (g_permissionsSection) return g_permissionsSection.CopyTo(permissions);
    return permissions_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(permissions));
  }

 private:
  // Each root has its own double, but they all record into the one static script, so a test need
  // not know which root was asked.
  CComPtr<PermissionsDouble> permissions_ = kxtest::MakeFake<PermissionsDouble>();
};

HRESULT MakeCustomization(IProjectCustomization** customization) {
  *customization = new ProjectCustomizationDouble;
  return S_OK;
}

}  // namespace

// The event is logged before onSetting decides, so a refused set still leaves its entry.
VARIANT_BOOL RecordingConnection::Fire_OnSettingItemValue(BSTR, VARIANT, BSTR field, VARIANT* value) {
  events.push_back(u"OnSettingItemValue " + kxtest::Text(field));
  return onSetting ? onSetting(value) : VARIANT_TRUE;
}

// Setting BG_SUMMARY to the text abc logs "OnSetItemValue BG_SUMMARY=abc"; a number logs "<not
// text>" after the equals sign. The type is tested first because bstrVal shares its storage with
// the other members of the variant.
void RecordingConnection::Fire_OnSetItemValue(BSTR, VARIANT, BSTR field, VARIANT value) {
  events.push_back(u"OnSetItemValue " + kxtest::Text(field) + u"=" +
                   (value.vt == VT_BSTR ? kxtest::Text(value.bstrVal) : u"<not text>"));
}

VARIANT_BOOL RecordingConnection::Fire_OnGettingItemValue(BSTR, VARIANT, BSTR field) {
  events.push_back(u"OnGettingItemValue " + kxtest::Text(field));
  return VARIANT_TRUE;
}

void RecordingConnection::Fire_OnGetItemValue(BSTR, VARIANT, BSTR field, VARIANT*) {
  events.push_back(u"OnGetItemValue " + kxtest::Text(field));
}

// The two data-hiding fields differ in group mask, 4 against 8, and in the case of their flag, Y
// against y, so both spellings are exercised. Both belong to BUG, the one table RootDouble lists
// for the filter.
fieldtest::Definitions EntityFieldsTest::Fields() const {
  return {
      {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_BUG_ID"}, {u"SF_COLUMN_TYPE", u"number"}},
      {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_SUMMARY"}, {u"SF_COLUMN_TYPE", u"char"},
       {u"SF_USER_LABEL", u"Summary"}},
      {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_STATUS"}, {u"SF_COLUMN_TYPE", u"char"}},
      {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_ESTIMATE"}, {u"SF_COLUMN_TYPE", u"number"}},
      {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_FLAG"}, {u"SF_COLUMN_TYPE", u"char"}},
      {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_BUG_VER_STAMP"}, {u"SF_COLUMN_TYPE", u"number"}},
      {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_SECRET"}, {u"SF_COLUMN_TYPE", u"char"},
       {u"SF_SUPPORTS_DATAHIDING", u"Y"}, {u"SF_IS_VISIBLE_FOR_GROUPS", u"4"}},
      {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_SHARED"}, {u"SF_COLUMN_TYPE", u"char"},
       {u"SF_SUPPORTS_DATAHIDING", u"y"}, {u"SF_IS_VISIBLE_FOR_GROUPS", u"8"}},
      {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_TEST_ID"}, {u"SF_COLUMN_TYPE", u"number"}},
      {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_TYPE"}, {u"SF_COLUMN_TYPE", u"char"}},
  };
}

void EntityFieldsTest::SetUp() {
  permissions = PermissionScript();
  // The maker and the type manager are in place before the base SetUp runs, so a customization
  // requested from then on is already the double.
  seams_.Install(&Global::SetCustomizationMaker, &MakeCustomization);
  Global::CreateObjectTypeManager();
  fieldtest::FieldObjectsTest::SetUp();
  // A fatal assertion in the base SetUp returns from that function only. Without this test the
  // next line would go on to use a link that may never have been set up.
  if (HasFatalFailure()) return;
  ServerLink().Context()->SetConnection(&connection_);
}

void EntityFieldsTest::TearDown() {
  // The entities go first: they were made over descriptors of the type manager and initialised on
  // the link, and both are taken down below.
  entities_.clear();
  // connection_ is a member of the fixture, so the context must drop its pointer before the
  // fixture is destroyed. The context may be missing when SetUp stopped early.
  if (ServerLink().Context()) ServerLink().Context()->SetConnection(nullptr);
  fieldtest::FieldObjectsTest::TearDown();
  Global::DestroyObjectTypeManager();
  // A during callback may have captured locals of the test body, which no longer exist; the reset
  // drops it.
  permissions = PermissionScript();
  g_permissionsSection.Release();
  types.Release();
}

void EntityFieldsTest::UsePermissionsSection(const std::u16string& record) {
  CComObject<CCustomizationPermissions>* made = nullptr;
  ASSERT_EQ(CComObject<CCustomizationPermissions>::CreateInstance(&made), S_OK);
  // CreateInstance returns an object with a reference count of zero. The CComPtr takes the first
  // reference, so the section is also freed when the parse assertion below returns early.
  CComPtr<CCustomizationPermissions> section(made);
  ASSERT_EQ(section->ParseSectionText(record.c_str()), S_OK);
  g_permissionsSection = static_cast<ICustomizationPermissions*>(section.p);
}

// The returned reference points into an object held by entities_, so it stays valid while further
// entities are added and ends with TearDown. The checks are EXPECT because a fatal ASSERT cannot
// be used in a function that returns a value.
kxtest::SimpleKeyEntityData& EntityFieldsTest::Entity(const char16_t* table, LONG id, bool isVirtual,
                                                      const std::vector<std::u16string>& level0) {
  const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(table);
  EXPECT_NE(type, nullptr) << "type of " << KxToUtf8(table);
  entities_.push_back(kxtest::MakeSimpleKeyEntity(type));
  kxtest::SimpleKeyEntityData& entity = entities_.back()->Data();
  EXPECT_EQ(entity.Initialize(ServerLink(), isVirtual, false, false, _variant_t(id)), S_OK);
  std::vector<CBstr> names;
  for (const auto& name : level0) names.emplace_back(name.c_str());
  EXPECT_EQ(entity.SetLevelFieldSet(RefPtr<CFieldSet>(new CFieldSet(names)), 0), S_OK);
  return entity;
}

// Finds the holder by the address of its data, not by id. The pointer is borrowed, without an
// added reference, and is null for an entity that Entity did not make.
IDispatch* EntityFieldsTest::Item(const CKxBaseField& entity) {
  for (auto& held : entities_) {
    if (&held->Data() == &entity) return held.p;
  }
  return nullptr;
}

// Each FIELDS value is itself a written record, nested as text in the outer one. The records
// follow each other without a separator, and an empty list gives an empty reply.
std::string EntityFieldsTest::Reply(const std::vector<std::pair<LONG, kxtest::FieldItems>>& records) {
  std::string text;
  for (const auto& [id, fields] : records) {
    text += kxtest::WriteFieldRecord({{"ID", std::to_string(id)}, {"FIELDS", kxtest::WriteFieldRecord(fields)}});
  }
  return text;
}

// Counts from zero: after a single fetch Sent(0) is its record and Sent(1) is empty. An empty
// result can also mean that the call had no record argument.
kxtest::FieldItems EntityFieldsTest::Sent(size_t n) {
  std::vector<kxtest::ServerCall> calls = Server().CallsOf("GetSimpleKeyEntity");
  if (calls.size() <= n) return {};
  // The request record is the call's record-text argument.
  for (const auto& argument : calls[n].arguments) {
    if (!argument.value.empty() && argument.value[0] == '{') return kxtest::ReadFieldRecord(argument.value);
  }
  return {};
}

// A result other than the expected one is reported under the field's name without stopping the
// test, and whatever value came back is still returned.
std::u16string EntityFieldsTest::Read(CKxBaseField& entity, const CRemApiLinkXPtr& link, const char16_t* name,
                                      HRESULT expected) {
  _variant_t value;
  EXPECT_EQ(entity.get_Field(name, &value, nullptr, link, true), expected) << KxToUtf8(name);
  // Tested before the conversion so that a missing value stays distinct from an empty text.
  if (value.vt == VT_EMPTY) return u"<empty>";
  return std::u16string(CBstr(static_cast<const VARIANT&>(value)).GetString());
}

}  // namespace fieldvalues
