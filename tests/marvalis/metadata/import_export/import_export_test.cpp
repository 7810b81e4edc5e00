// Export and import over real files: the written form, the header document, the requested columns
// in their order, the empty-value marker, files without a version line and short lines.
#include "import_export_fixture.h"

namespace importexporttest {
namespace {

using Rows = std::vector<std::vector<std::string>>;

const std::vector<std::string> kColumns = {"Name", "Note"};
// The first row holds a value of blanks only. The second holds quotes and a value with trailing
// blanks, which is not blank and must be kept as it is.
const Rows kRows = {{"a", "   "}, {"he said \"hi\"", "x  "}};

TEST_F(ImportExport, ExportWritesVersionHeaderAndQuotedRowsWithTheEmptyValueMarker) {
  const std::u16string path = PathOf(u"people.csv");
  // Existing content must be replaced, not appended to or left behind the new text.
  WriteBytes(u"people.csv", "old content");
  ASSERT_EQ(Export(Document(kColumns, kRows), path), S_OK);
  // Quotes inside a cell are doubled, and the three blanks become the marker while "x  " keeps its
  // trailing ones.
  EXPECT_EQ(ReadBytes(path),
            "Version 1.0\r\n"
            "\"Name\",\"Note\"\r\n"
            "\"a\",\"[<EMPTY VALUE>]\"\r\n"
            "\"he said \"\"hi\"\"\",\"x  \"\r\n");
}

// Only blank values become the marker; a header cell never does. Items written as text are read
// as well as CDATA ones.
TEST_F(ImportExport, ExportReadsTextItemsAndMarksBlankValuesOnly) {
  const std::u16string path = PathOf(u"text_items.csv");
  const std::u16string xml =
      u"<KxXItem><Headers><ColumnNames><Col0> </Col0><Col1>B &amp; C</Col1></ColumnNames></Headers>"
      u"<DataRows><Row0><Values><Value0></Value0><Value1><![CDATA[\t\r\n]]></Value1><Value2>z&lt;</Value2>"
      u"</Values></Row0></DataRows></KxXItem>";
  ASSERT_EQ(Export(xml, path), S_OK);
  // The header's single blank stays, while the empty value and the one made of tab and line end
  // both become the marker. The row has three values against two columns, and all three are
  // written.
  EXPECT_EQ(ReadBytes(path),
            "Version 1.0\r\n"
            "\" \",\"B & C\"\r\n"
            "\"[<EMPTY VALUE>]\",\"[<EMPTY VALUE>]\",\"z<\"\r\n");
}

TEST_F(ImportExport, AnEmptyColumnListWritesAnEmptyHeaderLine) {
  const std::u16string path = PathOf(u"no_columns.csv");
  ASSERT_EQ(Export(Document({}, {{"v"}}), path), S_OK);
  // The header line is written even when empty, so the first data row stays on the third line.
  EXPECT_EQ(ReadBytes(path), "Version 1.0\r\n\r\n\"v\"\r\n");
}

TEST_F(ImportExport, GetColumnNamesAnswersTheHeaderAsCDataItems) {
  const std::u16string path = PathOf(u"header.csv");
  ASSERT_EQ(Export(Document({"Name", "Note  <b>"}, kRows), path), S_OK);
  const std::u16string xml = ColumnNames(path);
  const Table table = ReadTable(xml);
  // Only Headers may appear, although the file also holds two data rows.
  EXPECT_EQ(table.rootItems, (std::vector<std::string>{"Headers"}));
  EXPECT_EQ(table.columns, (std::vector<std::string>{"Name", "Note  <b>"}));
  EXPECT_NE(xml.find(u"<![CDATA[Name]]>"), std::u16string::npos);
}

TEST_F(ImportExport, ImportAnswersTheRequestedColumnsInTheRequestsOrder) {
  const std::u16string path = PathOf(u"people.csv");
  ASSERT_EQ(Export(Document(kColumns, kRows), path), S_OK);
  ColumnNames(path);
  // NAME finds the column Name, so matching ignores letter case, and the answer still repeats the
  // caller's spelling.
  const Table table = ReadTable(Import(Document({"Note", "NAME"}, {})));
  EXPECT_EQ(table.rootItems, (std::vector<std::string>{"ResourceID", "Headers", "DataRows"}));
  EXPECT_EQ(table.resource, KxToUtf8(path));
  // The request's own Headers, as the caller wrote them.
  EXPECT_EQ(table.columns, (std::vector<std::string>{"Note", "NAME"}));
  // The first Note was three blanks and comes back empty: the marker does not preserve which
  // blanks it replaced.
  EXPECT_EQ(table.rows, (Rows{{"", "a"}, {"x  ", "he said \"hi\""}}));
}

TEST_F(ImportExport, TheMarkerInAnyCaseReadsAsEmptyAndAShortLineGivesEmptyCells) {
  const std::u16string path =
      WriteBytes(u"marker.csv", "Version 1.0\r\nA,B,C\r\n\"[<empty value>]\",x,y\r\nonly\r\n\"[<EMPTY VALUE>] \",p,q\r\n");
  ColumnNames(path);
  const Table table = ReadTable(Import(Document({"C", "a"}, {})));
  // The marker counts only as the whole cell, so the one followed by a blank is kept as text. The
  // line "only" has a single cell, which belongs to A, and C is filled with an empty one.
  EXPECT_EQ(table.rows, (Rows{{"y", ""}, {"", "only"}, {"q", "[<EMPTY VALUE>] "}}));
}

TEST_F(ImportExport, AFileWithoutAVersionLineIsReadFromItsFirstLine) {
  const std::u16string path = WriteBytes(u"plain.csv", "Id,Title\r\n1,first\r\n2,second\r\n");
  // The first line is not a version line, so it is taken as the header and no data line is lost.
  EXPECT_EQ(ReadTable(ColumnNames(path)).columns, (std::vector<std::string>{"Id", "Title"}));
  EXPECT_EQ(ReadTable(Import(Document({"Title"}, {}))).rows, (Rows{{"first"}, {"second"}}));
}

// Text of other scripts goes through the ANSI code page both ways.
TEST_F(ImportExport, CellsKeepTheirCharactersBothWays) {
  const std::u16string path = PathOf(u"unicode.csv");
  const std::string city = "Z\xC3\xBCrich \xE2\x82\xAC";
  ASSERT_EQ(Export(Document({"Stadt"}, {{city}}), path), S_OK);
  // The file must hold the same bytes for the city that went into the document, with no character
  // replaced.
  EXPECT_EQ(ReadBytes(path), "Version 1.0\r\n\"Stadt\"\r\n\"" + city + "\"\r\n");
  ColumnNames(path);
  EXPECT_EQ(ReadTable(Import(Document({"stadt"}, {}))).rows, (Rows{{city}}));
}

TEST_F(ImportExport, ARoundTripKeepsLineEndsCommasAndMarkup) {
  const std::u16string path = PathOf(u"round.csv");
  // The line end and the comma survive because every cell is quoted, so this one row spans two
  // lines in the file. The entity stands inside CDATA and is therefore literal text that must not
  // be decoded.
  const Rows rows = {{"two\nlines", "a,b", "<x>&amp;"}};
  ASSERT_EQ(Export(Document({"A", "B", "C"}, rows), path), S_OK);
  ColumnNames(path);
  EXPECT_EQ(ReadTable(Import(Document({"A", "B", "C"}, {}))).rows, rows);
}

}  // namespace
}  // namespace importexporttest
