// The run purge's check of the right to change the status of test instances.
#include "connection/action_permission.h"
#include "connection/kx_connection.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kNoPurgeRightText = 362;

}  // namespace

void CKxConnection::CheckTestInstanceRight() {
  if (Global::IsActionPermittedForUser(link_, CBstr(u"TESTCYCL"), CBstr(u"TC_STATUS")) == 0)
    throw CGenException(ITEM_E_NO_REMOVE, CBstrFromResourceId(kNoPurgeRightText).GetString());
}
