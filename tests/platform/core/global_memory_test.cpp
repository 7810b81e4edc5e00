/*
 * Checks the GlobalAlloc family on fixed blocks, moveable blocks and handles that name no live
 * block. A fixed block's handle is its data address, while a moveable block has a separate handle
 * that must be locked to reach the data. A held lock keeps a moveable block from being grown.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kx/global_memory.h"
#include "kx/lasterror.h"

namespace {

TEST(GlobalMemory, FixedBlocksAreTheirOwnAddress) {
  HGLOBAL block = GlobalAlloc(GPTR, 10);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalLock(block), block);
  EXPECT_EQ(GlobalSize(block), 10u);
  const BYTE* bytes = static_cast<const BYTE*>(block);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // A fixed block shrinks in place and grows only when it may move.
  EXPECT_EQ(GlobalReAlloc(block, 4, 0), block);
  EXPECT_EQ(GlobalSize(block), 4u);
  // The refused growth must leave the 4-byte block valid, because the next lines write to it and
  // resize it again.
  EXPECT_EQ(GlobalReAlloc(block, 64, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  std::memcpy(block, "abcd", 4);
  HGLOBAL moved = GlobalReAlloc(block, 64, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(GlobalSize(moved), 64u);
  EXPECT_EQ(std::memcmp(moved, "abcd", 4), 0);
  // The last byte lies in the grown part, which GMEM_ZEROINIT clears.
  EXPECT_EQ(static_cast<const BYTE*>(moved)[63], 0);
  EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST(GlobalMemory, MoveableBlocksKeepTheirHandleAndCountLocks) {
  HGLOBAL block = GlobalAlloc(GHND, 3);
  ASSERT_NE(block, nullptr);
  BYTE* data = static_cast<BYTE*>(GlobalLock(block));
  ASSERT_NE(data, nullptr);
  EXPECT_NE(static_cast<void*>(data), block);
  std::memcpy(data, "xyz", 3);
  // A locked block does not move under its locker.
  EXPECT_EQ(GlobalReAlloc(block, 4096, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalLock(block), data);
  EXPECT_TRUE(GlobalUnlock(block));
  // FALSE has two meanings, told apart by the last error: NO_ERROR when this call dropped the last
  // lock, ERROR_NOT_LOCKED when none was held. The 5 shows that the first case writes the code
  // too.
  SetLastError(5);
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalReAlloc(block, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), block);
  EXPECT_EQ(GlobalSize(block), 4096u);
  // The data may have moved while the handle stayed the same, so the old pointer must be fetched
  // anew.
  data = static_cast<BYTE*>(GlobalLock(block));
  EXPECT_EQ(std::memcmp(data, "xyz", 3), 0);
  EXPECT_EQ(data[4095], 0);
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, HandlesThatAreNoLiveBlockAreRefused) {
  HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_EQ(GlobalFree(freed), nullptr);
  int local = 0;
  for (HGLOBAL handle : {freed, static_cast<HGLOBAL>(&local)}) {
    SetLastError(0);
    // GlobalFree returns the handle on failure and null on success.
    EXPECT_EQ(GlobalFree(handle), handle);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalLock(handle), nullptr);
    EXPECT_EQ(GlobalSize(handle), 0u);
    EXPECT_EQ(GlobalReAlloc(handle, 16, GMEM_MOVEABLE), nullptr);
    EXPECT_FALSE(GlobalUnlock(handle));
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

}  // namespace
