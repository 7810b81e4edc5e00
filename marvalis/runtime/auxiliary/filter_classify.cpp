/*
 * Relates a filter to the disk and rewrites it relative to a base folder. ClassifyFilter looks up
 * the folder and, for a plain name, the joined path, and then hands the filter to NormaliseFilter.
 * That function resolves climbs and absolute folders through CFilePath and fills an empty pattern
 * with a recursive "*.*".
 */
#include "runtime/auxiliary/filter_classify.h"

#include <string>

#include "runtime/auxiliary/file_path.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/auxiliary/server_exception.h"
#include "runtime/auxiliary/transfer_filter.h"

namespace NAuxiliary {
namespace {

// The part of a path text below base; "\sub" counts as "sub". False when it is not below, or
// is no path at all ("\\.\x").
bool PartBelow(const std::u16string& text, const CFilePath& base, std::u16string* below) {
  CFilePath path;
  try {
    path.Set(text.c_str());
  } catch (const CServerException&) {
    return false;
  }
  path.TreatRootedAsRelative();
  return path.GetPathBelow(base, below);
}

}  // namespace

bool NormaliseFilter(CFileExploreFilter* filter, const IAbsoluteFilePath& base_path, bool names_file) {
  if (filter->GetPattern().empty()) {
    // Set before the flags are passed on below. It marks entries such as a lone "-x *.tmp", which
    // CFileExploreFilterList::AddFilter may merge into earlier filters.
    if (filter->GetFolder() == u".\\") filter->AddFlags(FILTER_WHOLE_BASE);
    filter->SetPattern(u"*.*", filter->GetFlags() | FILTER_RECURSIVE | FILTER_WILDCARD);
  }
  CFilePath base;
  base.Set(base_path.GetString().c_str());
  std::u16string below;
  if (PartBelow(filter->GetFolder(), base, &below)) {
    filter->SetFolder(below);
  } else if (names_file || (filter->GetFlags() & FILTER_WILDCARD)) {
    // A file name or a wildcard cannot name the base folder, so the second attempt is pointless.
    return false;
  } else {
    // The pattern may name the base itself, as "..\Data" does below "C:\Data\".
    if (!PartBelow(JoinFolderAndPattern(filter->GetFolder(), filter->GetPattern()), base, &below)) return false;
    filter->SetFolder(below);
    filter->SetPattern(u"*.*", filter->GetFlags() | FILTER_RECURSIVE | FILTER_WILDCARD);
  }
  if (filter->GetFolder().empty()) filter->SetFolder(u".\\");
  return true;
}

bool ClassifyFilter(CFileExploreFilter* filter, const IAbsoluteFilePath& base, int* filter_class) {
  const int folder_type = GetEntryType(base, filter->GetFolder().c_str());
  if (folder_type == ENTRY_MISSING) {
    *filter_class = FILTER_FOLDER_MISSING;
  } else if (folder_type != ENTRY_FOLDER) {
    *filter_class = FILTER_NOT_A_FOLDER;
  } else if ((filter->GetFlags() & FILTER_WILDCARD) || filter->GetPattern().empty()) {
    *filter_class = FILTER_PATTERN;
  } else {
    const std::u16string joined = JoinFolderAndPattern(filter->GetFolder(), filter->GetPattern());
    const int named = GetEntryType(base, joined.c_str());
    if (named == ENTRY_MISSING) {
      *filter_class = FILTER_NAME_MISSING;
    } else if (named == ENTRY_FOLDER) {
      *filter_class = FILTER_PATTERN;
      filter->SetFolder(joined);
      // The empty pattern makes NormaliseFilter take the whole folder recursively.
      filter->SetPattern(u"", filter->GetFlags());
    } else {
      *filter_class = FILTER_NAMES_FILE;
    }
  }
  // Runs for missing folders too, so an entry outside the base fails whether or not it exists.
  return NormaliseFilter(filter, base, *filter_class == FILTER_NAMES_FILE);
}

}  // namespace NAuxiliary
