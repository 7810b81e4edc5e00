// The project's customization as the field reads reach it: the root (made and loaded on first
// use, under the project data's lock), the by-code values of its Fields section, and the display
// labels of the tables. (The checks' look-ups are in system_fields_lookups.h.)
#pragma once

#include "connection/project_data_ref.h"
#include "customization_fields.h"
#include "customization_root.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

namespace FieldCustomization {

// The root's customization interface. 5010 "Invalid project data pointer." without a project;
// the project data's failure when the root cannot be made or loaded.
[[nodiscard]] HRESULT Root(const ProjectDataRef& project, const CRemApiLinkXPtr& link,
                           CComPtr<ICustomization>& customization);
// The by-code values of the Fields section: the section getter's failure, E_FAIL when the section
// offers none.
[[nodiscard]] HRESULT ByCodeValues(ICustomization* customization, CComPtr<IByCodeCustomization>& values);
// The display label (TB_USER_LABEL) of the table, empty when the table has none or is unknown;
// the failure of the table metadata (a root without the table query: E_NOINTERFACE).
[[nodiscard]] HRESULT TableUserLabel(ICustomization* customization, const CBstr& table, CBstr& label);

}  // namespace FieldCustomization
