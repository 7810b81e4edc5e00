// CProjectProperties (coclass ProjectProperties): the project's parameters, the project data's
// "DATACONST" record, as a read-only name/value collection. Made by the project data for the
// connection's ProjectProperties property; never created by a client.
#pragma once

#include "connection_seams.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/records/cfrec.h"

class CProjectProperties : public KxSupportErrorInfoOf<CProjectProperties>,
                           public IDispatchImpl<IProjectProperties>,
                           public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CProjectProperties> {
  KX_COCLASS(CProjectProperties, ProjectProperties)

  // The creation step: reads the first record of the text; a text without one leaves no
  // parameters.
  void Init(const CBstr& dataconstText);

  // The number of parameters. E_POINTER for null.
  HRESULT get_Count(LONG* count) override;
  // A text key (also by reference) names the parameter, letter case ignored: its value, or the
  // empty text when there is none. Any other key is a 0-based position: outside 0 .. Count-1
  // gives E_INVALIDARG with "OUT Of RANGE".
  HRESULT get_ParamValue(VARIANT key, BSTR* value) override;
  // The name at a 0-based position, with the same range check.
  HRESULT get_ParamName(LONG index, BSTR* name) override;
  // Whether a parameter of that name exists, letter case ignored.
  HRESULT get_IsParam(BSTR name, VARIANT_BOOL* exists) override;

 private:
  CFRec record_;
  LONG count_ = 0;
};

namespace Global {
// A new project-properties object over the "DATACONST" text, one reference for the caller.
HRESULT CreateProjectProperties(const CBstr& dataconstText, IDispatch** properties);
}  // namespace Global
