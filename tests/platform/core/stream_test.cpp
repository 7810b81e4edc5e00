/*
 * Exercises the IStream that CreateStreamOnHGlobal puts over a global memory block: growth,
 * truncation, seeking, cloning, copying, refused arguments and use from several threads. The
 * helpers wrap plain integers in the 64-bit unions the interface takes, and read back a stream's
 * whole content and size. Content checks move the seek pointer of the stream they read, so a test
 * that goes on using that stream starts from its end or seeks first. Who frees the block depends
 * on the flag given at creation, and both settings are checked after the last release.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kx/stream.h"

namespace {

LARGE_INTEGER Offset(LONGLONG value) {
  LARGE_INTEGER offset;
  offset.QuadPart = value;
  return offset;
}
ULARGE_INTEGER Size(ULONGLONG value) {
  ULARGE_INTEGER size;
  size.QuadPart = value;
  return size;
}

// Rewinds, then reads in three-byte pieces so that even short contents need several calls: 11
// bytes arrive as 3, 3, 3, 2 and then 0. The zero count ends the loop, because a read at the end
// still succeeds. The seek pointer is left at the end of the stream.
std::string ReadAll(IStream* stream) {
  EXPECT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  std::string text;
  char chunk[3];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof(chunk), &got)) && got > 0) text.append(chunk, got);
  return text;
}

// STATFLAG_NONAME asks for no name, so there is no string for the caller to free.
ULONGLONG StatSize(IStream* stream) {
  STATSTG stat;
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.type, DWORD(STGTY_STREAM));
  EXPECT_EQ(stat.pwcsName, nullptr);
  return stat.cbSize.QuadPart;
}

TEST(StreamOnMemory, WritesGrowTheBlockAndReadsComeBack) {
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ULONG written = 0;
  EXPECT_EQ(stream->Write("hello world", 11, &written), S_OK);
  EXPECT_EQ(written, 11u);
  EXPECT_EQ(StatSize(stream), 11u);
  EXPECT_EQ(ReadAll(stream), "hello world");
  // Reading at the end gives nothing, successfully.
  char byte = 0;
  // Starts at a nonzero value, so the zero checked below must have been stored by Read.
  ULONG got = 7;
  EXPECT_EQ(stream->Read(&byte, 1, &got), S_OK);
  EXPECT_EQ(got, 0u);
  // Overwrite in the middle, then write past the end: the gap is zeros.
  ULARGE_INTEGER position;
  // Five back from the end of 11 bytes is offset 6, the 'w' of "world".
  EXPECT_EQ(stream->Seek(Offset(-5), STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 6u);
  EXPECT_EQ(stream->Write("W", 1, nullptr), S_OK);
  // The end is 11, so this seeks to 13. The seek alone adds nothing; the one-byte write makes the
  // size 14, with zeros at offsets 11 and 12. The expected string needs an explicit length because
  // of those zeros.
  EXPECT_EQ(stream->Seek(Offset(2), STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(stream->Write("!", 1, nullptr), S_OK);
  EXPECT_EQ(ReadAll(stream), std::string("hello World\0\0!", 14));
  EXPECT_EQ(stream->SetSize(Size(5)), S_OK);
  EXPECT_EQ(ReadAll(stream), "hello");
  // The handle is only borrowed. It is kept past the release to show that the block went with the
  // stream, which was created with TRUE.
  HGLOBAL block = nullptr;
  EXPECT_EQ(GetHGlobalFromStream(stream, &block), S_OK);
  EXPECT_EQ(GlobalSize(block), 5u);
  EXPECT_EQ(stream->Release(), 0u);
  EXPECT_EQ(GlobalSize(block), 0u);  // freed with the stream
}

TEST(StreamOnMemory, KeepsACallersBlockAndItsBytes) {
  // The block has to be movable; a GMEM_FIXED one is refused, as RefusesBadArguments shows.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(block), "data", 4);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
  EXPECT_EQ(ReadAll(stream), "data");
  IStream* clone = nullptr;
  ASSERT_EQ(stream->Clone(&clone), S_OK);
  // ReadAll left this stream's pointer at offset 4, so the write appends. The block grows to 9
  // bytes, and the clone made beforehand sees them.
  EXPECT_EQ(stream->Write("+more", 5, nullptr), S_OK);
  EXPECT_EQ(ReadAll(clone), "data+more");  // one block, two seek pointers
  HGLOBAL under = nullptr;
  EXPECT_EQ(GetHGlobalFromStream(clone, &under), S_OK);
  EXPECT_EQ(under, block);
  stream->Release();
  clone->Release();
  EXPECT_EQ(GlobalSize(block), 9u);  // the caller's, still alive
  // GlobalFree returns null on success.
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(StreamOnMemory, RefusesBadArguments) {
  IStream* stream = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_POINTER);
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 4);
  EXPECT_EQ(CreateStreamOnHGlobal(fixed, TRUE, &stream), E_INVALIDARG);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(GlobalSize(fixed), 4u);  // a refused block is not taken
  GlobalFree(fixed);
  // The freed handle no longer names a block and gets the same refusal as a fixed one.
  EXPECT_EQ(CreateStreamOnHGlobal(fixed, TRUE, &stream), E_INVALIDARG);

  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  EXPECT_EQ(stream->Write("abc", 3, nullptr), S_OK);
  ULARGE_INTEGER position;
  // From offset 1, moving by -2 would land at -1, before the start, which is what the next call
  // must refuse.
  EXPECT_EQ(stream->Seek(Offset(1), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream->Seek(Offset(-2), STREAM_SEEK_CUR, nullptr), STG_E_SEEKERROR);
  EXPECT_EQ(stream->Seek(Offset(0), 7, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->Seek(Offset(0), STREAM_SEEK_CUR, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 1u);  // a refused seek leaves the pointer
  EXPECT_EQ(stream->Read(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(stream->Write(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(stream->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);
  EXPECT_EQ(stream->LockRegion(Size(0), Size(1), 0), STG_E_INVALIDFUNCTION);
  // 0x100000000 is one more than a 32-bit size can hold. The refusal must leave the three bytes as
  // they were.
  EXPECT_EQ(stream->SetSize(Size(0x100000000ull)), STG_E_MEDIUMFULL);
  EXPECT_EQ(StatSize(stream), 3u);
  // A non-null starting value shows that the failing call clears its output.
  HGLOBAL none = reinterpret_cast<HGLOBAL>(1);
  EXPECT_EQ(GetHGlobalFromStream(nullptr, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
  stream->Release();
}

TEST(StreamOnMemory, CopiesToAnotherStream) {
  IStream* source = nullptr;
  IStream* target = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &source), S_OK);
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
  std::string big(10000, 'x');
  // A changing pattern, unlike a run of one letter, lets the final comparison notice pieces copied
  // in the wrong order.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  source->Write(big.data(), static_cast<ULONG>(big.size()), nullptr);
  // CopyTo starts at the source's current position, which the write left at the end; without this
  // rewind there would be nothing to copy.
  source->Seek(Offset(0), STREAM_SEEK_SET, nullptr);
  ULARGE_INTEGER read, written;
  // The requested count is the largest 64-bit value, so the end of the source stops the copy, and
  // both totals must report the 10000 bytes really moved.
  EXPECT_EQ(source->CopyTo(target, Size(~0ull), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, big.size());
  EXPECT_EQ(written.QuadPart, big.size());
  EXPECT_EQ(ReadAll(target), big);
  source->Release();
  target->Release();
}

// Writers on several threads each append whole records; a stream call is never torn.
TEST(StreamOnMemory, CallsFromSeveralThreadsAreWhole) {
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  constexpr int kThreads = 8;
  constexpr int kRecords = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([stream, t] {
      IStream* own = nullptr;
      // Each thread needs its own seek pointer over the shared bytes, or another thread could move
      // it between the seek and the write. The original stream stays alive until all threads are
      // joined.
      stream->Clone(&own);
      const std::string record(16, static_cast<char>('A' + t));
      for (int i = 0; i < kRecords; ++i) {
        own->Seek(Offset(0), STREAM_SEEK_END, nullptr);
        own->Write(record.data(), static_cast<ULONG>(record.size()), nullptr);
      }
      own->Release();
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string all = ReadAll(stream);
  stream->Release();
  // A seek and the write after it are two calls, so records may overwrite one another; but every
  // 16-byte record slot holds one writer's letter throughout.
  ASSERT_EQ(all.size() % 16, 0u);
  // A thread's next record starts at or after the end of its previous one, so even if the others
  // are overwritten, one thread's 200 records guarantee 3200 bytes.
  ASSERT_GE(all.size(), 16u * kRecords);
  for (size_t at = 0; at < all.size(); at += 16)
    EXPECT_EQ(all.substr(at, 16), std::string(16, all[at])) << at;
}

}  // namespace
