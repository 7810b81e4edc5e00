#include "instances/factory_service_makers.h"
#include "instances/root_rows.h"
#include "kx/com/combstr.h"
#include "kx/com/object.h"
#include "runtime/com/method_boundary.h"
#include "runtime/com/x_multi_dual_impl.h"

namespace Global {

HRESULT MakeReqCoverageFactory(IDispatch** factory) {
  return KxCreate<CReqCoverageFactory, XMultiDualImpl>(factory);
}

CBstr AttachmentListText(const WCHAR* filter) {
  const CBstr given(filter ? filter : u"");
  if (!given.IsEmpty() && given.CompareNoCase(u"[Filter]") != 0) return given;
  return CBstr(
      u"[force_refresh][Filter]{\nTableName:CROS_REF,\nColumnName:CR_REF_SUBTYPE,\nLogicalFilter:0,\nNO_CASE:\n}");
}

}  // namespace Global

// The factory part's NewList keeps the log record; this boundary only guards the text.
HRESULT CAttachmentFactory::NewList(BSTR filter, IList** list) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    CComBSTR text(Global::AttachmentListText(filter).GetString());
    return KxImpl().NewList(text, list);
  });
}
