// The bytes of a section cache file: the golden layout the writer gives, and what the reader
// takes and refuses of bytes handed to it directly.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "customization/section_cache_file.h"

namespace {

// The payload of a file's zlib stream; "<bad>" when it does not inflate.
std::string Inflated(const std::string& file) {
  std::string out(1 << 16, '\0');
  uLongf size = static_cast<uLongf>(out.size());
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(file.data()) + 14,
                 static_cast<uLong>(file.size() - 14)) != Z_OK) {
    return "<bad>";
  }
  out.resize(size);
  return out;
}

// A file of a header and a payload compressed at the given level.
std::string FileOf(const std::string& header, const std::string& payload, int level) {
  uLongf size = compressBound(static_cast<uLong>(payload.size()));
  std::string packed(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(payload.data()),
                      static_cast<uLong>(payload.size()), level),
            Z_OK);
  packed.resize(size);
  return header + packed;
}

TEST(SectionCacheFormat, TheWriterGivesTheMarkerTheLengthAndTheCheckedPayload) {
  const struct {
    std::string text;
    std::string header;
    std::string payload;
  } cases[] = {
      {"abc", "[Zn90]0000000b", "d803c047abc"},
      {"\xC3\xA9t\xC3\xA9", "[Zn90]0000000d", "669a5d41\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& c : cases) {
    const std::string file = Global::EncodeSectionCache(c.text);
    EXPECT_EQ(file.substr(0, 14), c.header) << c.text;
    EXPECT_EQ(Inflated(file), c.payload) << c.text;
    std::string read;
    EXPECT_TRUE(Global::DecodeSectionCache(file, read));
    EXPECT_EQ(read, c.text);
  }
}

TEST(SectionCacheFormat, AnyLevelAndAnUpperCaseCheckAreRead) {
  std::string read;
  ASSERT_TRUE(Global::DecodeSectionCache(FileOf("[Zn90]0000000b", "D803C047abc", 9), read));
  EXPECT_EQ(read, "abc");
  // The text itself may be empty: the payload is the check alone.
  const std::string empty = Global::EncodeSectionCache("");
  EXPECT_EQ(empty.substr(6, 8), "00000008");
  EXPECT_TRUE(Global::DecodeSectionCache(empty, read));
  EXPECT_EQ(read, "");
}

TEST(SectionCacheFormat, DamagedBytesAreRefused) {
  const std::string good = FileOf("[Zn90]0000000b", "d803c047abc", Z_DEFAULT_COMPRESSION);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"another marker", "[Zn91]" + good.substr(6)},
      {"an edited text", FileOf("[Zn90]0000000b", "d803c047abd", Z_DEFAULT_COMPRESSION)},
      {"L ffffffff", "[Zn90]ffffffff" + good.substr(14)},
      {"L one more", "[Zn90]0000000c" + good.substr(14)},
      {"L one less", "[Zn90]0000000a" + good.substr(14)},
      {"L not hexadecimal", "[Zn90]0000000g" + good.substr(14)},
      {"L above the maximum", "[Zn90]10000001" + good.substr(14)},
      {"a cut stream", good.substr(0, good.size() - 3)},
      {"bytes after the stream", good + "x"},
      {"a payload of 7 bytes", FileOf("[Zn90]00000007", "d803c04", Z_DEFAULT_COMPRESSION)},
      {"no stream", good.substr(0, 14)},
      {"a short header", good.substr(0, 10)},
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    std::string read = "left";
    EXPECT_FALSE(Global::DecodeSectionCache(c.bytes, read)) << c.what;
    EXPECT_EQ(read, "") << c.what;
  }
}

}  // namespace
