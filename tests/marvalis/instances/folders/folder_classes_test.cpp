// The COM faces of the folder and tree-manager classes: what QueryInterface answers with which part,
// the log record each member writes (three of the manager's members share "get_NodeById"; the
// folder's members that only pass a call on write none of their own), and the folder's body found
// behind its own interface only.
#include <functional>

#include "folder_tree_fixture.h"
#include "instances_folders_doubles.h"
#include "kx/com/connection_point.h"
#include "support/fake_object.h"
#include "support/marvalis/log_capture.h"

namespace foldertest {
namespace {

// The part an interface is answered by: a label per distinct pointer, "-" for a refusal.
std::vector<std::string> Parts(IUnknown* object, const std::vector<std::pair<std::string, IID>>& asked) {
  std::vector<std::pair<void*, std::string>> seen;
  std::vector<std::string> parts;
  for (const auto& [name, iid] : asked) {
    void* part = nullptr;
    if (object->QueryInterface(iid, &part) != S_OK || !part) {
      parts.push_back("-");
      continue;
    }
    static_cast<IUnknown*>(part)->Release();
    std::string label = name;
    for (const auto& [pointer, first] : seen)
      if (pointer == part) label = first;
    if (label == name) seen.emplace_back(part, name);
    parts.push_back(label);
  }
  return parts;
}

// The records of COM members since the last take, in the order they closed (an inner call's first);
// the project's own helper records ("Class::Step ...") left out.
std::vector<std::u16string> MemberRecords(kxtest::LogCapture& log) {
  std::vector<std::u16string> members;
  for (const std::u16string& method : log.Methods())
    if (method.find(u"::") == std::u16string::npos) members.push_back(method);
  return members;
}

class FolderClassesTest : public FolderTreeTest {};

// A folder interface of another module: no body of this module's trees is behind it.
class ForeignFolder : public kxtest::FakeRoot, public KxNotImplemented<_IBaseEntityFolder> {
 public:
  BEGIN_COM_MAP(ForeignFolder)
  COM_INTERFACE_ENTRY(_IBaseEntityFolder)
  END_COM_MAP()
};

HRESULT MakeForeignFolder(_IBaseEntityFolder** folder) {
  *folder = kxtest::Hand<_IBaseEntityFolder>(kxtest::MakeFake<ForeignFolder>());
  return S_OK;
}

TEST_F(FolderClassesTest, TheBodyIsFoundBehindTheFoldersOwnInterfaceOnly) {
  CComPtr<IBaseEntityFolder2> b = Node(5);
  CComPtr<_IBaseEntityFolder> internal;
  ASSERT_EQ(b.QueryInterface(&internal), S_OK);
  CHierarchyFolder* body = CHierarchyFolder::Of(internal);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Internal(), internal.p);
  EXPECT_EQ(Identity(body->Face()), Identity(b));
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(b.QueryInterface(&dispatch), S_OK);
  EXPECT_EQ(body->Dispatch(), dispatch.p);

  CComPtr<_IBaseEntityFolder> foreign;
  ASSERT_EQ(MakeForeignFolder(&foreign), S_OK);
  EXPECT_EQ(CHierarchyFolder::Of(foreign), nullptr);
  EXPECT_EQ(CHierarchyFolder::Of(nullptr), nullptr);
  // A row whose maker makes no folder of these trees binds nothing.
  CFolderTreeRow row = kApplicationEntityTree;
  row.makeFolder = &MakeForeignFolder;
  CComPtr<_IBaseEntityFolder> made;
  EXPECT_EQ(FolderTree::MakeNode(row, ServerLink(), 30, 0, 0, CBstr(u"X"), made), E_UNEXPECTED);
  EXPECT_EQ(made, nullptr);
}

TEST_F(FolderClassesTest, FoldersAnswerTheirInterfacesByTheirParts) {
  const std::vector<std::pair<std::string, IID>> asked = {
      {"IUnknown", KxIidOf<IUnknown>()},
      {"IDispatch", KxIidOf<IDispatch>()},
      {"ISysTreeNode", KxIidOf<ISysTreeNode>()},
      {"IBaseEntityFolder", KxIidOf<IBaseEntityFolder>()},
      {"IBaseEntityFolder2", KxIidOf<IBaseEntityFolder2>()},
      {"IObjectLockingSupport", KxIidOf<IObjectLockingSupport>()},
      {"IObjectLockingSupport2", KxIidOf<IObjectLockingSupport2>()},
      {"ISupportErrorInfo", KxIidOf<ISupportErrorInfo>()},
      {"_IBaseEntityFolder", KxIidOf<_IBaseEntityFolder>()},
      {"IConnectionPointContainer", KxIidOf<IConnectionPointContainer>()},
      {"IBaseHierarchyTreeManager", KxIidOf<IBaseHierarchyTreeManager>()},
      {"IList", KxIidOf<IList>()}};
  // The three folder interfaces are one part, the object's identity; its IDispatch is its multi-dual
  // part.
  const std::vector<std::string> expected = {"IUnknown",
                                             "IDispatch",
                                             "IUnknown",
                                             "IUnknown",
                                             "IUnknown",
                                             "IObjectLockingSupport",
                                             "IObjectLockingSupport2",
                                             "ISupportErrorInfo",
                                             "_IBaseEntityFolder",
                                             "-",
                                             "-",
                                             "-"};
  for (LONG typeCode : {42, 45}) {
    SCOPED_TRACE(typeCode);
    for (LONG id : {0, -2, 3}) {
      SCOPED_TRACE(id);
      CComPtr<IBaseEntityFolder2> folder = Node(id, typeCode);
      ASSERT_TRUE(folder);
      EXPECT_EQ(Parts(folder, asked), expected);
    }
  }
}

TEST_F(FolderClassesTest, ManagersAnswerTheirInterfacesByTheirParts) {
  const std::vector<std::pair<std::string, IID>> asked = {
      {"IUnknown", KxIidOf<IUnknown>()},
      {"IBaseHierarchyTreeManager", KxIidOf<IBaseHierarchyTreeManager>()},
      {"IDispatch", KxIidOf<IDispatch>()},
      {"ISupportErrorInfo", KxIidOf<ISupportErrorInfo>()},
      {"IBaseEntityFolder", KxIidOf<IBaseEntityFolder>()},
      {"IConnectionPointContainer", KxIidOf<IConnectionPointContainer>()}};
  // One dual: the identity, the manager's interface and IDispatch are its part.
  const std::vector<std::string> expected = {"IUnknown", "IUnknown", "IUnknown", "ISupportErrorInfo", "-", "-"};
  for (LONG typeCode : {42, 45}) {
    SCOPED_TRACE(typeCode);
    CComPtr<IBaseHierarchyTreeManager> manager = Manager(typeCode);
    ASSERT_TRUE(manager);
    EXPECT_EQ(Parts(manager, asked), expected);
    CComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(manager.QueryInterface(&errors), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(KxIidOf<IBaseHierarchyTreeManager>()), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(KxIidOf<IDispatch>()), S_FALSE);
  }
}

// Root, Unattached and NodeById write "get_NodeById", NodeByPath its own name; the folders handed
// out write their own records under it.
TEST_F(FolderClassesTest, ManagerMembersWriteTheirLogNames) {
  CComPtr<IBaseHierarchyTreeManager> manager = Manager();
  // The client nodes exist and are listed before the records are taken.
  CComPtr<IDispatch> warm;
  ASSERT_EQ(manager->get_Root(&warm), S_OK);
  warm.Release();
  ASSERT_EQ(manager->get_Unattached(&warm), S_OK);
  warm.Release();
  const std::pair<const char*, std::function<HRESULT(IDispatch**)>> cases[] = {
      {"get_Root", [&](IDispatch** node) { return manager->get_Root(node); }},
      {"get_Unattached", [&](IDispatch** node) { return manager->get_Unattached(node); }},
      {"get_NodeById", [&](IDispatch** node) { return manager->get_NodeById(0, node); }},
      {"get_NodeByPath", [&](IDispatch** node) { return manager->get_NodeByPath(CComBSTR(u"Root"), node); }},
      {"get_NodeById of a folder not loaded", [&](IDispatch** node) { return manager->get_NodeById(7, node); }}};
  const std::vector<std::u16string> expected[] = {
      {u"get_NodeById"}, {u"get_NodeById"}, {u"get_NodeById"}, {u"get_Name", u"get_NodeByPath"},
      {u"Add", u"get_Item", u"get_Name", u"_SetNodeData_", u"get_SubNodes", u"get_NodeById"}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    kxtest::LogCapture log;
    CComPtr<IDispatch> node;
    ASSERT_EQ(cases[i].second(&node), S_OK);
    EXPECT_EQ(MemberRecords(log), expected[i]);
  }
}

TEST_F(FolderClassesTest, FolderMembersWriteTheirOwnRecordsOrNone) {
  CComPtr<IBaseEntityFolder2> a = Node(3);
  CComPtr<IBaseEntityFolder2> b = Node(5);
  ASSERT_TRUE(a && b);
  CComPtr<_IBaseEntityFolder> internal;
  ASSERT_EQ(a.QueryInterface(&internal), S_OK);
  const std::pair<const char*, std::function<HRESULT()>> cases[] = {
      {"get_Name", [&] { CComBSTR name; return a->get_Name(&name); }},
      {"get_NodeID", [&] { LONG id = 0; return a->get_NodeID(&id); }},
      {"get_Attribute", [&] { LONG attribute = 0; return a->get_Attribute(&attribute); }},
      {"get_DepthType", [&] { SHORT depth = 0; return a->get_DepthType(&depth); }},
      {"_IsInitialized_", [&] { VARIANT_BOOL initialized = 0; return internal->_IsInitialized_(&initialized); }},
      {"NewList", [&] { CComPtr<IList> list; return a->NewList(&list); }},
      {"get_Father", [&] { CComPtr<ISysTreeNode> father; return b->get_Father(&father); }},
      {"get_Child", [&] { CComPtr<ISysTreeNode> child; return a->get_Child(1, &child); }},
      {"get_Count", [&] { LONG count = 0; return a->get_Count(&count); }},
      {"FindChildNode", [&] { CComPtr<ISysTreeNode> found; return a->FindChildNode(CComBSTR(u"b"), &found); }},
      {"get_Path", [&] { CComBSTR path; return b->get_Path(&path); }},
      {"get_FatherID", [&] { LONG id = 0; return b->get_FatherID(&id); }},
      {"get_Description", [&] { CComBSTR text; return a->get_Description(&text); }},
      {"get_Modified", [&] { VARIANT_BOOL modified = 0; return a->get_Modified(&modified); }},
      {"_SetNodeData_", [&] { return internal->_SetNodeData_(_variant_t(u"5")); }}};
  const std::vector<std::u16string> expected[] = {
      {u"get_Name"},
      {u"get_NodeID"},
      {},
      {},
      {},
      {u"get_SubNodes"},
      {u"get_FatherDisp"},
      {u"get_Item", u"get_Child"},
      {u"get_Count"},
      {u"get_Item", u"get_Name", u"_FindChildNode_", u"FindChildNode"},
      {u"get_Name", u"get_FatherID", u"get_Name", u"get_FatherID", u"get_Path"},
      {u"get_FatherID"},
      {u"get_Description"},
      {u"get_Modified"},
      {u"get_Item", u"get_NodeID", u"_SetNodeData_"}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    kxtest::LogCapture log;
    EXPECT_EQ(cases[i].second(), S_OK);
    EXPECT_EQ(MemberRecords(log), expected[i]);
  }
}

}  // namespace
}  // namespace foldertest
