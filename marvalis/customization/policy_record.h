// How the policy objects read their record items: flags are true when the value begins with "Y"
// or "y", numbers are decimal (an absent or empty item gives -1), texts are empty when absent.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CFRec;

namespace PolicyRecord {

CBstr Text(const CFRec& record, const WCHAR* name);
VARIANT_BOOL Flag(const CFRec& record, const WCHAR* name);
LONG Number(const CFRec& record, const WCHAR* name);

// 5000 "Unexpected empty parameter.", raised: a reply or an item that should hold a record holds
// none.
[[noreturn]] void RaiseEmptyParameter();

}  // namespace PolicyRecord
