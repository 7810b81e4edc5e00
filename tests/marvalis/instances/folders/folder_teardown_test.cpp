// The tree managers made as the connection makes them, and what the project's last disconnection
// leaves of the folders and managers.
#include "connection/further_service_makers.h"
#include "folder_tree_fixture.h"

namespace foldertest {
namespace {

// The object's reference count, taken and given back.
ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

class FolderTeardownTest : public FolderTreeTest {};

TEST_F(FolderTeardownTest, TheConnectionsMakerGivesAManagerOfTheProjectsTree) {
  seams_.Install(&Global::SetApplicationEntityTreeManagerMaker, &Global::MakeApplicationEntityTreeManager);
  seams_.Install(&Global::SetChangeEntityTreeManagerMaker, &Global::MakeChangeEntityTreeManager);
  for (LONG typeCode : {42L, 45L}) {
    CComPtr<IDispatch> made;
    CBaseHierarchyTreeManager* folders = project_->GetHierarchyTreeManager(typeCode);
    ASSERT_EQ(typeCode == 42 ? Global::CreateApplicationEntityTreeManager(ServerLink(), folders, &made)
                             : Global::CreateChangeEntityTreeManager(ServerLink(), folders, &made),
              S_OK);
    CComPtr<IBaseHierarchyTreeManager> manager;
    ASSERT_EQ(made.QueryInterface(&manager), S_OK);
    CComPtr<IDispatch> root;
    ASSERT_EQ(manager->get_Root(&root), S_OK);
    CComPtr<IBaseEntityFolder> folder;
    ASSERT_EQ(root.QueryInterface(&folder), S_OK);
    EXPECT_EQ(Name(folder), u"Root");
  }
}

TEST_F(FolderTeardownTest, AReleasedManagerLeavesTheFoldersToTheNext) {
  CComPtr<IBaseEntityFolder2> b = Node(5);
  IUnknown* identity = Identity(b);
  b.Release();
  // Node released the manager it made; so does this one.
  {
    CComPtr<IBaseHierarchyTreeManager> dropped = Manager();
    CComPtr<IDispatch> root;
    ASSERT_EQ(dropped->get_Root(&root), S_OK);
  }
  Server().ClearCalls();
  CComPtr<IBaseEntityFolder2> again = Node(5);
  EXPECT_EQ(Identity(again), identity);
  EXPECT_EQ(Fetches(), 0u);
}

TEST_F(FolderTeardownTest, TheLastDisconnectionReleasesEveryFolderAndTheProjectData) {
  CComPtr<IBaseHierarchyTreeManager> kept = Manager();
  CComPtr<IDispatch> node;
  ASSERT_EQ(kept->get_NodeById(5, &node), S_OK);
  CComPtr<IBaseEntityFolder2> b;
  ASSERT_EQ(node.QueryInterface(&b), S_OK);
  node.Release();
  // Never listed: B keeps no sub-node list, and its release must not release one.
  CComPtr<IDispatch> c;
  ASSERT_EQ(Manager(45)->get_NodeById(7, &c), S_OK);
  c.Release();
  const LONG live = CProjectData::LiveCount();
  project_ = ProjectDataRef();

  serverLink_.Close();
  // The node maps let their folders go: only this test holds B now.
  EXPECT_EQ(References(b), 1u);
  b.Release();
  EXPECT_EQ(CProjectData::LiveCount(), live) << "the kept manager holds the project data and its map";

  // A manager kept past the disconnection answers, with the project's absence.
  CComPtr<IDispatch> root;
  EXPECT_EQ(kept->get_Root(&root), static_cast<HRESULT>(0x800403FD));
  EXPECT_EQ(root, nullptr);
  kept.Release();
  ReleaseManagers();
  EXPECT_EQ(CProjectData::LiveCount(), live - 1);
}

}  // namespace
}  // namespace foldertest
