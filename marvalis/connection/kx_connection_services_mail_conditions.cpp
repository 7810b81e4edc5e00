// The connection's MailConditions property: a new mail-conditions object on every read.
#include "connection/kx_connection.h"
#include "connection/mail_conditions.h"
#include "connection/user_session.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"
#include "runtime/permissions/hex_mask.h"

namespace {

constexpr UINT kNoCustomizationRightText = 265;

}  // namespace

HRESULT CKxConnection::get_MailConditions(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_MailConditions", [&]() -> HRESULT {
    ObjectLock lock(this);
    // The session is dereferenced below without a null test, so this check has to stay ahead of
    // it.
    CheckState(true);
    if (Global::HexMaskFirstBitSet(link_.UserSession()->Group()))
      throw CGenException(FIELD_E_NO_PERMISSION, CBstrFromResourceId(kNoCustomizationRightText).GetString());
    // Create writes straight into the caller's pointer, which was set to null before any check, so
    // a read that raises earlier leaves null there.
    return CKxMailConditions::Create(link_, pVal);
  });
}
