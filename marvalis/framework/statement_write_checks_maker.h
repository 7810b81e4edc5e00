// The statement write checks of the metadata's commands (metadata/query/statement_write_checks.h)
// over the project's permission checks: the session user's add and modify checks, and a table's
// TB_GRANT_DELETE from the permissions section's table metadata.
#pragma once

#include "metadata/query/statement_write_checks.h"

namespace Global {

// 5010 when the link's project has no data; 5200 "Permissions are not initialized." from
// DeleteGrant while the permissions section has read no table metadata.
[[nodiscard]] HRESULT MakeCustomizationStatementWriteChecks(const CRemApiLinkXPtr& link,
                                                            std::unique_ptr<IStatementWriteChecks>& checks);

}  // namespace Global
