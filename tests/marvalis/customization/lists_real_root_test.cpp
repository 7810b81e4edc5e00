// The lists section with the real customization root made by the project data over the logged-in
// link: the lists outlive a second caller's link, the lists commit sends the changes and takes the
// server's ids, the site's slash parameter relaxes the name rule, and a list is not renamed to
// another list's name.
#include <string>

#include "connection/project_data.h"
#include "customization_fixture.h"
#include "customization_lists.h"
#include "kx/codepage.h"
#include "kx/comutil.h"
#include "support/cfrec_items.h"
#include "support/link_answers.h"
#include "support/marvalis/lists_text.h"
#include "support/marvalis/real_customization.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace custtest {
namespace {

using kxtest::ListRecord;
using kxtest::ListsText;
using kxtest::PriorityNodes;
using kxtest::Record;

// Each test drives the lists section through the public customization interfaces, over a server
// double whose answers it can queue and whose received calls it can read back. SetUp loads a real
// root with the single list "Priority", and then fetches the project data that owns it. Lookups go
// through customization_, so a test sees what an ordinary caller would see. Edits stay in the
// section until a commit sends them, and the server's answer is then applied to the same node
// objects.
class ListsRealRootTest : public CustomizationTest {
 protected:
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    options.group = u"8";  // an administrator: every commit right
    // With this parameter the name "a\b" is accepted. The section tests, which load no such
    // parameter, expect the same name to be refused.
    options.siteParameters[u"ALLOW_SLASHES_IN_CUSTOMIZATION_LISTS"] = u"y";
    return options;
  }
  void SetUp() override {
    CustomizationTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before the server and link are used.
    if (HasFatalFailure()) return;
    SetClientType(u"Marvalis");  // every section on the caller's thread
    kxtest::LoadRealCustomization(Server(), ServerLink(), {{u"Lists", ListsText({ListRecord(u"Priority", PriorityNodes())})}},
                                  seams_, customization_);
    if (HasFatalFailure()) return;
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data_), S_OK);
  }
  void TearDown() override {
    // The root and the project data are let go before the base takes down its own part, so this
    // fixture holds neither of them during that teardown.
    customization_.Release();
    data_ = ProjectDataRef();
    CustomizationTest::TearDown();
  }

  // Goes from the project data to the root, then to its dispatch object, then to the customization
  // interface. Each step runs only if the one before gave an object, so a failure ends in a null
  // result that the caller has to check.
  CComPtr<ICustomization3> CustomizationFor(const CRemApiLinkXPtr& link) {
    CComPtr<IProjectCustomization> root;
    EXPECT_EQ(data_->GetCustomization(link, &root), S_OK);
    CComPtr<IDispatch> dispatch;
    if (root) { EXPECT_EQ(root->GetDispatch(&dispatch), S_OK); }
    CComPtr<ICustomization3> customization;
    if (dispatch) dispatch.QueryInterface(&customization);
    return customization;
  }
  CComPtr<ICustomizationLists> Lists() {
    CComPtr<ICustomizationLists> lists;
    EXPECT_EQ(customization_->get_Lists(&lists), S_OK);
    return lists;
  }
  CComPtr<ICustomizationListNode> PriorityRoot() {
    CComPtr<ICustomizationList> list;
    EXPECT_EQ(Lists()->get_List(_variant_t(u"Priority"), &list), S_OK);
    CComPtr<ICustomizationListNode> root;
    if (list) { EXPECT_EQ(list->get_RootNode(&root), S_OK); }
    return root;
  }

  kxtest::SeamGuards seams_;
  ProjectDataRef data_;
  CComPtr<ICustomization3> customization_;
};

TEST_F(ListsRealRootTest, TheListsStayWhenAnotherCallerHandsItsLink) {
  CRemApiLinkXPtr other(ServerLink());
  CComPtr<ICustomization3> again = CustomizationFor(other);
  ASSERT_NE(again, nullptr);
  CComPtr<ICustomizationList> list;
  // Asked through the first caller's customization_, not through the new pointer, so lists lost or
  // emptied by the second request would show here.
  EXPECT_EQ(Lists()->get_List(_variant_t(u"Priority"), &list), S_OK);
  EXPECT_NE(list, nullptr);
}

TEST_F(ListsRealRootTest, TheListsCommitSendsTheChangesAndTakesTheServersIds) {
  CComPtr<ICustomizationListNode> root = PriorityRoot();
  ASSERT_NE(root, nullptr);
  CComPtr<ICustomizationListNode> medium;
  ASSERT_EQ(root->AddChild(_variant_t(u"Medium"), &medium), S_OK);
  LONG newId = 0;
  ASSERT_EQ(medium->get_ID(&newId), S_OK);
  // A node the server has not seen yet carries a negative id, which stands in until the commit
  // reply replaces it.
  ASSERT_LT(newId, 0);
  VARIANT_BOOL changed = VARIANT_FALSE;
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);

  // The id is read from the node, not assumed to be -1, because this test does not reset the
  // counter. If it is -3, the answer pairs OLD_ID "-3" with ID "501".
  const std::u16string old = std::u16string(CBstr(static_cast<int>(newId)).GetString());
  const std::u16string answer =
      kx::test::WriteWithCFRec({{u"Lists", Record({{u"DIFF", Record({{u"ID", u"501"}, {u"OLD_ID", old}})}})}});
  // The answer must be queued before the commit, which makes the server call and reads the reply
  // before it returns.
  Server().Enqueue("SetProjectCustomizationListsData", kxtest::TextAnswer(KxToUtf8(answer)));
  CComPtr<ICustomization7> latest;
  ASSERT_EQ(customization_.QueryInterface(&latest), S_OK);
  ASSERT_EQ(latest->CommitListsWithoutReload(), S_OK);

  const std::vector<kxtest::ServerCall> calls = Server().CallsOf("SetProjectCustomizationListsData");
  ASSERT_EQ(calls.size(), 1u);
  const kxtest::FieldItems sent = kxtest::ReadFieldRecord(calls[0].arguments[0].value);
  // One item means that only the lists travelled, and no other section was added to the record.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "Lists");
  EXPECT_NE(sent[0].second.find("Medium"), std::string::npos);

  LONG id = 0;
  ASSERT_EQ(medium->get_ID(&id), S_OK);
  // The node object held since before the commit takes the new id itself; it is not replaced by
  // another object.
  EXPECT_EQ(id, 501);
  CComPtr<ICustomizationList> list;
  ASSERT_EQ(Lists()->get_List(_variant_t(u"Priority"), &list), S_OK);
  CComPtr<ICustomizationListNode> found;
  // Finding the node by 501 shows that the list's lookup follows the new id too, not just the
  // node's own field.
  ASSERT_EQ(list->Find(_variant_t(static_cast<LONG>(501)), &found), S_OK);
  EXPECT_EQ(found, medium);
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
}

TEST_F(ListsRealRootTest, TheSlashParameterAllowsABackslashButNeverACaret) {
  CComPtr<ICustomizationListNode> root = PriorityRoot();
  ASSERT_NE(root, nullptr);
  CComPtr<ICustomizationListNode> node;
  EXPECT_EQ(root->AddChild(_variant_t(u"a\\b"), &node), S_OK);
  node.Release();
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(root->AddChild(_variant_t(u"a^b"), &node), static_cast<HRESULT>(0x80040519u));
  // The backslash is missing from this text because the parameter allows it; without the parameter
  // the text names \^*.
  EXPECT_EQ(TakeErrorDescription(), u"The characters ^* are not allowed.");
}

TEST_F(ListsRealRootTest, AListIsNotRenamedToTheNameOfAnother) {
  CComPtr<ICustomizationList> severity;
  ASSERT_EQ(Lists()->AddList(CComBSTR(u"Severity"), &severity), S_OK);
  CComPtr<ICustomizationListNode> root;
  ASSERT_EQ(severity->get_RootNode(&root), S_OK);
  SetErrorInfo(0, nullptr);
  // Renaming the root node renames the list, and names are compared without regard to case, so
  // "priority" collides with "Priority".
  EXPECT_EQ(root->put_Name(CComBSTR(u"priority")), static_cast<HRESULT>(0x800403EAu));
  EXPECT_EQ(TakeErrorDescription(), u"The list name already exists.");
  // Its own name in other letters is no duplicate.
  EXPECT_EQ(root->put_Name(CComBSTR(u"SEVERITY")), S_OK);
}

}  // namespace
}  // namespace custtest
