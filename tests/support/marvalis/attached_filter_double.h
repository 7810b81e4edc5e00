// A filter object as the objects it is attached to (search options, a grouping manager) see it:
// it answers IKxFilter2, and IKxFilter whose _Text gives `text` (or fails with `textResult`).
#pragma once

#include <string>

#include "framework_seams.h"
#include "framework_seams_doubles.h"
#include "metadata_filters.h"
#include "metadata_filters_doubles.h"
#include "support/fake_object.h"

namespace kxtest {

class AttachedFilterDouble : public FakeRoot,
                             public KxNotImplemented<IKxFilter2, KxNotImplemented<IDispatch, IKxFilter2>> {
 public:
  BEGIN_COM_MAP(AttachedFilterDouble)
    COM_INTERFACE_ENTRY(IKxFilter2)
    COM_INTERFACE_ENTRY2(IKxFilter, IKxFilter2)
    COM_INTERFACE_ENTRY2(IDispatch, IKxFilter2)
  END_COM_MAP()

  HRESULT get__Text(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (FAILED(textResult)) return textResult;
    *out = SysAllocString(text.c_str());
    return S_OK;
  }
  IDispatch* AsDispatch() { return static_cast<IKxFilter2*>(this); }

  std::u16string text;
  HRESULT textResult = S_OK;
};

}  // namespace kxtest
