// The preparation of a client path (a local folder an object works in, such as an extended
// storage's ClientPath) before it is used: the path is checked, then its folder is made.
//
// A client path is a full Windows-form path: its base is a drive ("C:\") or a network share
// ("\\server\share\"), and its relative part is the chain of folder names below the base. The
// relative part may not hold any of / : * ? " < > |, and may not lead out of the base or back into
// another root: a folder name "..", ".", one made only of dots and blanks (which the file system
// reads as one of those), or an empty one (a doubled "\") is refused. A path without a base (a
// relative path, a drive without "\", a host path) is refused too. One trailing "\" is allowed.
//
// Threads: stateless; any thread. Errors: E_INVALIDARG with a text that names the path and the
// rule for a path that is refused (nothing is made then); the Windows-code form of the file
// system's error, with a text that names the path, for a folder that cannot be made.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// Checks the path and makes its folder with every missing folder above it; S_OK when the folder
// exists afterwards. The module installs it as the client-path preparer (SetClientPathPreparer).
[[nodiscard]] HRESULT PrepareClientFolder(const CBstr& path);

}  // namespace Global
