// Services of later subsystems that the helper routines call: making an extended-storage object
// (libraries), preparing a client path (entity framework) and making a test factory for the
// coverage query (test plan). Each subsystem installs its function when it is built; until then
// the routine that needs it fails with E_NOTIMPL and a clear error instead of pretending to work.
#pragma once

#include "connection_seams.h"
#include "framework_seams.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// A new extended-storage object bound to the link, with one reference for the caller; saveEnabled
// false makes a storage whose uploads do nothing.
typedef HRESULT (*ExtendedStorageMaker)(_IKxServerLinkServices* link, bool saveEnabled, IExtendedStorage** storage);
// Checks a client path for the characters / : * ? " < > | and prepares its folder.
typedef HRESULT (*ClientPathPreparer)(const CBstr& path);
// A new test factory bound to the link (the coverage query's mode), with one reference.
typedef HRESULT (*CoverageFactoryMaker)(_IKxServerLinkServices* link, _IKxFilteredListSource** factory);

// Each installs its function (null removes it) and returns the one installed before.
ExtendedStorageMaker SetExtendedStorageMaker(ExtendedStorageMaker maker);
ClientPathPreparer SetClientPathPreparer(ClientPathPreparer preparer);
CoverageFactoryMaker SetCoverageFactoryMaker(CoverageFactoryMaker maker);

// The installed function's result; E_NOTIMPL with the error information "Extended storage is
// not available.", "Client path preparation is not available." or "Test factories are not
// available." while none is installed. E_POINTER for a null output.
[[nodiscard]] HRESULT MakeExtendedStorage(_IKxServerLinkServices* link, bool saveEnabled, IExtendedStorage** storage);
[[nodiscard]] HRESULT PrepareClientPath(const CBstr& path);
[[nodiscard]] HRESULT MakeCoverageFactory(_IKxServerLinkServices* link, _IKxFilteredListSource** factory);

}  // namespace Global
