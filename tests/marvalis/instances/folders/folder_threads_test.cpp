// The tree's one lock: a folder listing its sub-folders on one thread while another thread looks
// up, climbs and names a folder below it, on the same tree, ends.
#include <atomic>
#include <thread>

#include "folder_tree_fixture.h"
#include "support/thread_waiting.h"

namespace foldertest {
namespace {

class FolderThreadsTest : public FolderTreeTest {};

TEST_F(FolderThreadsTest, ListingAndLookingUpBelowItOnTwoThreadsEnd) {
  constexpr int kRounds = 500;
  CComPtr<IBaseEntityFolder2> a = Node(3);
  CComPtr<IBaseHierarchyTreeManager> manager = Manager();
  std::atomic<int> listed{0};
  std::atomic<int> found{0};
  std::atomic<int> failures{0};
  std::thread lister([&] {
    for (int round = 0; round < kRounds; ++round) {
      // Now and then the list is dropped, so that the next listing asks the server under the locks.
      if (round % 25 == 0 && FAILED(a->Refresh())) ++failures;
      CComPtr<IList> list;
      LONG count = 0;
      if (FAILED(a->get_SubNodes(&list)) || FAILED(a->get_Count(&count))) ++failures;
      ++listed;
    }
  });
  std::thread finder([&] {
    for (int round = 0; round < kRounds; ++round) {
      CComPtr<IDispatch> node;
      CComPtr<IBaseEntityFolder> b;
      CComPtr<IDispatch> father;
      CComBSTR path;
      if (FAILED(manager->get_NodeById(5, &node)) || FAILED(node.QueryInterface(&b)) ||
          FAILED(b->get_FatherDisp(&father)) || FAILED(b->get_Path(&path))) {
        ++failures;
      }
      ++found;
    }
  });
  const bool ended =
      kx::test::WaitUntil([&] { return listed == kRounds && found == kRounds; }, std::chrono::seconds(120));
  EXPECT_TRUE(ended) << "listed " << listed << ", found " << found;
  lister.join();
  finder.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace foldertest
