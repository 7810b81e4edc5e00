// CMultiValue (coclass MultiValue): the values of a multi-value field as one text and as a list of
// texts. Both forms always hold the same values: the text is the values in ascending order joined
// by ";", and the list holds each of them as a VT_BSTR item in the same order. The list is made
// with the object (a plain list) and stays the same object for the object's life, so a caller
// holding it sees every later change.
#pragma once

#include <string>
#include <vector>

#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/containers/lockable.h"
#include "framework_seams.h"
#include "runtime_values.h"

class CMultiValue : public IDispatchImpl<IMultiValue>,
                    public KxSupportErrorInfoOf<CMultiValue>,
                    public CBase,
                    public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CMultiValue> {
  KX_COCLASS(CMultiValue, MultiValue)

  // Makes the object's list (Global::CreatePlainList); its failure fails the creation.
  HRESULT FinalConstruct();

  // A copy of the text; E_POINTER for a null out-parameter.
  HRESULT get_Text(BSTR* text) override;
  // Splits the text at ";" (an empty piece is no value) and sets the values.
  HRESULT put_Text(BSTR text) override;
  // The object's own list, with a reference for the caller; E_POINTER for a null out-parameter.
  HRESULT get_List(IList** list) override;
  // Reads items 1..Count of the given list as texts and sets the values; a failing Count or Item
  // (or an item that has no text form) is returned and changes nothing. E_INVALIDARG for null.
  HRESULT put_List(IList* list) override;

  // Sorts the values, makes the text and refills the list (emptied from its last item on).
  // Throws _com_error when the list refuses a change.
  void SetValues(std::vector<std::u16string> values);

 private:
  std::u16string text_;
  CComPtr<IList> list_;
};

namespace Global {

// A new multi-value object holding the values of text (as its Text put does), with one reference
// for the caller.
[[nodiscard]] HRESULT CreateMultiValue(const WCHAR* text, IMultiValue** value);

}  // namespace Global
