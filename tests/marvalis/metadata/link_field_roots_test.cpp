// The roots of tree and list fields as the attached module gives them: the system fields of a
// project whose real customization root loaded its fields and lists from the loopback server, the
// root sources the module installs over the server link, each reaching the layer that holds its
// root, and what a layer that is not built yet answers.
#include <gtest/gtest.h>

#include <string>

#include "customization_lists.h"
#include "customization_root.h"
#include "kx/codepage.h"
#include "metadata/field_roots_source.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "metadata_field_objects.h"
#include "module/module_entry.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/logged_in_server_link.h"
#include "support/marvalis/lists_text.h"
#include "support/marvalis/real_customization.h"
#include "support/seam_guard.h"
#include "support/server/fields_section.h"

namespace {

// The fields section: one field per root rule, in BUG unless the rule is the test lab's.
std::string FieldsText() {
  using kxtest::FieldRow;
  auto root = [](const char* column, const char* rootId, const char* style = "") {
    return FieldRow("BUG", column, column, "char", true, false,
                    {{"SF_ROOT_ID", rootId}, {"SF_EDIT_STYLE", style}, {"SF_IS_BY_CODE", "Y"}});
  };
  return kxtest::FieldsSectionText(
      "f-1", {root("BG_PRIORITY", "100", "ListCombo"), root("BG_NO_ROOT", ""), root("BG_ZERO_ROOT", "0"), root("BG_SUBJECT", "2", "TreeCombo"), root("BG_FOLDER", "-5", "TreeCombo"),
              root("BG_NO_LIST", "555", "ListCombo"), root("BG_RELEASE", "", "ReleaseSingleTreeCombo"),
              root("BG_BASELINE", "", "BaselineSingleTreeCombo"),
              FieldRow("CYCLE", "CY_FOLDER_ID", "Folder", "number", true, true, {{"SF_ROOT_ID", "1"}})});
}

class LinkFieldRootsTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    LoggedInServerLinkTest::SetUp();
    if (HasFatalFailure()) return;
    Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
    attached_ = true;
    Server().SetCallHandler("GetByCodeValue", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
    kxtest::LoadRealCustomization(
        Server(), ServerLink(),
        {{u"Fields", KxFromUtf8(FieldsText())},
         {u"Lists", kxtest::ListsText({kxtest::ListRecord(u"Priority", kxtest::PriorityNodes())})}},
        seams_, customization_);
    if (HasFatalFailure()) return;
    ASSERT_EQ(Global::GetProjectSystemFields(ServerLink(), fields_), S_OK);
  }
  void TearDown() override {
    fields_ = nullptr;
    customization_.Release();
    LoggedInServerLinkTest::TearDown();
    seams_.Restore();
    if (attached_) Global::ModuleDetach();
  }

  // The root node of the customization list, as Customization.Lists hands it out.
  CComPtr<ICustomizationListNode> ListRoot(LONG listId) {
    CComPtr<ICustomizationLists> lists;
    EXPECT_EQ(customization_->get_Lists(&lists), S_OK);
    CComPtr<ICustomizationList> list;
    if (lists) { EXPECT_EQ(lists->get_List(_variant_t(listId), &list), S_OK); }
    CComPtr<ICustomizationListNode> node;
    if (list) { EXPECT_EQ(list->get_RootNode(&node), S_OK); }
    return node;
  }

  bool attached_ = false;
  kxtest::SeamGuards seams_;
  CComPtr<ICustomization> customization_;
  CComPtr<CSystemFields> fields_;
};

TEST_F(LinkFieldRootsTest, AListFieldsRootIsItsCustomizationListsRootNode) {
  CComPtr<ICustomizationListNode> expected = ListRoot(100);
  ASSERT_TRUE(expected);
  CComPtr<IDispatch> root;
  ASSERT_EQ(fields_->GetFieldRoot(CBstr(u"BG_PRIORITY"), ServerLink(), &root), S_OK);
  EXPECT_TRUE(CComPtr<IUnknown>(root).IsEqualObject(expected));

  // The field object's property answers the same node.
  CComPtr<IList> list;
  ASSERT_EQ(fields_->GetFieldsList(CBstr(u"BUG"), ServerLink(), &list), S_OK);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  bool seen = false;
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    ASSERT_EQ(list->get_Item(i, &item), S_OK);
    CComPtr<IKxField> field;
    ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<IKxField>(), reinterpret_cast<void**>(&field)), S_OK);
    kxtest::OutBstr name;
    ASSERT_EQ(field->get_Name(&name), S_OK);
    if (name.Text() != u"BG_PRIORITY") continue;
    seen = true;
    CComPtr<IDispatch> made;
    ASSERT_EQ(field->get_Property(&made), S_OK);
    CComPtr<IFieldProperty> property;
    ASSERT_EQ(made.QueryInterface(&property), S_OK);
    CComPtr<IDispatch> propertyRoot;
    ASSERT_EQ(property->get_Root(&propertyRoot), S_OK);
    EXPECT_TRUE(CComPtr<IUnknown>(propertyRoot).IsEqualObject(expected));
  }
  EXPECT_TRUE(seen);
}

// Each rule of the root id, and the layers not built yet answering their own texts. (The fields
// section keeps only numeric root ids, so the refusal of another text is the system fields' own
// test, over definitions given as they stand.)
TEST_F(LinkFieldRootsTest, EveryRootRuleReachesItsLayer) {
  const struct {
    const char16_t* field;
    HRESULT hr;
    const char16_t* error;  // null: no error text asked
  } cases[] = {
      {u"BG_NO_ROOT", S_FALSE, nullptr},
      {u"BG_ZERO_ROOT", S_FALSE, nullptr},
      {u"BG_NO_LIST", S_FALSE, nullptr},  // 1022 from the lists: no node
      {u"BG_SUBJECT", E_NOTIMPL, u"The test-plan tree manager is not available."},
      {u"BG_FOLDER", E_NOTIMPL, u"The test-plan tree manager is not available."},
      {u"CY_FOLDER_ID", E_NOTIMPL, u"The test-lab tree manager is not available."},
      {u"BG_RELEASE", E_NOTIMPL, u"Item of the RELEASE_FOLDERS factory is not available."},
      {u"BG_BASELINE", E_NOTIMPL, u"Item of the LIBRARY_FOLDERS factory is not available."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.field));
    CComPtr<IDispatch> root;
    EXPECT_EQ(fields_->GetFieldRoot(CBstr(c.field), ServerLink(), &root), c.hr);
    EXPECT_FALSE(root);
    if (c.error) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.error);
    }
  }
}

// The module installs the root sources while it is attached and removes them at detach.
TEST(LinkFieldRootsInstallTest, TheModuleInstallsTheRootSourcesWhileAttached) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  {
    CComPtr<IFieldRoots> roots;
    EXPECT_EQ(Global::CreateFieldRoots(CRemApiLinkXPtr(), &roots), S_OK);
    EXPECT_TRUE(roots);
  }
  Global::ModuleDetach();
  CComPtr<IFieldRoots> none;
  EXPECT_EQ(Global::CreateFieldRoots(CRemApiLinkXPtr(), &none), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Field roots are not available.");
  EXPECT_FALSE(none);
}

}  // namespace
