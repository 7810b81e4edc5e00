#include "runtime/errors/module_strings.h"

#include "kx/stringtable.h"

namespace {

const KxStringResource kModuleStrings[] = {
    // The status of a new defect.
    {108, u"New"},
    // Error texts.
    {130, u"Cannot open file %s"},
    {134, u"Project is not connected."},
    {135, u"Field exists only for virtual object."},
    {136, u"Specified parameter does not exist."},
    {137, u"Invalid parameter."},
    {138, u"Invalid condition type."},
    {139, u"Zel server is not initialized."},
    {140, u"Unknown error"},
    {141, u"Empty graph data."},
    {142, u"This field cannot be changed directly by user"},
    {143, u"Zel server is not connected."},
    {144, u"Node not found."},
    {145, u"Object has not been initialized"},
    {146, u"This object is unknown or not supported by the function"},
    {215, u"Unexpected Error : error code has no string attached"},
    {216, u"Failed to create new %s object."},
    {217, u"The parameter value is not in the predefined value set."},
    {219, u"Invalid project data pointer."},
    // An entity's server-side lock held by another user.
    {250, u"The Object is locked by : %s"},
    // Version control.
    {238, u"The specified action does not exist."},
    {430, u"The object is already in read only mode by current user"},
    {431, u"The object is already in read only or in checkout mode by current user"},
    {432, u"The object is not checked out by current user"},
    {433, u"The object is already checked out by other user"},
    {434, u"The object was not in read only mode before performing this action"},
    {435, u"Can't undo object that was not in read only or checkout mode first"},
    {436, u"Can't undo object that is checked out by other user"},
    {437, u"Can't delete old test files. Test may be open in testing tool."},
    // The connection: its reconnect lock, the permission to set it, a vetoed operation.
    {221, u"Reconnection is not allowed"},
    {258, u"You do not have the required permissions to create the Command object. Contact your site "
          u"administrator to make sure that the relevant Command settings are correct."},
    // The customization root: a section it cannot hand out.
    {266, u"%s are not initialized."},
    {289, u"You do not have the required permissions to work with Extended Storage repository. Contact your site "
          u"administrator to make sure that the relevant Extended Storage settings are correct."},
    // System fields.
    {309, u"Invalid field type definition."},
    // Date fields.
    {310, u"Invalid date field value."},
    {311, u"The year must be in the range : 1900 - 2100 ."},
    // The customization field.
    {314, u"Invalid field type."},
    {319, u"Invalid customization field name"},
    {320, u"Duplicate field name"},
    {321, u"MultiValue property of field '%s' can't be changed"},
    {663, u"You cannot assign lists from other projects to local project fields."},
    // The customization fields section (with 319 and 320 above).
    {316, u"Database does not support unlimited number of UDFs"},
    {317, u"Cannot create more than %s memo UDFs per entity."},
    {318, u"There are no customization fields for the specified entity."},
    {639, u"Cannot create more than %s UDFs per entity"},
    // System fields.
    {322, u"Invalid entity type."},
    {323, u"Invalid system tree root node."},
    // The customization root: an action the user may not perform.
    {362, u"You do not have the required permissions to execute this action."},
    // Customization sections: a group argument that names no group.
    {365, u"Failed to find user group."},
    {367, u"Can't modify read-only property."},
    {429, u"This method is disabled by event handler."},
    // Entities that are tree nodes: their children.
    {396, u"Child node index out of range."},
    {404, u"Node has no children."},
    // The simple-key folder trees: nodes by id and by path, listed rows.
    {392, u"Node does not exist."},
    {393, u"Node not found."},
    {394, u"Node not found. < %s > Invalid node path has been specified."},
    {403, u"Tree node does not exist."},
    // ... and their changes.
    {361, u"Field is read-only."},
    {398, u"Move is not allowed because father is a %s  node."},
    {402, u"Failed to delete tree node."},
    // The entity data object: field names and values, subtypes, fetches, typed reads.
    {237, u"The characters %s are not allowed."},
    {245, u"New name may not be a blank string."},
    // Attachments: their fixed stored fields, their storage, transfers of new ones, their names.
    {239, u"File name cannot be changed."},
    {240, u"The Factory failed to create attachment storage object."},
    {241, u"Attachment type cannot be changed."},
    {242, u"Virtual attachment cannot be loaded."},
    {243, u"Virtual attachment cannot be saved."},
    {112, u"Filename <%s> has an attachment file type that cannot be downloaded. Contact your project or site "
          u"administrator"},
    {246, u"A file name cannot contain any of the following characters:\n%s."},
    {635, u"A file or folder with that name already exists in the resource."},
    {251, u"Item does not exist."},
    {255, u"The field < %s > cannot be used with type < %s >."},
    {312, u"Invalid field name < %s >."},
    {449, u"Current entity type does not have LinkFactory"},
    {454, u"Field '%s' is not of MultiValue type"},
    {455, u"Cannot search for strings longer than 255 characters"},
    {622, u"An Illegal put_field command was received (Only actual_value may be modified)."},
    {623, u"Parameter name is too long."},
    {643, u"The field %s cannot be modified without setting a subtype, select a subtype first"},
    {649, u"You cannot change the subtype of this entity once it's no longer virtual."},
    {457, u"The specified subtype does not exist."},
    // Field value checks and conversions.
    {105, u"'%s' is not a valid float value."},
    {106, u"'%s' is out of range for a float value."},
    {224, u"General time conversion failure. Time syntax may be incorrect."},
    {313, u"'%s' is not a valid integer value."},
    {324, u"Field < %s > requires a value from the corresponding list"},
    {325, u"Field < %s  > requires a value from the subject tree"},
    {326, u"%s is not in the users list"},
    {327, u"Required field cannot be empty or contain only spaces."},
    {380, u"The specified type <%s> does not exist."},
    // The requirements.
    {212, u"Reviewed"},
    {213, u"Not Reviewed"},
    {378, u"You cannot change the type of the root requirement."},
    {379, u"You cannot rename the root requirement."},
    {381, u"This requirement type does not support coverage. To change the requirement type for this requirement, "
          u"you must first remove its coverage."},
    {502, u"N/A"},
    {503, u"Not Covered"},
    {657, u"You cannot change the type from %s to %s. Type 'Business Model' is system only."},
    {698, u"Business Model"},
    {443, u"Translation from code to value failed."},
    {445, u"'%s' is out of range for an integer value."},
    // The connection's login: a testing tool too old for this server.
    {516, u"You cannot log in to this version of Tarnwell from the current version of your testing tool."},
    // The customization's loading and commit.
    {265, u"You do not have the required permissions to get customization object."},
    {264, u"Can't create customization file. Reason : "},
    {267, u"Can't read customization file. Reason : "},
    {268, u"Can't write customization file. Reason : "},
    {675, u"CreateSemaphore failed."},
    {678, u"ReleaseSemaphore failed."},
    {679, u"Asynchronous customization loading: customization in use semaphore timeout occurred."},
    // The entity's post: a create reply without an id, an owner not yet stored, a required field left blank.
    {218, u"Server failed to create requested object"},
    // An object handed in that is not of the kind asked for; a list reply record without its key.
    {235, u"Invalid object has been passed."},
    // The status of a step not run yet.
    {103, u"No Run"},
    {352, u"Invalid key value."},
    {253, u"No post allowed for object that has virtual father."},
    {254, u"Required field <%s> can not be empty or SPACE filled."},
    // The server link's login and project connection.
    {222, u"Empty <%s> is not allowed"},
    {428, u"Failed to create UserSession."},
    {450, u"Can't connect to project. Log-in required."},
    {676, u"The Zel version is not compatible with the current version of the Tarnwell server: %s.\nZel version: "
          u"%ld.%ld%ld, Zel build number: %ld. Server version: %s, server build number: %s."},
    // The product information's version parse (the version text follows).
    {700, u"Error while parsing file version.\r\nExpected RR.Mm.bbbb.0, instead got "},
    // Relative-date keywords of date filters.
    {600, u"ThisYear"},
    {601, u"ThisWeek"},
    {602, u"PreviousWeek"},
    {603, u"NextWeek"},
    {604, u"ThisMonth"},
    {605, u"PreviousMonth"},
    {606, u"NextMonth"},
    {607, u"PreviousYear"},
    {608, u"NextYear"},
    {609, u"Today"},
    {610, u"Yesterday"},
    {611, u"Tomorrow"},
    // Label prefixes of related-table fields in a combined field list (the KPI one is empty).
    {612, u"Defect: "},
    {613, u"Req: "},
    {614, u"Test: "},
    {650, u"Configuration: "},
    {658, u"Test Set:"},
    {659, u""},
    {672, u"Scope Item: "},
    // The connection's server services.
    {227, u"Cannot change password when external authentication is used."},
    {228, u"Wrong number of array elements."},
    {234, u"Parameter Type is Invalid"},
    {263, u"Wrong password."},
    // The risk-based testing settings: their section text, questions, answers, levels and checks.
    {236, u"Unexpected empty parameter."},
    {351, u"Frec is missing a must attribute <%s>"},
    {465, u"The specified RBQM customization question does not exist."},
    {466, u"The specified RBQM customization answer does not exist for this question."},
    {467, u"The specified Business Criticality level does not exist."},
    {468, u"The specified Failure Probability level does not exist."},
    {469, u"The specified testing level does not exist."},
    {470, u"The specified RBQM Risk Kind does not exist."},
    {471, u"The %s criterion \"%s\" has not been assigned any values."},
    {472, u"The %s criterion \"%s\" has duplicate values."},
    {626, u"The specified Functional Complexity level does not exist."},
    {630, u"Business Criticality"},
    {631, u"Failure Probability"},
    {632, u"Functional Complexity"},
    // The field-record object's malformed record.
    {350, u"The data in the Frec is corrupted , most likely invalid data was inserted in the open operation"},
    // The asset factories' AddItem.
    {615, u"AddItem for this factory can take only null argumements."},
    // The risk-based testing results of a requirement.
    {475, u"The specified level does not exist."},
    // The test plan's design steps, run steps and the test lab's refused factories.
    {276, u"Params information is available only for steps that are linked to test"},
    {500, u"<N/A>"},
    {624, u"A parameter name may not include the following characters: %s \r\n\r\nIf you are formatting a parameter "
          u"name, make sure to apply the same formatting to the parameter name and to the <<< and >>> characters "
          u"surrounding the name at the same time."},
    {627, u"%s entity cannot  be deleted"},
    {628, u"%s entity cannot be added"},
};

// Registered before the module's other static objects are made (several of them load strings
// while the module loads), and removed after they are gone.
__attribute__((init_priority(200))) const kx_string_table_detail::Registration kModuleStringsRegistration(
    KxThisModule(), kModuleStrings, sizeof(kModuleStrings) / sizeof(kModuleStrings[0]));

}  // namespace

CBstrFromResourceId::CBstrFromResourceId(UINT id) {
  const WCHAR* text = nullptr;
  int length = LoadStringW(KxThisModule(), id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length > 0 && text) static_cast<CBstr&>(*this) = CBstr(text, length);
}
