// The root node of a tree field: the node of the field's root id, found through the link's
// test-plan tree manager.
#include "entity_fields_fixture.h"
#include "support/error_text.h"
#include "support/marvalis/tree_manager_double.h"
#include "support/seam_guard.h"

namespace fieldvalues {
namespace {

class FieldRootTest : public EntityFieldsTest {
 protected:
  // The fixture's fields and a subject tree field whose root is folder 2.
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions fields = EntityFieldsTest::Fields();
    fields.push_back({{u"SF_TABLE_NAME", u"BUG"},
                      {u"SF_COLUMN_NAME", u"BG_SUBJECT"},
                      {u"SF_COLUMN_TYPE", u"number"},
                      {u"SF_ROOT_ID", u"2"}});
    return fields;
  }
  void TearDown() override {
    if (installed_) tm_double::Uninstall();
    EntityFieldsTest::TearDown();
  }
  void InstallTree() {
    tm_double::Install();
    installed_ = true;
    tm_double::tree.handOutObjects = true;
    tm_double::Add(2, 0, u"Subject");
    tm_double::Add(7, 2, u"Elsewhere");
  }

 private:
  bool installed_ = false;
};

// While no tree manager is there, the field's root answers the tree-manager getter's error.
TEST_F(FieldRootTest, WithoutATreeManagerTheRootAnswersTheManagersError) {
  kxtest::SeamGuard noTree(&Global::SetTreeManagerMaker, nullptr);
  auto& entity = Entity(u"BUG", 5, false, {});
  CComPtr<IDispatch> root;
  EXPECT_EQ(entity._GetRoot_(CBstr(u"BG_SUBJECT"), &root, ServerLink()), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The test-plan tree manager is not available.");
  EXPECT_FALSE(root);
}

// The root is the manager's node of the root id the field defines.
TEST_F(FieldRootTest, TheRootIsTheManagersNodeOfTheRootId) {
  InstallTree();
  auto& entity = Entity(u"BUG", 5, false, {});
  CComPtr<IDispatch> root;
  ASSERT_EQ(entity._GetRoot_(CBstr(u"BG_SUBJECT"), &root, ServerLink()), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(root.get(), tm_double::ObjectOf(2));
  EXPECT_EQ(tm_double::tree.calls, std::vector<std::u16string>{u"NodeById 2"});

  EXPECT_EQ(entity._GetRoot_(CBstr(u"BG_SUBJECT"), nullptr, ServerLink()), E_POINTER);
}

// A node id the manager does not know is the manager's answer, with no node handed out.
TEST_F(FieldRootTest, AnUnknownRootIsTheManagersAnswer) {
  InstallTree();
  tm_double::tree.folders.erase(2);
  auto& entity = Entity(u"BUG", 5, false, {});
  CComPtr<IDispatch> root;
  EXPECT_EQ(entity._GetRoot_(CBstr(u"BG_SUBJECT"), &root, ServerLink()), static_cast<HRESULT>(0x800403FF));
  EXPECT_FALSE(root);
}

}  // namespace
}  // namespace fieldvalues
