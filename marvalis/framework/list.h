// The plain lists: CList<T> for every internal list (T names what its creator stores; all share
// CBaseListImpl) and CVariantList, the list that clients create as coclass List.
#pragma once

#include "framework/base_list_impl.h"
#include "kx/com/coclass.h"

template <class T>
class CList : public CBaseListImpl {
  KX_COCLASS(CList, PlainList)
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return KxSupportsErrorInfo(iid) ? S_OK : S_FALSE; }
};

class CVariantList : public CBaseListImpl, public CComCoClass<CVariantList> {
  KX_COCLASS(CVariantList, List)
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return KxSupportsErrorInfo(iid) ? S_OK : S_FALSE; }
};

extern template class CList<tagVARIANT>;

namespace Global {

// The maker that Global::CreatePlainList uses once the module is attached.
HRESULT MakeFrameworkPlainList(IList** list);
// ... and the one of Global::CreatePlainList with a total count.
HRESULT MakeFrameworkCountedPlainList(LONG totalCount, IList** list);

}  // namespace Global
