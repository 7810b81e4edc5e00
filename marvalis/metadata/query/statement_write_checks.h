// What a recordset asks of the customization before it sends a write: the session user's add and
// modify checks of a table, and a table's TB_GRANT_DELETE. The customization lies above this
// folder; the framework fills the seam over the project's permission checks and the module
// installs it. Until then MakeStatementWriteChecks answers E_NOTIMPL "The statement permission
// checks are not available.".
#pragma once

#include <memory>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

class IStatementWriteChecks {
 public:
  virtual ~IStatementWriteChecks() = default;
  // Any success permits; a failure is the refusal with its error information published.
  virtual HRESULT VerifyAdd(const WCHAR* table) = 0;
  virtual HRESULT VerifyModify(const WCHAR* table) = 0;
  // The table's TB_GRANT_DELETE group mask (empty when it has none).
  virtual HRESULT DeleteGrant(const WCHAR* table, CBstr& grant) = 0;
};

namespace Global {

typedef HRESULT (*StatementWriteChecksMaker)(const CRemApiLinkXPtr& link,
                                             std::unique_ptr<IStatementWriteChecks>& checks);

// Installs the maker (null removes it); returns the one installed before.
StatementWriteChecksMaker SetStatementWriteChecksMaker(StatementWriteChecksMaker maker);

// The checks of the link's project through the installed maker; its answer, or E_NOTIMPL with
// its error information while none is installed.
[[nodiscard]] HRESULT MakeStatementWriteChecks(const CRemApiLinkXPtr& link,
                                               std::unique_ptr<IStatementWriteChecks>& checks);

}  // namespace Global
