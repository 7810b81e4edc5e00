// The project's system-field definitions as the project data holds them. The metadata layer
// implements IProjectSystemFields on its system-fields object and installs the maker that builds
// one bound to a server link; until it does, asking for the system fields fails with a clear error.
#pragma once

#include "kx/windows.h"

class CBstr;
class CRemApiLinkXPtr;
struct IList;

// What the project data needs of the system fields: counting, and its server link. The object is
// used by its callers without the project data's lock.
class IProjectSystemFields {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // True while the link the object keeps has a context with a user session.
  virtual bool ServerLinkHasUserSession() = 0;
  // Keeps a copy of the caller's link in place of its own.
  virtual void SetServerLink(const CRemApiLinkXPtr& link) = 0;
  // The table's field objects as a list bound to the link (the connection's Fields property).
  virtual HRESULT GetFieldsList(const CBstr& table, const CRemApiLinkXPtr& link, IList** list) = 0;

 protected:
  virtual ~IProjectSystemFields() = default;
};

namespace Global {

// Builds new system fields bound to the link, one reference for the caller. May throw a COM error.
typedef HRESULT (*SystemFieldsMaker)(const CRemApiLinkXPtr& link, IProjectSystemFields** fields);

// Installs the maker (null removes it). Returns the one installed before.
SystemFieldsMaker SetSystemFieldsMaker(SystemFieldsMaker maker);

// E_POINTER for a null output; E_NOTIMPL, with the error information "System fields are not
// available.", while no maker is installed; else the maker's answer (its exceptions pass).
[[nodiscard]] HRESULT CreateSystemFields(const CRemApiLinkXPtr& link, IProjectSystemFields** fields);

}  // namespace Global
