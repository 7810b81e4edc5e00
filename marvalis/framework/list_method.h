// The method boundary of the lists: the plain lists report their errors as the creatable list
// does (its ProgID and IList); a factory list's coclass is not registered, so its errors carry its
// main interface and no ProgID.
#pragma once

#include <type_traits>
#include <utility>

#include "framework_seams.h"
#include "runtime/com/method_boundary.h"

template <class IMain>
const char16_t* ListErrorSource() {
  return std::is_same_v<IMain, IList> ? KxClass_List::kProgId : nullptr;
}

template <class IMain, class Self, class F>
HRESULT ListMethod(const Self* self, const char* name, F&& body) noexcept {
  return kx_method_detail::Run(KxMethodRule::kClass, self, name, ListErrorSource<IMain>(), KxIidOf<IMain>(),
                               std::forward<F>(body));
}
