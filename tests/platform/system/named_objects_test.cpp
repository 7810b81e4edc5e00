// Named kernel objects: shared within the process while any handle keeps them, forgotten with
// their last handle, and never mistaken for one another however many there are.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "kx/lasterror.h"
#include "kx/sync.h"
#include "thread_helpers.h"

namespace {

// Names alike up to their last characters, as the transport's per-call names are.
std::u16string NameOf(int i) {
  std::u16string name = u"_KxTestNamedObject_1234567890_4242_00007FFD1234";
  for (int digit = 0; digit < 4; ++digit) name += char16_t(u'0' + (i >> (4 * (3 - digit)) & 0xF));
  return name;
}

// Many names made, every other one closed (the table grows, and names leave it from the middle
// of their runs), then every name asked again: the open ones are found with the state set
// through their first handle, the closed ones make new unsignalled objects.
TEST(NamedObjects, OpenNamesAreFoundAndClosedOnesAreNew) {
  constexpr int kNames = 1000;
  std::vector<HANDLE> first(kNames);
  for (int i = 0; i < kNames; ++i) {
    first[i] = CreateEventW(nullptr, TRUE, FALSE, NameOf(i).c_str());
    ASSERT_NE(first[i], nullptr);
    ASSERT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << i;
  }
  for (int i = 0; i < kNames; ++i) {
    if (i % 2) {
      ASSERT_TRUE(CloseHandle(first[i]));
      first[i] = nullptr;
    } else {
      ASSERT_TRUE(SetEvent(first[i]));
    }
  }
  std::vector<HANDLE> second(kNames);
  for (int i = 0; i < kNames; ++i) {
    SCOPED_TRACE(i);
    second[i] = CreateEventW(nullptr, TRUE, FALSE, NameOf(i).c_str());
    ASSERT_NE(second[i], nullptr);
    const bool open = i % 2 == 0;
    EXPECT_EQ(GetLastError(), DWORD(open ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(second[i], 0), open ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
  }
  for (HANDLE handle : first)
    if (handle) CloseHandle(handle);
  for (HANDLE handle : second) CloseHandle(handle);
}

struct KindCase {
  const char* kind;
  HANDLE (*make)(LPCWSTR name);
};

const KindCase kKinds[] = {
    {"event", [](LPCWSTR name) { return CreateEventW(nullptr, TRUE, FALSE, name); }},
    {"mutex", [](LPCWSTR name) { return CreateMutexW(nullptr, FALSE, name); }},
    {"semaphore", [](LPCWSTR name) { return CreateSemaphoreW(nullptr, 1, 1, name); }},
};

// A name held by one kind refuses every other kind; once its last handle (a duplicate that
// outlived the original) is closed, any kind may take it.
TEST(NamedObjects, ANameBelongsToOneKindUntilItsLastHandleCloses) {
  const HANDLE self = GetCurrentProcess();
  for (const KindCase& holder : kKinds) {
    for (const KindCase& other : kKinds) {
      SCOPED_TRACE(std::string(holder.kind) + " asked as " + other.kind);
      const std::u16string name = u"kx.test.kind." + std::u16string(holder.kind, holder.kind + 1);
      HANDLE held = holder.make(name.c_str());
      ASSERT_NE(held, nullptr);
      HANDLE copy = nullptr;
      ASSERT_TRUE(DuplicateHandle(self, held, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
      ASSERT_TRUE(CloseHandle(held));
      HANDLE asked = other.make(name.c_str());
      if (holder.make == other.make) {
        EXPECT_NE(asked, nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
        CloseHandle(asked);
      } else {
        EXPECT_EQ(asked, nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
      }
      ASSERT_TRUE(CloseHandle(copy));
      HANDLE fresh = other.make(name.c_str());
      EXPECT_NE(fresh, nullptr);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << "the name outlived its objects";
      CloseHandle(fresh);
    }
  }
}

TEST(NamedObjects, NamesAreCaseSensitiveAndAnEmptyNameIsNoName) {
  HANDLE lower = CreateEventW(nullptr, TRUE, FALSE, u"kx.test.case");
  HANDLE upper = CreateEventW(nullptr, TRUE, FALSE, u"KX.TEST.CASE");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  SetEvent(lower);
  EXPECT_EQ(WaitForSingleObject(upper, 0), WAIT_TIMEOUT);
  HANDLE unnamed[2];
  for (HANDLE& handle : unnamed) {
    handle = CreateEventW(nullptr, TRUE, FALSE, u"");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  }
  SetEvent(unnamed[0]);
  EXPECT_EQ(WaitForSingleObject(unnamed[1], 0), WAIT_TIMEOUT);
  for (HANDLE handle : {lower, upper, unnamed[0], unnamed[1]}) CloseHandle(handle);
}

// Threads making and closing objects of one name at once, so that a name is asked for while
// its last object is being destroyed: each gets a working object, new or shared, and nothing
// waits for ever (a sanitized build also sees that no gone object is reached).
TEST(NamedObjects, ANameAskedWhileItsObjectGoesGivesAWorkingObject) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::atomic<int> failures{0};
  std::vector<HANDLE> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(kx::test::StartThread([&] {
      for (int round = 0; round < kRounds; ++round) {
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"kx.test.churn");
        const DWORD created = GetLastError();
        if (!event || (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS) || !SetEvent(event) ||
            WaitForSingleObject(event, 0) != WAIT_OBJECT_0 || !CloseHandle(event))
          ++failures;
      }
      return DWORD(0);
    }));
  }
  for (HANDLE thread : threads) {
    EXPECT_TRUE(KxJoinThread(thread, kx::test::kJoinMs));
    CloseHandle(thread);
  }
  EXPECT_EQ(failures, 0);
  HANDLE last = CreateEventW(nullptr, TRUE, FALSE, u"kx.test.churn");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << "the name outlived its objects";
  EXPECT_EQ(WaitForSingleObject(last, 0), WAIT_TIMEOUT);
  CloseHandle(last);
}

}  // namespace
