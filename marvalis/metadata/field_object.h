// Making the field objects (coclass KxField, with its FieldProperty) that the system fields hand
// out in their field lists and that the entity-subtype code makes for single fields.
//
// A field object and its property object keep a copy of the server link, the field's name (white
// space removed at both ends), its data type and the related-fields flag. They keep no pointer to
// the system fields: every answer reaches the project's system fields through the link's project
// data at the time of the call. The system fields cache the lists they make, so a pointer back
// would either dangle once the project lets its system fields go, or, counted, keep them alive in
// a cycle with their own cache.
#pragma once

#include "KxAPIOLELib_fwd.h"
#include "kx/windows.h"

class CRemApiLinkXPtr;
class CSystemFields;

namespace Global {

// A new field object with one reference for the caller.
//   fields        the system fields making the list, or null (a field made outside a list); the
//                 object does not keep it (see above)
//   link          the server link of the list; copied
//   field         the field's name
//   dataType      its KxAPI_DATATYPES value
//   relatedFields set when the list combines the fields of related tables (label prefixes, the
//                 required and modify answers of related-table fields)
// Fails, with error information, with E_POINTER for a null `out` or `field`; 1021 "Project is
// not connected." when the link has no user session; 5010 "Invalid project data pointer." when the
// link's project is not connected. Thread-safe; takes only the project map's structure lock, so
// the system fields may call it under their own lock.
[[nodiscard]] HRESULT CreateFieldObject(CSystemFields* fields, const CRemApiLinkXPtr& link, const WCHAR* field,
                                        LONG dataType, bool relatedFields, IKxField** out);

}  // namespace Global
