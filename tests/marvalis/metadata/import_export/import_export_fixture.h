// Export and import objects over files under C:\table in the test's platform root, with the
// documents they exchange read back through pugixml.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "kx/files.h"
#include "metadata/import_export/export.h"
#include "metadata/import_export/import.h"
#include "support/com_text.h"

namespace importexporttest {

inline std::u16string PathOf(const char16_t* name) { return std::u16string(u"C:\\table\\") + name; }

// Takes a bare name, creates the folder if needed and returns the platform path that the import
// and export members expect, not the host path. The bytes go out in binary mode so that line ends
// stay as given, and the stream closes before the caller uses the file.
inline std::u16string WriteBytes(const char16_t* name, const std::string& bytes) {
  const std::u16string path = PathOf(name);
  const std::filesystem::path host = KxHostPath(path.c_str());
  std::filesystem::create_directories(host.parent_path());
  std::ofstream out(host, std::ios::binary);
  out << bytes;
  return path;
}

// A file that cannot be opened reads as an empty string, so a test cannot tell it from an empty
// file.
inline std::string ReadBytes(const std::u16string& path) {
  std::ifstream in(KxHostPath(path.c_str()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A document as its column names and rows.
struct Table {
  std::vector<std::string> rootItems;  // the root's child elements, in order
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  std::string resource;
};

// Counts the child elements but reads them by numbered name, so wrong numbering shows up as empty
// text. With Col0 and Col2 the count is 2, Col0 and Col1 are read, and the second item is empty.
inline std::vector<std::string> Items(const pugi::xml_node& set, const char* prefix) {
  std::vector<std::string> items;
  size_t count = 0;
  for (pugi::xml_node child : set.children()) count += child.type() == pugi::node_element;
  for (size_t i = 0; i < count; ++i) items.push_back(set.child((prefix + std::to_string(i)).c_str()).child_value());
  return items;
}

// A parse error is reported as a test failure without stopping, because the function must return a
// table. Absent nodes then simply give empty strings and lists.
inline Table ReadTable(const std::u16string& xml) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_string(KxToUtf8(xml).c_str()));
  const pugi::xml_node root = document.document_element();
  Table table;
  for (pugi::xml_node child : root.children()) table.rootItems.push_back(child.name());
  table.resource = root.child("ResourceID").child_value();
  table.columns = Items(root.child("Headers").child("ColumnNames"), "Col");
  const pugi::xml_node rows = root.child("DataRows");
  // Rows are followed by number from Row0 and end at the first gap, so Row0 and Row2 would give a
  // single row.
  for (size_t n = 0; rows.child(("Row" + std::to_string(n)).c_str()); ++n)
    table.rows.push_back(Items(rows.child(("Row" + std::to_string(n)).c_str()).child("Values"), "Value"));
  return table;
}

// A document with CDATA items, as a caller builds it.
inline std::u16string Document(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows) {
  // Cells are UTF-8 and are inserted without escaping, so none may contain the sequence that
  // closes a CDATA section. Columns and rows are independent: a row may have more cells than there
  // are columns, and import requests pass no rows.
  std::string xml = "<KxXItem><Headers><ColumnNames>";
  for (size_t i = 0; i < columns.size(); ++i)
    xml += "<Col" + std::to_string(i) + "><![CDATA[" + columns[i] + "]]></Col" + std::to_string(i) + ">";
  xml += "</ColumnNames></Headers><DataRows>";
  for (size_t n = 0; n < rows.size(); ++n) {
    xml += "<Row" + std::to_string(n) + "><Values>";
    for (size_t i = 0; i < rows[n].size(); ++i)
      xml += "<Value" + std::to_string(i) + "><![CDATA[" + rows[n][i] + "]]></Value" + std::to_string(i) + ">";
    xml += "</Values></Row" + std::to_string(n) + ">";
  }
  xml += "</DataRows></KxXItem>";
  return KxFromUtf8(xml);
}

class ImportExport : public testing::Test {
 protected:
  // Each test gets new objects, so a file name remembered by the import object in one test cannot
  // reach the next.
  void SetUp() override {
    std::filesystem::create_directories(KxHostPath(u"C:\\table"));
    ASSERT_EQ(CExport::CreateInstance(&export_), S_OK);
    ASSERT_EQ(CImport::CreateInstance(&import_), S_OK);
  }

  HRESULT Export(const std::u16string& xml, const std::u16string& path) {
    return export_->ExportData(kxtest::Bstr(xml), kxtest::Bstr(path));
  }
  // The answer's text; "<null>" when none was handed out.
  std::u16string ColumnNames(const std::u16string& path, HRESULT expected = S_OK) {
    // The dummy start value makes the "<null>" answer meaningful: a failing member has to set the
    // pointer to null itself, or the dummy would be taken for a string.
    BSTR answer = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(import_->GetColumnNames(&answer, kxtest::Bstr(path)), expected);
    return answer ? kxtest::TakeText(answer) : u"<null>";
  }
  // Works on the file named in the last ColumnNames call, because the request itself carries no
  // path.
  std::u16string Import(const std::u16string& request, HRESULT expected = S_OK) {
    BSTR answer = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(import_->ImportData(kxtest::Bstr(request), &answer), expected);
    return answer ? kxtest::TakeText(answer) : u"<null>";
  }

  CComPtr<IExport> export_;
  CComPtr<IImport> import_;
};

}  // namespace importexporttest
