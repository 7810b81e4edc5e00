// Everything the platform layer declares. Headers still being written are skipped until they exist.
#pragma once

#include "kx/types.h"
#include "kx/hresult.h"

#if __has_include("kx/text.h")
#include "kx/text.h"
#endif
#if __has_include("kx/format.h")
#include "kx/format.h"
#endif
#if __has_include("kx/codepage.h")
#include "kx/codepage.h"
#endif
#if __has_include("kx/lasterror.h")
#include "kx/lasterror.h"
#endif
#if __has_include("kx/debugout.h")
#include "kx/debugout.h"
#endif
#if __has_include("kx/stringtable.h")
#include "kx/stringtable.h"
#endif
#if __has_include("kx/bstr.h")
#include "kx/bstr.h"
#endif
#if __has_include("kx/unknwn.h")
#include "kx/unknwn.h"
#endif
#if __has_include("kx/variant.h")
#include "kx/variant.h"
#endif
#if __has_include("kx/safearray.h")
#include "kx/safearray.h"
#endif
#if __has_include("kx/oaidl.h")
#include "kx/oaidl.h"
#endif
#if __has_include("kx/errorinfo.h")
#include "kx/errorinfo.h"
#endif
#if __has_include("kx/taskmem.h")
#include "kx/taskmem.h"
#endif
#if __has_include("kx/guid.h")
#include "kx/guid.h"
#endif
#if __has_include("kx/comutil.h")
#include "kx/comutil.h"
#endif
#if __has_include("kx/comerror.h")
#include "kx/comerror.h"
#endif
#if __has_include("kx/atlexcept.h")
#include "kx/atlexcept.h"
#endif
#if __has_include("kx/module_self.h")
#include "kx/module_self.h"
#endif
#if __has_include("kx/clock.h")
#include "kx/clock.h"
#endif
#if __has_include("kx/sync.h")
#include "kx/sync.h"
#endif
#if __has_include("kx/registry.h")
#include "kx/registry.h"
#endif
#if __has_include("kx/files.h")
#include "kx/files.h"
#endif
#if __has_include("kx/environment.h")
#include "kx/environment.h"
#endif
#if __has_include("kx/module.h")
#include "kx/module.h"
#endif
#if __has_include("kx/root.h")
#include "kx/root.h"
#endif
#if __has_include("kx/locale.h")
#include "kx/locale.h"
#endif
#if __has_include("kx/oledate.h")
#include "kx/oledate.h"
#endif
#if __has_include("kx/dpapi.h")
#include "kx/dpapi.h"
#endif
