// How the field objects and the system-field service reach the system fields of a link's project:
// through the project data at the time of each call, so that none of them keeps the system fields
// alive (the system fields cache the field objects they make).
#pragma once

#include "kx/com/comptr.h"
#include "kx/windows.h"

class CRemApiLinkXPtr;
class CSystemFields;

namespace Global {

// Whether the link has a connected project: 1021 "Project is not connected." without user
// session; 5010 "Invalid project data pointer." when the session's project is not in the project
// map. Both with error information. Takes only the project map's structure lock.
[[nodiscard]] HRESULT CheckLinkProject(const CRemApiLinkXPtr& link);

// CheckLinkProject, then the project data's system fields (CProjectData::SystemFields, which
// builds them on first use), counted. The project data's failure passes; 5010 when what it holds
// is not a CSystemFields.
[[nodiscard]] HRESULT GetProjectSystemFields(const CRemApiLinkXPtr& link, CComPtr<CSystemFields>& fields);

// Raises a failure that was published as the thread's error information (by the two calls above)
// as a _com_error carrying that information, for code that reports failures as exceptions.
[[noreturn]] void RaisePublishedError(HRESULT hr);

}  // namespace Global
