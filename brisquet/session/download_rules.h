// The project repository's download-rules file "Settings\dlrules.ini": fetched after connecting,
// its "TestFSFilter" of section "Drumlin" given the default value when empty and saved back.
#pragma once

#include "kx/oaidl.h"

inline constexpr const char16_t* kDefaultTestFsFilter =
    u"*.*,-r db\\*.*,-r exp\\*.*,-r debug\\*.*,-r chklist\\*.*,-r checklist\\*.*";

// Every failure is ignored: the connect does not depend on the file.
void EnsureDownloadRules(IDispatch* connection) noexcept;
