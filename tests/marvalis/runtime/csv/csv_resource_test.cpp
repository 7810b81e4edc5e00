// CSV resource files: the written form, reading of quoted and unquoted fields over real files,
// text-mode line ends, the version line, the row limit and the failures of opening and writing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kx/files.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/csv/csv_resource.h"
#include "runtime/errors/gen_exception.h"

namespace {

using Row = CCSVResource::Row;

// Gives the path in the Windows form that CCSVResource takes. The helpers that touch the disk
// directly convert it with KxHostPath first.
std::u16string PathOf(const char16_t* name) { return std::u16string(u"C:\\csv\\") + name; }

// Writes in binary mode, so the line ends in a test's bytes reach the disk unchanged. It also
// makes the folder, so tests of Create call it with empty bytes first. The stream closes on
// return, before the reader opens the file.
std::u16string WriteBytes(const char16_t* name, const std::string& bytes) {
  const std::u16string path = PathOf(name);
  const std::filesystem::path host = KxHostPath(path.c_str());
  std::filesystem::create_directories(host.parent_path());
  std::ofstream out(host, std::ios::binary);
  out << bytes;
  return path;
}

// Binary mode again, so \r\n can be told from \n in what the writer produced. A file that cannot
// be opened gives an empty string.
std::string ReadBytes(const std::u16string& path) {
  std::ifstream in(KxHostPath(path.c_str()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every row ReadDataRow gives until it answers false.
std::vector<Row> ReadAllRows(CCSVResource& csv) {
  std::vector<Row> rows;
  // The cap ends the loop even if the reader went on answering true; the row lists here are far
  // shorter than 100. A new Row is made for each pass because ReadDataRow appends to the list it
  // is given.
  for (int guard = 0; guard < 100; ++guard) {
    Row row;
    if (!csv.ReadDataRow(row)) break;
    rows.push_back(row);
  }
  return rows;
}

TEST(CsvResourceTest, WorkedExampleIsWrittenAndReadBack) {
  const std::u16string path = WriteBytes(u"example.csv", "");
  {
    CCSVResource csv;
    csv.Create(path.c_str());
    csv.WriteDataRow({"abc", "he said \"hi\"", "1,5"});
    csv.Close();
  }
  // Create itself puts down the version line. The fields are quoted and inner quotes doubled, so
  // he said "hi" becomes "he said ""hi""" in the file, and the comma in 1,5 does not split the
  // field.
  EXPECT_EQ(ReadBytes(path), "Version 1.0\r\n\"abc\",\"he said \"\"hi\"\"\",\"1,5\"\r\n");

  CCSVResource csv;
  ASSERT_TRUE(csv.Open(path.c_str()));
  EXPECT_EQ(csv.Version(), "Version 1.0");
  EXPECT_EQ(csv.Path(), path);
  Row row;
  ASSERT_TRUE(csv.ReadDataRow(row));
  EXPECT_EQ(row, (Row{"abc", "he said \"hi\"", "1,5"}));
  Row next;
  EXPECT_FALSE(csv.ReadDataRow(next));
  EXPECT_TRUE(next.empty());
}

// One file's bytes with the version text and rows expected from them. The name becomes part of the
// test's name, so it must be unique and made of letters and digits.
struct ReadCase {
  const char* name;
  std::string bytes;
  std::string version;
  std::vector<Row> rows;
};

class CsvReadTest : public testing::TestWithParam<ReadCase> {};

// Open reads the first line to find the version. If that line is not a version line it must still
// come back as the first data row, which the cases without a version check.
TEST_P(CsvReadTest, GivesTheRowsOfTheFile) {
  const ReadCase& c = GetParam();
  const std::u16string path = WriteBytes(u"read.csv", c.bytes);
  CCSVResource csv;
  ASSERT_TRUE(csv.Open(path.c_str()));
  EXPECT_EQ(csv.Version(), c.version);
  EXPECT_EQ(ReadAllRows(csv), c.rows);
}

// What Version gives when the first line does not start with "Version" in exactly that case;
// "version 1.0" is therefore an ordinary row.
const char kNoVersion[] = "No version specified";

// Reading turns \r\n into \n, inside quotes too, and keeps a lone \r. An empty line ends the data,
// so "b" after it is not returned. A quote left open takes in commas and line ends up to the end
// of the file. The NUL case passes its length, 7 bytes, because a string built from the bare
// literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Files, CsvReadTest,
    testing::Values(
        ReadCase{"NoVersionLine", "a,b\r\nc\r\n", kNoVersion, {{"a", "b"}, {"c"}}},
        ReadCase{"EmptyMiddleField", "Version 1.0\r\na,,b\r\n", "Version 1.0", {{"a", "", "b"}}},
        ReadCase{"EmptyLastField", "a,b,\r\n", kNoVersion, {{"a", "b", ""}}},
        ReadCase{"QuotedEmptyField", "\"\",x\r\n", kNoVersion, {{"", "x"}}},
        ReadCase{"QuotedFieldSpansLines", "\"x\r\ny\"\r\nz\r\n", kNoVersion, {{"x\ny"}, {"z"}}},
        ReadCase{"EmptyLineEndsTheData", "a\r\n\r\nb\r\n", kNoVersion, {{"a"}}},
        ReadCase{"LastRowWithoutLineEnd", "Version 1.0\r\na,\"b\"", "Version 1.0", {{"a", "b"}}},
        ReadCase{"BareLineFeeds", "Version 2\nA,B\nC\n", "Version 2", {{"A", "B"}, {"C"}}},
        ReadCase{"VersionIsCaseSensitive", "version 1.0\r\nx\r\n", kNoVersion, {{"version 1.0"}, {"x"}}},
        ReadCase{"LoneCarriageReturnStays", "a\rb\r\n", kNoVersion, {{"a\rb"}}},
        ReadCase{"DoubledQuotes", "\"a\"\"b\",\"\"\"\"\r\n", kNoVersion, {{"a\"b", "\""}}},
        ReadCase{"UnterminatedQuoteRunsToTheEnd", "\"abc,def\r\nghi", kNoVersion, {{"abc,def\nghi"}}},
        ReadCase{"OpeningQuoteAtTheEnd", "x,\"", kNoVersion, {{"x", ""}}},
        ReadCase{"VersionLineWithQuotedLineEnd", "Version \"1\r\n2\"\r\na\r\n", "Version \"1\n2\"", {{"a"}}},
        ReadCase{"EmptyFile", "", kNoVersion, {}},
        ReadCase{"OnlyTheVersionLine", "Version 1.0\r\n", "Version 1.0", {}},
        ReadCase{"NulBytesAreData", std::string("a\0b,c\r\n", 7), kNoVersion, {{std::string("a\0b", 3), "c"}}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(CsvResourceTest, RowsRoundTripThroughTheWriter) {
  // These fields would break a writer that did not quote: commas, quotes and line feeds inside a
  // field must not end it. Three empty fields are written as "","","" and so are not mistaken for
  // the empty line that ends the data.
  const std::vector<Row> rows = {
      {"plain", "with,comma", "with \"quotes\""},
      {"line\nfeed", "", "trailing\""},
      {"\"", ",", "\n"},
      {std::string("nul\0inside", 10), "\r lone return"},
      {"", "", ""},
  };
  const std::u16string path = WriteBytes(u"roundtrip.csv", "");
  CCSVResource writer;
  writer.Create(path.c_str());
  for (const Row& row : rows) writer.WriteDataRow(row);
  writer.Close();

  CCSVResource reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  EXPECT_EQ(ReadAllRows(reader), rows);
}

TEST(CsvResourceTest, ReadDataRowAppendsToTheList) {
  const std::u16string path = WriteBytes(u"append.csv", "a,b\r\n");
  CCSVResource csv;
  ASSERT_TRUE(csv.Open(path.c_str()));
  // The row is not cleared by the call, so a caller that reuses one list gathers the fields of
  // several rows in it.
  Row row{"kept"};
  ASSERT_TRUE(csv.ReadDataRow(row));
  EXPECT_EQ(row, (Row{"kept", "a", "b"}));
}

TEST(CsvResourceTest, ReadingWithoutAnOpenFileGivesFalse) {
  CCSVResource csv;
  Row row;
  EXPECT_FALSE(csv.ReadDataRow(row));
  // A failed Open answers false instead of throwing, unlike Create, and leaves the object as if no
  // file had been opened; reading then gives false and adds nothing to the row.
  EXPECT_FALSE(csv.Open(u"C:\\csv\\missing.csv"));
  EXPECT_FALSE(csv.IsOpen());
  EXPECT_FALSE(csv.ReadDataRow(row));
  EXPECT_TRUE(row.empty());
}

TEST(CsvResourceTest, CreateFailsWithTheFileText) {
  CCSVResource csv;
  try {
    // The folder is not made by WriteBytes, and Create does not make it either, so opening for
    // writing fails. The message must carry the full path.
    csv.Create(u"C:\\no such folder\\out.csv");
    FAIL() << "Create must throw";
  } catch (const CGenException& error) {
    EXPECT_EQ(error.Code(), KxOLE_ERROR_FILESYSTEM);
    EXPECT_EQ(std::u16string(error.Message().GetString()), u"Cannot open file C:\\no such folder\\out.csv");
  }
  EXPECT_FALSE(csv.IsOpen());
}

TEST(CsvResourceTest, CreateReplacesTheContentAndEmptyRowsWriteNothing) {
  const std::u16string path = WriteBytes(u"replace.csv", "old content that must go\r\n");
  CCSVResource csv;
  csv.Create(path.c_str());
  // A row without fields writes not even a line end. Otherwise it would leave an empty line, which
  // a reader takes for the end of the data.
  csv.WriteDataRow({});
  csv.Close();
  EXPECT_EQ(ReadBytes(path), "Version 1.0\r\n");
  // Nothing is written once the file is closed.
  csv.WriteDataRow({"late"});
  EXPECT_EQ(ReadBytes(path), "Version 1.0\r\n");
}

TEST(CsvResourceTest, AnEmptyLineIsALineEndAloneAndNeedsAnOpenFile) {
  const std::u16string path = WriteBytes(u"empty_line.csv", "");
  CCSVResource csv;
  csv.WriteEmptyLine();  // no file yet: nothing happens
  csv.Create(path.c_str());
  csv.WriteEmptyLine();
  csv.WriteDataRow({"a"});
  csv.Close();
  csv.WriteEmptyLine();
  // The empty line stands between the version line and the row, and the calls before Create and
  // after Close have left no trace.
  EXPECT_EQ(ReadBytes(path), "Version 1.0\r\n\r\n\"a\"\r\n");
}

TEST(CsvResourceTest, EncodeToCsvQuotesAndDoublesQuotes) {
  // Quotes are put around the text even when it needs none, and an empty text becomes a pair of
  // quotes. In a"b""c the three inner quotes become six, so with the outer two the 6 characters
  // grow to 11. Line feeds are left as they are.
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"", "\"\""},
      {"abc", "\"abc\""},
      {"\"", "\"\"\"\""},
      {"a\"b\"\"c", "\"a\"\"b\"\"\"\"c\""},
      {"x,y\nz", "\"x,y\nz\""},
  };
  for (const auto& c : cases) EXPECT_EQ(CCSVResource::EncodeToCsv(c.text), c.encoded) << c.text;
}

TEST(CsvResourceTest, RowLimitIsEnforced) {
  const std::u16string path = WriteBytes(u"limit.csv", "Version 1.0\r\n0123456789,abcdef\r\n0123456789,abcdefg\r\n");
  // With a limit of 16, the first row has 10 + 6 = 16 field characters and passes, although its
  // line is 17 long with the comma. The second has 10 + 7 = 17 and throws. The version line, 11
  // characters, stays below the limit.
  CCSVResource csv(16);
  ASSERT_TRUE(csv.Open(path.c_str()));
  Row row;
  ASSERT_TRUE(csv.ReadDataRow(row));
  EXPECT_EQ(row, (Row{"0123456789", "abcdef"}));
  Row tooLong;
  try {
    static_cast<void>(csv.ReadDataRow(tooLong));
    FAIL() << "a row over the limit must throw";
  } catch (const CGenException& error) {
    EXPECT_EQ(error.Code(), KxOLE_GENERROR);
    // The message must name the file, so that the user can tell which one holds the overlong row.
    EXPECT_NE(std::u16string(error.Message().GetString()).find(u"limit.csv"), std::u16string::npos);
  }
}

TEST(CsvResourceTest, OverlongFirstLineIsAnError) {
  // The line has 8 + 40 = 48 characters against a limit of 16. The error comes from Open and not
  // from ReadDataRow, because Open already reads the first line for the version.
  const std::u16string path = WriteBytes(u"first.csv", "Version " + std::string(40, 'x') + "\r\n");
  CCSVResource csv(16);
  EXPECT_THROW(static_cast<void>(csv.Open(path.c_str())), CGenException);
}

TEST(CsvResourceTest, OpenAfterCreateReadsTheNewFile) {
  const std::u16string first = WriteBytes(u"first.csv", "");
  const std::u16string second = WriteBytes(u"second.csv", "Version 9\r\nq\r\n");
  CCSVResource csv;
  csv.Create(first.c_str());
  csv.WriteDataRow({"one"});
  // Opening another file closes (and so flushes) the one being written.
  ASSERT_TRUE(csv.Open(second.c_str()));
  EXPECT_EQ(csv.Version(), "Version 9");
  EXPECT_EQ(ReadAllRows(csv), (std::vector<Row>{{"q"}}));
  // The first file is complete although Close was not called on it, and the version and rows read
  // above belong to the second file alone.
  EXPECT_EQ(ReadBytes(first), "Version 1.0\r\n\"one\"\r\n");
}

}  // namespace
