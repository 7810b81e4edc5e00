// What the field value checks ask the project's customization: a subtype's id, a user's
// spelling, a by-code name's code, a requirement type, a table's name by its display label and a
// list item. Each loads the customization through the project data when it is not loaded yet.
// Answers: S_OK found; S_FALSE not found (the outputs unchanged); a failure of the customization
// or of the section otherwise (its error information as the section published it); 5010 without
// a project.
#pragma once

#include "connection/project_data_ref.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

namespace FieldLookups {

// The ID of the entity subtype of the table whose id is the text; the project data's failure
// (5100 for a subtype that does not exist) is returned as it is.
HRESULT SubtypeId(const ProjectDataRef& project, const CBstr& table, const CBstr& subtype, const CRemApiLinkXPtr& link,
                  CBstr& id);
// The user's Name as the users section spells it; S_FALSE only for the section's "user not
// found" answer (1320).
HRESULT UserName(const ProjectDataRef& project, const CBstr& user, const CRemApiLinkXPtr& link, CBstr& name);
// The code of a by-code value (IByCodeCustomization::ValueToCode of the Fields section); the
// section's failure, or E_FAIL when it offers no by-code values.
HRESULT ValueToCode(const ProjectDataRef& project, const CBstr& table, const CBstr& nameColumn, const VARIANT& value,
                    const CRemApiLinkXPtr& link, LONG& code);
// Whether the requirement type of the id is loaded; S_FALSE when the types section has none.
HRESULT RequirementType(const ProjectDataRef& project, LONG typeId, const CRemApiLinkXPtr& link);
// The name of the first table (in label order) whose TB_USER_LABEL is the label, ignoring case.
HRESULT TableOfLabel(const ProjectDataRef& project, const CBstr& label, const CRemApiLinkXPtr& link, CBstr& table);
// The node of the list with that id whose name is the item (ICustomizationList::Find): its
// Name and ID. S_FALSE when the list has no such item or the list cannot be found.
HRESULT ListItem(const ProjectDataRef& project, LONG listId, const CBstr& item, const CRemApiLinkXPtr& link, CBstr& name,
                 LONG& id);

}  // namespace FieldLookups
