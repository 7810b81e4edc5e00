/*
 * Checks the streams that carry a file through a transfer: the compound stream that joins a
 * request record and a file into one upload body, the read stream over a file, and the write
 * stream that takes a downloaded body, plain or in chunks. The write tests follow one path: write
 * blocks, compare the bytes taken, then commit and look at the target and its folder. Without a
 * commit the target must stay as it was.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/transport_error.h"
#include "transfer_file_helpers.h"
#include "transport/file_transfer_chunked_stream.h"
#include "transport/file_transfer_compound_stream.h"
#include "transport/file_transfer_read_stream.h"

namespace {

using kxtest::FilesBeside;
using kxtest::ReadTestFile;
using kxtest::TestFilePath;
using kxtest::WriteTestFile;

std::unique_ptr<THttpMemoryStream> Memory(const std::string& bytes) {
  auto stream = std::make_unique<THttpMemoryStream>();
  stream->Write(bytes.data(), bytes.size());
  return stream;
}

// Treats a short read as the end, so Read has to fill a block across part boundaries. When the
// size is a multiple of the block, one more read returns 0: 17 bytes in blocks of 17 take two
// reads. The block must be above zero, or the loop would not end.
std::string ReadAll(THttpStream& stream, size_t block) {
  std::string out;
  std::string buffer(block, '\0');
  for (;;) {
    const size_t n = stream.Read(buffer.data(), block);
    out.append(buffer, 0, n);
    if (n < block) return out;
  }
}

// The record part and a file, as an upload body is made.
class CompoundStreamTest : public ::testing::Test {
 protected:
  // Gives 7 + 0 + 10 = 17 bytes. The null part is ignored, while the empty one counts as a stream
  // and must not be taken for the end of the body.
  void SetUp() override {
    file_ = TestFilePath(u"upload.bin");
    WriteTestFile(file_, "FILEBYTES!");
    stream_.Add(Memory("record:"));
    stream_.Add(nullptr);
    stream_.Add(Memory(""));
    stream_.Add(std::make_unique<TFileTransferReadStream>(file_));
  }
  std::u16string file_;
  TCompoundStream stream_;
};

TEST_F(CompoundStreamTest, ReadsThePartsOneAfterAnother) {
  EXPECT_EQ(stream_.StreamCount(), 3u) << "an empty pointer is not added";
  EXPECT_EQ(stream_.Size(), 17u);
  // A block of 7 ends exactly where the record does, 3 and 16 straddle that border, and 16384 asks
  // for more than there is.
  for (const size_t block : {1u, 3u, 7u, 16u, 17u, 16384u}) {
    stream_.Seek(0);
    EXPECT_EQ(ReadAll(stream_, block), "record:FILEBYTES!") << "block " << block;
    EXPECT_EQ(stream_.Position(), 17u);
  }
}

TEST_F(CompoundStreamTest, SeeksFromEachOrigin) {
  struct Case {
    int64_t offset;
    TSeekOrigin origin;
    uint64_t position;
    const char* next;
  };
  // Offsets outside the body are clamped: 99 gives 17 and -4 gives 0. From the end the offset
  // counts backwards, so 3 gives 14; from the current position it is signed, so -3 at 17 gives 14
  // as well.
  const Case cases[] = {
      {0, TSeekOrigin::Beginning, 0, "rec"},   {-4, TSeekOrigin::Beginning, 0, "rec"},
      {7, TSeekOrigin::Beginning, 7, "FIL"},   {9, TSeekOrigin::Beginning, 9, "LEB"},
      {99, TSeekOrigin::Beginning, 17, ""},    {0, TSeekOrigin::End, 17, ""},
      {3, TSeekOrigin::End, 14, "ES!"},        {-3, TSeekOrigin::Current, 14, "ES!"},
  };
  for (const Case& c : cases) {
    // The relative case needs a known starting point, since the previous case has moved the
    // position.
    if (c.origin == TSeekOrigin::Current) stream_.SeekFrom(17, TSeekOrigin::Beginning);
    EXPECT_EQ(stream_.SeekFrom(c.offset, c.origin), c.position) << c.offset;
    EXPECT_EQ(stream_.Position(), c.position);
    char buffer[3] = {};
    const size_t n = stream_.Read(buffer, 3);
    EXPECT_EQ(std::string(buffer, n), c.next) << c.offset;
  }
}

TEST_F(CompoundStreamTest, IsReadOnly) {
  // This check catches a Write that does not throw; the try block below would pass silently in
  // that case.
  EXPECT_THROW(stream_.Write("x", 1), ETransportError);
  try {
    stream_.Write("x", 1);
  } catch (const ETransportError& error) {
    EXPECT_EQ(error.Message(), u"Can't write to a read-only stream.");
  }
}

TEST(FileTransferReadStream, FailsClearlyForAMissingFile) {
  try {
    TFileTransferReadStream stream(TestFilePath(u"missing.bin"));
    FAIL() << "a missing file was opened";
  } catch (const ETransportError& error) {
    EXPECT_NE(error.Message().find(u"missing.bin"), std::u16string::npos);
  }
}

// Chunked framing: each case writes its blocks and checks the file, the bytes taken and the end.
struct ChunkCase {
  const char* name;
  bool chunked;
  std::vector<std::string> blocks;
  // What Write must return for the block at the same index in blocks, so both lists need the same
  // length.
  std::vector<size_t> consumed;
  std::string file;
  bool finished;
};

// Most significant byte first, as the chunk headers are laid out: 3 becomes 00 00 00 03. The
// braces build the string byte by byte, so its zero bytes are kept.
std::string Be32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

class ChunkedWriteCases : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkedWriteCases, WritesTheFileBytes) {
  const ChunkCase& c = GetParam();
  const std::u16string target = TestFilePath(u"download.bin");
  {
    TChunkedFileWriteStream stream(target);
    stream.SetChunked(c.chunked);
    for (size_t i = 0; i < c.blocks.size(); ++i)
      EXPECT_EQ(stream.Write(c.blocks[i].data(), c.blocks[i].size()), c.consumed[i]) << "block " << i;
    EXPECT_EQ(stream.Finished(), c.finished);
    EXPECT_EQ(stream.FileBytes(), c.file.size());
    EXPECT_FALSE(ReadTestFile(target).has_value()) << "nothing reaches the target before the commit";
    stream.Commit();
  }
  EXPECT_EQ(ReadTestFile(target), c.file);
  EXPECT_EQ(FilesBeside(target), std::vector<std::u16string>{u"download.bin"}) << "no temporary file is left";
}

// The taken counts include the four header bytes. ThreeTwoZeroInOneBlock is 4+3+4+2+4 = 17;
// HeaderSplitTwoAndTwo is 2, then 2+2, then 1+4. After a zero chunk nothing more is taken: 4+1+4 =
// 9 leaves "junk", and the next block gives 0. Plain bodies and chunked ones without a zero chunk
// do not report that they are finished.
INSTANTIATE_TEST_SUITE_P(
    Framing, ChunkedWriteCases,
    ::testing::Values(
        ChunkCase{"Plain", false, {"abc", "", "de"}, {3, 0, 2}, "abcde", false},
        ChunkCase{"ThreeTwoZeroInOneBlock", true, {Be32(3) + "abc" + Be32(2) + "de" + Be32(0)}, {17}, "abcde", true},
        ChunkCase{"HeaderSplitTwoAndTwo", true, {Be32(3).substr(0, 2), Be32(3).substr(2) + "ab", "c" + Be32(0)},
                  {2, 4, 5}, "abc", true},
        ChunkCase{"ChunkAcrossBlocks", true, {Be32(6) + "ab", "cd", "ef" + Be32(1), "g"}, {6, 2, 6, 1}, "abcdefg", false},
        ChunkCase{"BytesAfterTheZeroChunkAreLeft", true, {Be32(1) + "a" + Be32(0) + "junk", "more"}, {9, 0}, "a", true},
        ChunkCase{"EmptyFile", true, {Be32(0)}, {4}, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChunkedFileWriteStream, AStreamNotCommittedLeavesTheOldFile) {
  const std::u16string target = TestFilePath(u"kept.bin");
  WriteTestFile(target, "old contents");
  {
    TChunkedFileWriteStream stream(target);
    stream.SetChunked(true);
    // The header promises 10 bytes and 3 follow, so the stream is destroyed in the middle of a
    // chunk.
    const std::string block = Be32(10) + "new";
    EXPECT_EQ(stream.Write(block.data(), block.size()), block.size());
  }
  EXPECT_EQ(ReadTestFile(target), "old contents");
  EXPECT_EQ(FilesBeside(target), std::vector<std::u16string>{u"kept.bin"});
}

TEST(ChunkedFileWriteStream, CommitReplacesTheOldFile) {
  const std::u16string target = TestFilePath(u"replaced.bin");
  // The old contents are longer than the new ones, so writing over them in place would leave a
  // tail behind.
  WriteTestFile(target, "old contents that are longer");
  TChunkedFileWriteStream stream(target);
  stream.Write("new", 3);
  stream.Commit();
  EXPECT_EQ(ReadTestFile(target), "new");
}

TEST(ChunkedFileWriteStream, FailsClearlyWhenTheFolderIsMissing) {
  // The constructor itself must fail, before a byte is written.
  EXPECT_THROW(TChunkedFileWriteStream(u"C:\\no such folder\\file.bin"), ETransportError);
}

}  // namespace
