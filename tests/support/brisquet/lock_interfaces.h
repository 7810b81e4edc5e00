// The object model's locking interfaces, which the flat API reaches by interface id rather than by
// name: an entity's IBaseField answering IsLocked, and IObjectLockingSupport2 naming who holds the
// lock. Attach them to a dispatch fake with LateObject::Extend.
//
//   test.object->Extend(KxIidOf<IBaseField>(), kxtest::MakeLockFlag(true))
//       .Extend(KxIidOf<IObjectLockingSupport2>(), kxtest::MakeLockHolder(u"ann", u"pc1"));
#pragma once

#include <string>

#include "framework_seams.h"
#include "kx/com/comptr.h"

namespace kxtest {

// IBaseField whose IsLocked answers `locked`; its other members are not implemented.
CComPtr<IUnknown> MakeLockFlag(bool locked);
// IObjectLockingSupport2 whose GetLockParams answers the user and the machine.
CComPtr<IUnknown> MakeLockHolder(std::u16string user, std::u16string machine);

}  // namespace kxtest
