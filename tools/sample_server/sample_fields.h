// The sample project's "Fields" customization section (a few defect, test and step fields, one
// of them by-code) and the answer of "GetByCodeValue" for its reference table.
#pragma once

#include <string>

namespace kxsample {

// The section text carried as the item "Fields" of the customization answer.
std::string SampleFieldsSection();

// The answer to a "GetByCodeValue" request text: one record per reference record of the request
// that names the sample's reference table; nothing for the others.
std::string SampleByCodeValues(const std::string& request);

}  // namespace kxsample
