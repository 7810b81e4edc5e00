// The permissions section inside the real customization root: the root's table getters over its
// table metadata, and the metadata of a loaded project surviving every later caller's link.
#include "connection/project_data.h"
#include "customization/permission_checks.h"
#include "customization_fixture.h"
#include "framework/list.h"
#include "kx/codepage.h"
#include "metadata_tables.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/cfrec_items.h"
#include "support/link_answers.h"
#include "support/marvalis/permissions_doubles.h"
#include "support/seam_guard.h"

namespace custtest {
namespace {

constexpr HRESULT kNoAdd = static_cast<HRESULT>(0x8004058D);  // 1421
typedef CustomizationSectionId Id;

// Tables for the getters: two customizable tables share the label "Shared", a label holds a comma,
// BUG is customizable by the default list, OTHER is outside it, REQ says "N" explicitly.
permtest::Rows GetterTables() {
  return {{u"TB_TABLE_NAME", u"TB_USER_LABEL", u"TB_IS_CUSTOMIZABLE", u"SUPPORTS_DATA_HIDING_FILTER",
           u"SUPPORTS_TEXT_SEARCH", u"SUPPORTS_HISTORY"},
          {
              {u"TEST", u"Tests, plans", u"y", u"N", u"", u""},
              {u"BUG", u"Defects", u"", u"Y", u"Y", u"y"},
              {u"CUSTOM_B", u"Shared", u"Y", u"", u"", u""},
              {u"CUSTOM_A", u"Shared", u"Y", u"y", u"", u"Y"},
              {u"OTHER", u"Other", u"", u"", u"", u""},
              {u"NOLABEL", u"", u"N", u"", u"", u""},
              {u"REQ", u"Requirements", u"N", u"", u"", u""},
          }};
}

// The (name, label) pairs of a list of TableProperties objects, in list order.
std::vector<std::u16string> Listed(IList* list) {
  std::vector<std::u16string> listed;
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    CComQIPtr<ITableProperties> table(item.pdispVal);
    if (!table) {
      ADD_FAILURE() << "item " << i << " is no table";
      continue;
    }
    kxtest::OutBstr name, label;
    EXPECT_EQ(table->get_Name(&name), S_OK);
    EXPECT_EQ(table->get_UserLabel(&label), S_OK);
    listed.push_back(name.Text() + u"/" + label.Text());
  }
  return listed;
}

class PermissionsRootTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
  }
  kxtest::SeamGuards seams_;  // the derived fixtures' seams too
};

TEST_F(PermissionsRootTest, TheTableGettersWalkTheLoadedTableMetadata) {
  CComPtr<CCustomization> root = MakeRoot();
  // Before the permissions read a text, the getters have nothing to walk.
  kxtest::OutBstr none;
  EXPECT_EQ(root->get_EntityDataTables(&none), static_cast<HRESULT>(0x80041450));
  EXPECT_EQ(TakeErrorDescription(), u"Permissions are not initialized.");
  EXPECT_FALSE(root->IsTableTextSearchable(u"BUG"));

  const std::u16string record = permtest::PermissionsRecord({}, GetterTables());
  ASSERT_EQ(root->Section(Id::kPermissions)->LoadSection(CBstr(record.c_str())), S_OK);

  CComPtr<IList> customizable;
  ASSERT_EQ(root->get_CustomizableEntitiesTables(&customizable), S_OK);
  EXPECT_EQ(Listed(customizable), (std::vector<std::u16string>{u"BUG/Defects", u"CUSTOM_A/Shared", u"CUSTOM_B/Shared",
                                                                u"TEST/Tests, plans"}));
  kxtest::OutBstr data;
  ASSERT_EQ(root->get_EntityDataTables(&data), S_OK);
  EXPECT_EQ(data.Text(),
            u"BUG,Defects,CUSTOM_A,Shared,CUSTOM_B,Shared,OTHER,Other,REQ,Requirements,TEST,Tests  plans");
  CComPtr<IList> hiding;
  ASSERT_EQ(root->get_SupportsDataHidingFilterEntitiesTables(&hiding), S_OK);
  EXPECT_EQ(Listed(hiding), (std::vector<std::u16string>{u"BUG/Defects", u"CUSTOM_A/Shared"}));
  CComPtr<IList> history;
  ASSERT_EQ(root->get_SupportsHistoryEntitiesTables(&history), S_OK);
  EXPECT_EQ(Listed(history), (std::vector<std::u16string>{u"BUG/Defects", u"CUSTOM_A/Shared"}));
  CComPtr<IList> workflow;
  ASSERT_EQ(root->get_SupportWorkflowEntitiesTables(&workflow), S_OK);
  EXPECT_TRUE(Listed(workflow).empty());
  EXPECT_TRUE(root->IsTableTextSearchable(u"bug"));
  EXPECT_FALSE(root->IsTableTextSearchable(u"TEST"));
}

// The layers below the customization read single table properties (the run purge's delete grants).
TEST_F(PermissionsRootTest, ATablePropertyForTheLowerLayers) {
  CComPtr<CCustomization> root = MakeRoot();
  IProjectCustomization* project = root;
  CComBSTR value;
  EXPECT_EQ(project->GetTableProperty(u"RUN", u"TB_GRANT_DELETE", &value), static_cast<HRESULT>(0x80041450));
  EXPECT_EQ(static_cast<BSTR>(value), nullptr);
  const permtest::Rows tables{{u"TB_TABLE_NAME", u"TB_GRANT_DELETE"}, {{u"RUN", u"C"}, {u"STEP", u""}}};
  ASSERT_EQ(root->Section(Id::kPermissions)->LoadSection(CBstr(permtest::PermissionsRecord({}, tables).c_str())), S_OK);
  const struct {
    const WCHAR* table;
    const WCHAR* property;
    std::u16string expected;
  } cases[] = {{u"run", u"TB_GRANT_DELETE", u"C"}, {u"STEP", u"TB_GRANT_DELETE", u""},
               {u"NONE", u"TB_GRANT_DELETE", u""}, {u"RUN", u"TB_NO_SUCH", u""}};
  for (const auto& c : cases) {
    CComBSTR got;
    ASSERT_EQ(project->GetTableProperty(c.table, c.property, &got), S_OK);
    EXPECT_EQ(std::u16string(got.View()), c.expected) << KxToUtf8(c.table);
  }
}

class PermissionsLoadedRootTest : public PermissionsRootTest {
 protected:
  void SetUp() override {
    PermissionsRootTest::SetUp();
    if (HasFatalFailure()) return;
    seams_.Install(&Global::SetCustomizationMaker, &Global::MakeCustomization);
    // The logged-in user's mask is "1" (group 3): BUG lets group 3 add, TEST does not.
    permtest::Rows tables{{u"TB_TABLE_NAME", u"TB_USER_LABEL", u"TB_GRANT_ADD"},
                          {{u"BUG", u"Defects", u"1"}, {u"TEST", u"Tests", u"4"}}};
    const std::u16string permissions = permtest::PermissionsRecord(permtest::FixtureFields(), tables);
    CFRec parts(permissions.c_str());
    ASSERT_EQ(parts.ReadRecord(), 1);
    const std::u16string answer = kx::test::WriteWithCFRec(
        {{u"Fields", parts.GetValue(u"Fields")}, {u"Tables", parts.GetValue(u"Tables")}});
    Server().Enqueue("GetProjectCustomizationData", kxtest::TextAnswer(KxToUtf8(answer)));
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data_), S_OK);
    CComPtr<IDispatch> permissionsObject;
    ASSERT_EQ(data_->GetCustomization(ServerLink(), &root_, &permissionsObject), S_OK);
    ASSERT_EQ(permissionsObject.QueryInterface(&checks_), S_OK);
  }
  void TearDown() override {
    checks_.Release();
    root_.Release();
    data_ = ProjectDataRef();
    PermissionsRootTest::TearDown();
  }
  void ExpectLoadedAnswers() {
    CKxUserSession* user = ServerLink().UserSession();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(checks_->VerifyAddItem(u"BUG", user), S_OK);
    EXPECT_EQ(checks_->VerifyAddItem(u"TEST", user), kNoAdd);
    EXPECT_EQ(checks_->VerifyAddItem(u"RUN", user), S_FALSE);
  }

  ProjectDataRef data_;
  CComPtr<IProjectCustomization> root_;
  CComPtr<ICustomizationPermissionChecks> checks_;
};

TEST_F(PermissionsLoadedRootTest, TheLoadedMetadataSurvivesEveryLaterCallersLink) {
  ExpectLoadedAnswers();
  // A second caller of the project hands the root its own link.
  CRemApiLinkXPtr second(ServerLink());
  CComPtr<IProjectCustomization> again;
  ASSERT_EQ(data_->GetCustomization(second, &again), S_OK);
  EXPECT_EQ(again.p, root_.p);
  ExpectLoadedAnswers();
  // Another connection's link handed over.
  root_->SetServerLink(CRemApiLinkXPtr());
  ExpectLoadedAnswers();
  root_->SetServerLink(ServerLink());
  // The root's getters read the same metadata.
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(root_->GetDispatch(&dispatch), S_OK);
  CComQIPtr<ICustomization3> customization(dispatch);
  ASSERT_TRUE(customization);
  kxtest::OutBstr tables;
  ASSERT_EQ(customization->get_EntityDataTables(&tables), S_OK);
  EXPECT_EQ(tables.Text(), u"BUG,Defects,TEST,Tests");
}

}  // namespace
}  // namespace custtest
