// What the import and export objects refuse: a missing or unnamed resource, an empty resource name,
// a file that cannot be created, a requested column the header lacks, a line of too many cells and
// a malformed document. No document is handed out after a failure.
#include "import_export_fixture.h"
#include "kx/files.h"
#include "support/error_text.h"

namespace importexporttest {
namespace {

constexpr HRESULT kNoResource = KX_HR(0x80041BBCu);
constexpr HRESULT kInvalidParam = KX_HR(0x800413ECu);
constexpr const char16_t* kNoResourceText = u"The specified resource name doesn't exist.";

TEST_F(ImportExport, AMissingFileFailsBothImportMembers) {
  EXPECT_EQ(ColumnNames(PathOf(u"absent.csv"), kNoResource), u"<null>");
  EXPECT_EQ(kxtest::TakeErrorDescription(), kNoResourceText);
  // The name is remembered, but a file that cannot be read is no file without rows.
  EXPECT_EQ(Import(Document({"A"}, {}), kNoResource), u"<null>");
  EXPECT_EQ(kxtest::TakeErrorDescription(), kNoResourceText);
}

TEST_F(ImportExport, ImportWithoutColumnNamesFails) {
  EXPECT_EQ(Import(Document({"A"}, {}), kNoResource), u"<null>");
  EXPECT_EQ(kxtest::TakeErrorDescription(), kNoResourceText);
}

TEST_F(ImportExport, AFileRemovedAfterColumnNamesFailsTheImport) {
  const std::u16string path = WriteBytes(u"gone.csv", "A\r\n1\r\n");
  ColumnNames(path);
  std::filesystem::remove(KxHostPath(path.c_str()));
  EXPECT_EQ(Import(Document({"A"}, {}), kNoResource), u"<null>");
}

TEST_F(ImportExport, AnEmptyResourceNameFailsAndWritesNothing) {
  const std::u16string xml = Document({"A"}, {{"1"}});
  const kxtest::Bstr empty(u"");
  for (BSTR name : {static_cast<BSTR>(nullptr), static_cast<BSTR>(empty)}) {
    EXPECT_EQ(export_->ExportData(kxtest::Bstr(xml), name), E_INVALIDARG);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"The resource name is empty.");
  }
  EXPECT_EQ(GetFileAttributesW(u"D:\\Temp\\Exp.csv"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ImportExport, AFileThatCannotBeCreatedFailsTheExportWithItsPath) {
  const std::u16string path = u"C:\\no such folder\\out.csv";
  EXPECT_EQ(Export(Document({"A"}, {{"1"}}), path), KX_HR(0x80044005u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Cannot open file C:\\no such folder\\out.csv");
}

TEST_F(ImportExport, AMalformedDocumentFailsBothDirections) {
  const std::u16string path = WriteBytes(u"malformed.csv", "A\r\n1\r\n");
  EXPECT_EQ(Export(u"<KxXItem>", PathOf(u"never.csv")), KX_HR(0x800403ECu));
  EXPECT_EQ(ReadBytes(PathOf(u"never.csv")), "");
  ColumnNames(path);
  EXPECT_EQ(Import(u"<a><b></a>", KX_HR(0x800403ECu)), u"<null>");
}

TEST_F(ImportExport, ARequestedColumnTheHeaderLacksFailsNamingIt) {
  const std::u16string path = WriteBytes(u"columns.csv", "Version 1.0\r\nName,Note\r\nx,y\r\n");
  ColumnNames(path);
  EXPECT_EQ(Import(Document({"Name", "Missing"}, {}), kInvalidParam), u"<null>");
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"\"Missing\""), std::u16string::npos);
}

// The limit holds for the header and the data lines; 1000 cells are still read.
TEST_F(ImportExport, ALineOfMoreThanOneThousandCellsFailsTheImport) {
  auto line = [](size_t cells) {
    std::string text = "c0";
    for (size_t i = 1; i < cells; ++i) text += ",c" + std::to_string(i);
    return text + "\r\n";
  };
  const struct {
    const char16_t* name;
    std::string content;
    HRESULT expected;
  } cases[] = {
      {u"wide_ok.csv", line(1000) + line(1000), S_OK},
      {u"wide_row.csv", line(1000) + line(1001), kInvalidParam},
      {u"wide_header.csv", line(1001) + line(2), kInvalidParam},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.name));
    ColumnNames(WriteBytes(c.name, c.content));
    const std::u16string answer = Import(Document({"C1"}, {}), c.expected);
    if (c.expected != S_OK) {
      EXPECT_EQ(answer, u"<null>");
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"A line of the resource holds more than 1000 cells.");
    } else {
      EXPECT_EQ(ReadTable(answer).rows, (std::vector<std::vector<std::string>>{{"c1"}}));
    }
  }
}

TEST_F(ImportExport, NullOutPointersAreRefused) {
  EXPECT_EQ(import_->GetColumnNames(nullptr, kxtest::Bstr(u"x")), E_POINTER);
  EXPECT_EQ(import_->ImportData(kxtest::Bstr(u"<a/>"), nullptr), E_POINTER);
}

}  // namespace
}  // namespace importexporttest
