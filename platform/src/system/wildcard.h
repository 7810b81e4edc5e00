// Windows file-name wildcards (see FindFirstFileW in kx/files.h).
#pragma once

#include <string_view>

namespace kx::sys {

bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name);

}  // namespace kx::sys
