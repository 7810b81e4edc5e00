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

// Runs two loops of kRounds on two threads and waits, bounded, for both to end.
template <class First, class Second>
bool BothEnd(First first, Second second) {
  constexpr int kRounds = 500;
  std::atomic<int> done{0};
  std::thread one([&] {
    for (int round = 0; round < kRounds; ++round) first(round);
    ++done;
  });
  std::thread two([&] {
    for (int round = 0; round < kRounds; ++round) second(round);
    ++done;
  });
  const bool ended = kx::test::WaitUntil([&] { return done == 2; }, std::chrono::seconds(120));
  one.join();
  two.join();
  return ended;
}

TEST_F(FolderThreadsTest, LockingAFolderWhileListingBelowItAndMovingWhileListingEnd) {
  Server().SetCallHandler("ObjectLock", [](const kxtest::ServerCall&) {
    const kxtest::FieldItems state = {{"LOCKED", "Y"}, {"LK_USER", "alice"}, {"LK_LOCK_TIME_OUT", "0"}};
    return kxtest::TextAnswer(kxtest::WriteFieldRecord(
        {{"APPLICATION_ENTITY_FOLDER_3", kxtest::WriteFieldRecord(state)}, {"APPLICATION_ENTITY_FOLDER_3_DATA", ""}}));
  });
  Server().SetCallHandler("PostSimpleKeyEntity",
                          [](const kxtest::ServerCall&) { return kxtest::TextAnswer(kxtest::WriteFieldRecord({})); });
  CComPtr<IBaseEntityFolder2> a = Node(3);
  CComPtr<IBaseEntityFolder2> b = Node(5);
  CComPtr<IBaseEntityFolder2> root = Node(0);
  std::atomic<int> failures{0};
  // A lock of time-out 0 is never fresh: every LockObject asks the server.
  EXPECT_TRUE(BothEnd(
      [&](int) {
        VARIANT_BOOL changed = 0;
        CComPtr<IObjectLockingSupport> locking;
        if (FAILED(a.QueryInterface(&locking)) || FAILED(locking->LockObject(&changed))) ++failures;
      },
      [&](int) {
        CComPtr<IList> list;
        if (FAILED(b->get_SubNodes(&list))) ++failures;
      }));
  EXPECT_TRUE(BothEnd(
      [&](int round) {
        IBaseEntityFolder2* father = round % 2 == 0 ? root.p : a.p;
        if (FAILED(b->Move(_variant_t(static_cast<IDispatch*>(father), true)))) ++failures;
      },
      [&](int) {
        CComPtr<IList> list;
        LONG count = 0;
        if (FAILED(a->get_SubNodes(&list)) || FAILED(list->get_Count(&count))) ++failures;
      }));
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace foldertest
