/*
 * Instantiates the variant list once for the program and supplies two makers of plain lists, the
 * second of which sets a total count before the caller gets the list.
 */
#include "framework/list.h"

template class CList<tagVARIANT>;

namespace Global {

HRESULT MakeFrameworkPlainList(IList** list) { return CBaseListImpl::CreatePlainList(list); }

HRESULT MakeFrameworkCountedPlainList(LONG totalCount, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CList<tagVARIANT>* made = nullptr;
  const HRESULT hr = KxCreate<CList<tagVARIANT>>(&made);  // one reference, handed out below
  if (FAILED(hr)) return hr;
  made->SetTotalCount(totalCount);
  *list = static_cast<IList*>(made);
  return S_OK;
}

}  // namespace Global
