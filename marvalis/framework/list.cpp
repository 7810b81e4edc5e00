#include "framework/list.h"

template class CList<tagVARIANT>;

namespace Global {

HRESULT MakeFrameworkPlainList(IList** list) { return CBaseListImpl::CreatePlainList(list); }

}  // namespace Global
