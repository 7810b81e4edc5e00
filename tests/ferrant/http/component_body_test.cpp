// The component's streams and the inflation of gzip answers.
#include <gtest/gtest.h>

#include <cstring>

#include "http/adv_win_http.h"
#include "http/http_gzip.h"
#include "support/server/gzip.h"
#include "support/transport_error.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string Repeated(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>("kx-gzip "[i % 8] + (i / 997) % 3);
  return text;
}

TEST(ComponentBody, MemoryStreamKeepsItsMaximum) {
  THttpMemoryStream stream(10);
  stream.Write("0123456", 7);
  EXPECT_THROW(stream.Write("abcd", 4), ETransportError);
  EXPECT_EQ(stream.Size(), 7u);  // a refused write changes nothing
  EXPECT_EQ(stream.Position(), 7u);
  EXPECT_THROW(stream.Append("abcd", 4), ETransportError);
  EXPECT_EQ(stream.Size(), 7u);
  stream.Append("abc", 3);
  EXPECT_EQ(stream.Size(), 10u);
  EXPECT_EQ(stream.Position(), 7u);  // appending leaves the position

  stream.Seek(100);
  EXPECT_EQ(stream.Position(), 10u);
  char buffer[16] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 0u);
  stream.Seek(5);
  EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 5u);
  EXPECT_EQ(std::string(buffer, 5), "56abc");
  stream.Seek(2);
  stream.Write("XY", 2);  // overwrites in place
  EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "01XY456abc");
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0u);
  EXPECT_EQ(stream.Position(), 0u);
}

TEST(ComponentBody, ClearedStreamHoldsOnlyTheNextBodyAndKeepsOnlySmallStorage) {
  const struct {
    size_t first;
    bool storageKept;
  } cases[] = {
      {300, true},
      {THttpMemoryStream::kKeptCapacity, true},
      {THttpMemoryStream::kKeptCapacity + 1, false},
  };
  for (const auto& c : cases) {
    THttpMemoryStream stream;
    stream.Write(std::string(c.first, 'a').data(), c.first);
    stream.Clear();
    EXPECT_EQ(stream.Capacity() != 0, c.storageKept) << c.first;
    EXPECT_EQ(stream.Size(), 0u);
    // A shorter body next: nothing of the first one shows, by reading or by the bytes.
    stream.Write("xyz", 3);
    EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "xyz") << c.first;
    stream.Seek(0);
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 3u) << c.first;
    stream.Clear();
    stream.Append("12", 2);
    EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "12") << c.first;
  }
}

TEST(ComponentBody, GzipInflation) {
  const std::string text = Repeated(200000);
  const std::string one = kxtest::GzipCompress(text);
  const std::string two = kxtest::GzipCompress("first;") + kxtest::GzipCompress("second");
  std::string flipped = one;
  flipped[flipped.size() / 2] ^= 0x40;
  std::string badChecksum = one;
  badChecksum[badChecksum.size() - 6] ^= 0x01;  // inside the CRC-32 of the trailer
  const struct {
    const char* name;
    std::string input;
    size_t maximum;
    bool ok;
    std::string output;
  } cases[] = {
      {"one member", one, 1 << 20, true, text},
      {"two members", two, 1 << 20, true, "first;second"},
      {"exactly the maximum", one, text.size(), true, text},
      {"one byte over the maximum", one, text.size() - 1, false, ""},
      {"truncated", one.substr(0, one.size() - 9), 1 << 20, false, ""},
      {"header only", one.substr(0, 10), 1 << 20, false, ""},
      {"damaged data", flipped, 1 << 20, false, ""},
      {"bad check sum", badChecksum, 1 << 20, false, ""},
      {"trailing bytes", one + "junk", 1 << 20, false, ""},
      {"not gzip", "plain text body", 1 << 20, false, ""},
      {"empty", "", 1 << 20, false, ""},
  };
  for (const auto& each : cases) {
    std::vector<uint8_t> output = {1, 2, 3};
    const std::vector<uint8_t> input = Bytes(each.input);
    EXPECT_EQ(GzipInflate(input.data(), input.size(), output, each.maximum), each.ok) << each.name;
    EXPECT_EQ(std::string(output.begin(), output.end()), each.output) << each.name;
  }
}

TEST(ComponentBody, DecompressResponseOnlyForGzipAnswers) {
  TAdvWinHttp http;
  const std::string packed = kxtest::GzipCompress("inflated body");
  std::vector<uint8_t> buffer = Bytes(packed);
  // Without the header line the buffer is handed back as it is.
  EXPECT_TRUE(http.DecompressResponse(buffer));
  EXPECT_EQ(buffer, Bytes(packed));
}

TEST(ComponentBody, CompressedDataIsForwardedOnce) {
  TAdvWinHttp http;
  int fired = 0;
  http.OnDataAvailable = [&fired](TAdvHttp& sender) {
    ++fired;
    EXPECT_EQ(sender.LastChunkSize(), 5u);
  };
  http.CompressedDataAvailableToResponseStream(reinterpret_cast<const uint8_t*>("hello"), 5);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(http.BytesReceived(), 5u);
  EXPECT_EQ(http.Text(), "hello");
}

}  // namespace
