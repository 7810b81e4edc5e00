// The base of the customization fakes: every member of ICustomization7 and its chain answers
// E_NOTIMPL, so a fake overrides only what its test uses. Derive the fake from it and a fake root
// (fake_object.h), and map ICustomization7, the versions the code under test asks for and IDispatch.
#pragma once

#include "customization_root.h"
#include "customization_root_doubles.h"
#include "customization_sections.h"
#include "kx/dispatch/dispatch_impl.h"

namespace kxtest {

using CustomizationFake = KxNotImplemented<ICustomization7, IDispatchImpl<ICustomization7>>;

}  // namespace kxtest
