// How a filter relates to the folders on disk below its base, and its normal form: a folder
// relative to the base (".\" for the base itself) and a pattern that is never empty.
#pragma once

#include "kx/types.h"

namespace NAuxiliary {

class CFileExploreFilter;
class IAbsoluteFilePath;

// What classification finds.
constexpr int FILTER_FOLDER_MISSING = 0;  // the filter's folder does not exist
constexpr int FILTER_NOT_A_FOLDER = 1;    // its folder names something other than a folder
constexpr int FILTER_PATTERN = 2;         // the pattern holds a wildcard, is empty, or names a folder
constexpr int FILTER_NAMES_FILE = 3;      // the pattern names an existing file
constexpr int FILTER_NAME_MISSING = 4;    // the pattern names nothing that exists

// Brings the filter to its normal form against base. names_file: the pattern is known to name
// a file. False when the filter's folder does not lie below base; the filter may then be partly
// changed.
bool NormaliseFilter(CFileExploreFilter* filter, const IAbsoluteFilePath& base, bool names_file);

// Classifies the filter against base (a pattern naming a folder is moved into the folder), then
// normalises it. False when normalising fails; *filter_class is set either way.
bool ClassifyFilter(CFileExploreFilter* filter, const IAbsoluteFilePath& base, int* filter_class);

}  // namespace NAuxiliary
