/*
 * Runs uploads and downloads through real worker threads against the test server. An upload sends
 * the request record followed by the file's bytes, with a header that tells the server where the
 * record ends. A download answer holds a record packet and then the file part, and the target is
 * replaced only when both are whole and the record reports no error. The download cases write an
 * old file first, so that a commit that should not happen shows up in its contents.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "exchange_test_support.h"
#include "transfer_file_helpers.h"
#include "transport/file_transfer_thread.h"
#include "transport/packet_signature.h"
#include "support/transport_errors.h"

namespace {

using namespace std::chrono_literals;
using kxtest::Download;
using kxtest::ExchangeTest;
using kxtest::FilesBeside;
using kxtest::Packet;
using kxtest::ReadTestFile;
using kxtest::TestFilePath;
using kxtest::WireAnswer;
using kxtest::WriteTestFile;

class FileTransferTest : public ExchangeTest {
 protected:
  std::unique_ptr<THttpThr> StartTransfer(const TRequestMetadata& metadata, const std::u16string& request,
                                          TTransferDirection direction, const std::u16string& file) {
    TFileTransferThreadFactory factory({direction, file});
    return factory.CreateWorker(&owner_, &component_, kFlagsPost, metadata, request, EntryUrl());
  }
  // The request record of exactly `size` UTF-8 bytes (the argument is padded to reach it).
  static std::u16string RecordOfSize(const TRequestMetadata& metadata, size_t size) {
    // Lengthens the argument by one character at a time until the record has the wanted size. An
    // empty string comes back if no padding fits, so callers check the size before they rely on
    // it.
    for (size_t pad = 0; pad < size; ++pad) {
      const std::u16string request = Request(metadata, std::u16string(pad, u'x'));
      if (kxtest::ToUtf8(request).size() == size) return request;
    }
    return {};
  }
};

TEST_F(FileTransferTest, UploadSendsTheRecordFollowedByTheFile) {
  const std::u16string file = TestFilePath(u"ten.bin");
  // The explicit length keeps the zero byte and what follows it; without it the string would end
  // after "0123456".
  WriteTestFile(file, std::string("0123456\0\x01\xFF", 10));
  const TRequestMetadata metadata = Metadata(u"UploadAttachment");
  const std::u16string request = RecordOfSize(metadata, 300);
  ASSERT_EQ(kxtest::ToUtf8(request).size(), 300u);
  server_.Enqueue("UploadAttachment", {.packets = {Packet::Final("stored")}});
  auto worker = StartTransfer(metadata, request, TTransferDirection::Upload, file);
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(worker->Result(), u"stored");
  EXPECT_FALSE(worker->InvalidAnswer());

  const auto calls = server_.CallsOf("UploadAttachment");
  ASSERT_EQ(calls.size(), 1u);
  // The body is 300 bytes of record and 10 of file. The length header names the record's share
  // alone, which lets the server find the border.
  EXPECT_EQ(calls[0].http.body.size(), 310u);
  EXPECT_EQ(calls[0].http.Header("X-KX-Content-Length"), "300");
  EXPECT_EQ(calls[0].http.Header("Content-Type"), "application/octet-stream");
  // The signature covers the 300 record bytes and leaves out the file.
  EXPECT_EQ(calls[0].http.Header("X-KX-ID"), PacketSignature(calls[0].http.body.substr(0, 300)));
  EXPECT_TRUE(calls[0].upload);
  EXPECT_EQ(calls[0].uploadedFile, std::string("0123456\0\x01\xFF", 10));
  // The upload's worker is gone before the component is used again. What the upload set on the
  // component, such as its length header and content type, must not show in the call below.
  worker.reset();

  // The next ordinary call on the same component is clean.
  server_.Enqueue("Echo", {.packets = {Packet::Final("plain")}});
  auto next = StartCall(Metadata(u"Echo"));
  ASSERT_TRUE(WaitDone(*next));
  EXPECT_EQ(next->Result(), u"plain");
  const auto echo = server_.CallsOf("Echo");
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_FALSE(echo[0].http.Header("X-KX-Content-Length").has_value());
  EXPECT_EQ(echo[0].http.Header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_FALSE(echo[0].upload);
  EXPECT_TRUE(echo[0].signatureValid);
}

// The file has to be opened before the request goes out, hence the request count of zero. The
// failure is kept in the worker and raised again on the thread that calls RaiseKeptFailure.
TEST_F(FileTransferTest, UploadOfAMissingFileFailsBeforeAnythingIsSent) {
  const TRequestMetadata metadata = Metadata(u"UploadAttachment");
  auto worker = StartTransfer(metadata, Request(metadata), TTransferDirection::Upload, TestFilePath(u"none.bin"));
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_TRUE(worker->HasKeptFailure());
  EXPECT_EQ(worker->Result(), u"");
  EXPECT_EQ(server_.Http().RequestCount(), 0u);
  try {
    worker->RaiseKeptFailure();
    FAIL() << "no failure kept";
  } catch (const EOleException& error) {
    EXPECT_EQ(error.ErrorCode(), static_cast<HRESULT>(0x80070002u));
    EXPECT_NE(error.Message().find(u"none.bin"), std::u16string::npos);
  }
}

struct DownloadCase {
  const char* name;
  std::vector<Packet> packets;
  std::optional<Download> download;
  // Offsets into the answer's body where the server cuts its writes; dropAfterBodyBytes below
  // counts from the same start, so both include the record's bytes.
  std::vector<size_t> splitAt;
  std::optional<size_t> dropAfterBodyBytes;
  std::optional<std::string> file;  // the file afterwards; nullopt: the old one stays
  bool answered;                    // the result is the record's payload, else empty
};

const Packet kRecord = kxtest::FinalAnswer({kxtest::TypedItem::Str("downloaded")});
// A final packet of exactly 300 bytes (its first 250 come in the first block).
const Packet kRecord300 = [] {
  // Searches for the padding that gives 300 bytes, header included. If none does, an empty packet
  // is returned, which the first assertion of the test is there to catch.
  for (size_t pad = 0; pad < 300; ++pad) {
    Packet packet = kxtest::FinalAnswer({kxtest::TypedItem::Str(std::string(pad, 'r'))});
    if (packet.Bytes().size() == 300) return packet;
  }
  return Packet{};
}();

class DownloadCases : public FileTransferTest, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadCases, WritesTheFilePartOnlyWhenWhole) {
  const DownloadCase& c = GetParam();
  ASSERT_FALSE(c.packets.empty() || c.packets[0].payload.empty()) << "the case's record could not be made";
  const std::u16string file = TestFilePath(u"target.bin");
  // A case without an expected file must leave exactly these bytes.
  WriteTestFile(file, "old file");
  WireAnswer answer{.packets = c.packets, .download = c.download, .splitAt = c.splitAt,
                    .dropAfterBodyBytes = c.dropAfterBodyBytes};
  server_.Enqueue("DownloadAttachment", answer);
  const TRequestMetadata metadata = Metadata(u"DownloadAttachment");
  auto worker = StartTransfer(metadata, Request(metadata), TTransferDirection::Download, file);
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(ReadTestFile(file), c.file.value_or("old file"));
  EXPECT_EQ(FilesBeside(file), std::vector<std::u16string>{u"target.bin"}) << "no temporary file is left";
  // The record's payload becomes the result only in cases that count as answered; a cut transfer
  // gives an empty result even if its record arrived whole.
  EXPECT_EQ(worker->Result(), c.answered ? kxtest::FromUtf8(c.packets[0].payload) : u"");
  // Holds for the cut cases too: a broken transfer is neither posted again nor polled for.
  EXPECT_EQ(server_.CallCount("DownloadAttachment"), 1u) << "a transfer is sent once";
  EXPECT_EQ(server_.CallCount("GetProgressData"), 0u);
}

// Letters that repeat every 26 bytes, so index 27 is 'b' again. A lost or shifted piece would
// usually change the contents and not just the length.
std::string Bytes(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += static_cast<char>('a' + i % 26);
  return out;
}

// RecordCompletedByTheSecondBlock cuts at 250, so the second block starts with the last 50 record
// bytes and goes on with the 40 file bytes. ChunkHeaderSplitTwoAndTwo cuts two bytes into the
// first chunk header. PlainCutShort delivers 1000 of 5000 file bytes. ChunkedWithoutTheZeroChunk
// delivers all its data, yet without the closing chunk it does not count as whole. The last case
// has no file part: the record is a good answer and the old file stays.
INSTANTIATE_TEST_SUITE_P(
    Downloads, DownloadCases,
    ::testing::Values(
        DownloadCase{"Plain", {kRecord}, Download{.bytes = std::string("file\0bytes", 10)}, {}, {},
                     std::string("file\0bytes", 10), true},
        DownloadCase{"ChunksOfThreeAndTwo", {kRecord}, Download{.bytes = "abcde", .chunked = true, .chunkSizes = {3, 2}},
                     {}, {}, "abcde", true},
        DownloadCase{"ChunkHeaderSplitTwoAndTwo", {kRecord},
                     Download{.bytes = "abcde", .chunked = true, .chunkSizes = {3, 2}},
                     {kRecord.Bytes().size() + 2}, {}, "abcde", true},
        DownloadCase{"RecordCompletedByTheSecondBlock", {kRecord300}, Download{.bytes = Bytes(40)}, {250}, {},
                     Bytes(40), true},
        DownloadCase{"PlainCutShort", {kRecord}, Download{.bytes = Bytes(5000)}, {},
                     kRecord.Bytes().size() + 1000, std::nullopt, false},
        DownloadCase{"ChunkedCutShort", {kRecord}, Download{.bytes = Bytes(5000), .chunked = true, .chunkSizes = {1000}},
                     {}, kRecord.Bytes().size() + 2000, std::nullopt, false},
        DownloadCase{"ChunkedWithoutTheZeroChunk", {kRecord},
                     Download{.bytes = "abc", .chunked = true, .chunkSizes = {3}, .terminated = false}, {}, {},
                     std::nullopt, false},
        DownloadCase{"RecordCutShort", {kRecord}, Download{.bytes = "abc"}, {}, 5, std::nullopt, false},
        DownloadCase{"NoRecordLengthIsAnOrdinaryAnswer", {kRecord}, std::nullopt, {}, {}, std::nullopt,
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileTransferTest, ADownloadThatReportsAnErrorKeepsTheOldFile) {
  const std::u16string file = TestFilePath(u"target.bin");
  WriteTestFile(file, "old file");
  // The file part is empty but complete. If completeness alone decided, the old file would be
  // replaced by an empty one, so the error in the record has to prevent the commit.
  server_.Enqueue("DownloadAttachment", {.packets = {kxtest::ErrorAnswer(-2147467259, "no such attachment")},
                                         .download = Download{.bytes = ""}});
  const TRequestMetadata metadata = Metadata(u"DownloadAttachment");
  auto worker = StartTransfer(metadata, Request(metadata), TTransferDirection::Download, file);
  ASSERT_TRUE(WaitDone(*worker));
  EXPECT_EQ(ReadTestFile(file), "old file");
  EXPECT_NE(worker->Result().find(u"no such attachment"), std::u16string::npos) << "the error reaches the caller";
}

}  // namespace
