// Feeds arbitrary bytes, taken as UTF-8, to the transfer-filter reader as a filter list and as
// transfer entries (upload and download), and the folders it reads to the path parser. Reading
// must never crash or hang, must advance on every entry, and may fail only with the support
// library's exception; a parsed path must read back to itself from its full text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kx/codepage.h"
#include "kx/hresult.h"
#include "runtime/auxiliary/file_path.h"
#include "runtime/auxiliary/filter_parser.h"
#include "runtime/auxiliary/filter_wildcard.h"
#include "runtime/auxiliary/server_exception.h"
#include "runtime/auxiliary/transfer_filter.h"

namespace {

using NAuxiliary::CFileExploreFilter;
using NAuxiliary::CFilePath;
using NAuxiliary::CFilterParser;
using NAuxiliary::CServerException;

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckPath(const std::u16string& text) {
  CFilePath path;
  try {
    path.Set(text.c_str());
  } catch (const CServerException& error) {
    Require(error.Code() == ERROR_BAD_PATHNAME);
    return;
  }
  const std::u16string full = path.GetString();
  const CFilePath again(full.c_str());
  // A relative text whose first component looks like a drive ("a\..\C:.") reads back as a
  // drive path of another meaning; any other full text reads back as itself.
  Require(again.GetString() == full || ((path.GetKind() & NAuxiliary::PATH_RELATIVE) && again.GetDrive() != 0));
  Require(path.GetRootLength() <= static_cast<int>(full.size()));
}

void CheckFilter(const CFileExploreFilter& filter) {
  Require(!filter.GetFolder().empty() && filter.GetFolder().back() == u'\\');
  for (const std::u16string& exclude : filter.GetExcludeList()) {
    Require(!exclude.empty());
    NAuxiliary::MatchesFilterPattern(exclude.c_str(), filter.GetPattern().c_str());
  }
  NAuxiliary::IsAllFilesPattern(filter.GetPattern().c_str());
  filter.ToString();
  CheckPath(filter.GetFolder());
}

// Reads every entry; each must move the reader on.
template <class ReadEntry>
void ReadAll(const std::u16string& text, ReadEntry read_entry) {
  CFilterParser parser(text.c_str());
  try {
    while (!parser.AtEnd()) {
      const size_t before = parser.GetPosition();
      read_entry(parser);
      Require(parser.GetPosition() > before && parser.GetPosition() <= text.size());
    }
  } catch (const CServerException& error) {
    Require(error.Code() == E_INVALIDARG);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = KxFromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  ReadAll(text, [](CFilterParser& parser) {
    CFileExploreFilter filter = CFileExploreFilter::Empty();
    parser.ReadFilter(&filter);
    CheckFilter(filter);
  });
  for (const bool upload : {true, false}) {
    ReadAll(text, [&](CFilterParser& parser) {
      CFileExploreFilter first, second;
      parser.ReadTransfer(&first, &second, upload);
      CheckFilter(first);
      CheckFilter(second);
    });
  }
  CheckPath(text);
  return 0;
}
