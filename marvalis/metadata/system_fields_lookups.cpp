/*
 * Answers single questions about a project's customization by walking from the customization root,
 * or from the project data itself, through one COM interface after another to the property wanted.
 * Nothing is kept between calls, so each question makes the whole walk again. Results are gathered
 * in locals and copied to the outputs only after the last call has succeeded, which is what leaves
 * the outputs unchanged on a failure or S_FALSE. Interface pointers sit in CComPtr, so every early
 * return releases what was reached so far.
 */
#include "metadata/system_fields_lookups.h"

#include "connection/project_data.h"
#include "customization_fields.h"
#include "customization_lists.h"
#include "customization_root.h"
#include "customization_types.h"
#include "customization_users.h"
#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/field_customization.h"
#include "metadata_tables.h"
#include "runtime/errors/make_error.h"

namespace FieldLookups {

namespace {

CBstr TakeText(BSTR text) { return CBstr(text, false); }

}  // namespace

HRESULT SubtypeId(const ProjectDataRef& project, const CBstr& table, const CBstr& subtype, const CRemApiLinkXPtr& link,
                  CBstr& id) {
  CComPtr<IDispatch> found;
  // Tested here because the project is used directly below; the functions that start at the
  // customization root pass it on to FieldCustomization::Root instead.
  if (project.IsNull()) return Global::MakeKxError(KxOLE_INTERNAL, GUID_NULL, GUID_NULL);
  HRESULT hr = project->GetEntitySubtype(table, subtype, link, &found);
  if (FAILED(hr)) return hr;
  if (!found) return E_POINTER;
  // The subtype is known only as an IDispatch, so its ID is read by name. That call reports
  // failure by throwing, and the catch turns it back into the HRESULT that callers expect.
  try {
    id = CBstr(static_cast<const VARIANT&>(KxDispatchCall(found, u"ID", DISPATCH_PROPERTYGET)));
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

HRESULT UserName(const ProjectDataRef& project, const CBstr& user, const CRemApiLinkXPtr& link, CBstr& name) {
  CComPtr<ICustomization> root;
  HRESULT hr = FieldCustomization::Root(project, link, root);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationUsers> users;
  hr = root->get_Users(&users);
  if (FAILED(hr)) return hr;
  if (!users) return E_POINTER;
  CComPtr<ICustomizationUser> found;
  hr = users->get_User(CBstr(user), &found);
  // Must come before the general failure test, or an unknown user would be returned as an error
  // instead of S_FALSE.
  if (hr == Global::KxCodeToHResult(USER_E_NOT_FOUND)) return S_FALSE;
  if (FAILED(hr)) return hr;
  if (!found) return S_FALSE;
  BSTR spelled = nullptr;
  hr = found->get_Name(&spelled);
  // Wrapped before hr is tested, so that a string handed back along with a failure is not lost on
  // the early return.
  const CBstr text = TakeText(spelled);
  if (FAILED(hr)) return hr;
  name = text;
  return S_OK;
}

HRESULT ValueToCode(const ProjectDataRef& project, const CBstr& table, const CBstr& nameColumn, const VARIANT& value,
                    const CRemApiLinkXPtr& link, LONG& code) {
  CComPtr<ICustomization> root;
  HRESULT hr = FieldCustomization::Root(project, link, root);
  if (FAILED(hr)) return hr;
  CComPtr<IByCodeCustomization> byCode;
  hr = FieldCustomization::ByCodeValues(root, byCode);
  if (FAILED(hr)) return hr;
  LONG answer = 0;
  hr = byCode->ValueToCode(CBstr(table), CBstr(nameColumn), value, &answer);
  if (FAILED(hr)) return hr;
  code = answer;
  return S_OK;
}

HRESULT RequirementType(const ProjectDataRef& project, LONG typeId, const CRemApiLinkXPtr& link) {
  CComPtr<ICustomization> base;
  HRESULT hr = FieldCustomization::Root(project, link, base);
  if (FAILED(hr)) return hr;
  // The types section is reached through ICustomization3, so the root is asked for that interface
  // first.
  CComPtr<ICustomization3> root;
  if (FAILED(base->QueryInterface(KxIidOf<ICustomization3>(), reinterpret_cast<void**>(&root))) || !root)
    return E_NOINTERFACE;
  CComPtr<IDispatch> section;
  hr = root->get_Types(&section);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationTypes> types;
  if (!section || FAILED(section->QueryInterface(KxIidOf<ICustomizationTypes>(), reinterpret_cast<void**>(&types))) ||
      !types)
    return E_NOINTERFACE;
  // Requirement types are the types of entity 0.
  CComPtr<ICustomizationType> type;
  hr = types->GetEntityCustomizationType(0, typeId, &type);
  // The type object serves only as proof that the type exists. Any failure of this last call
  // counts as "not found", while failures on the way to it are returned as errors.
  if (FAILED(hr) || !type) return S_FALSE;
  return S_OK;
}

HRESULT TableOfLabel(const ProjectDataRef& project, const CBstr& label, const CRemApiLinkXPtr& link, CBstr& table) {
  CComPtr<ICustomization> root;
  HRESULT hr = FieldCustomization::Root(project, link, root);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationSupportedEntitiesInternal> tables;
  hr = root->QueryInterface(KxIidOf<ICustomizationSupportedEntitiesInternal>(), reinterpret_cast<void**>(&tables));
  if (FAILED(hr) || !tables) return E_NOINTERFACE;
  _variant_t found;
  hr = tables->GetTablesByProperty(CBstr(u"TB_USER_LABEL"), CBstr(label), &found);
  if (FAILED(hr)) return hr;
  CComPtr<IList> list;
  // The variant's type is tested before pdispVal is read, since the members of a VARIANT share
  // storage and the pointer means something only for VT_DISPATCH. The same holds for the list item
  // below.
  if (found.vt != VT_DISPATCH || !found.pdispVal ||
      FAILED(found.pdispVal->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list))) || !list)
    return E_FAIL;
  LONG count = 0;
  hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  if (count < 1) return S_FALSE;
  _variant_t first;
  // The list counts from 1, so this is the first match; further tables with the same label are
  // ignored.
  hr = list->get_Item(1, &first);
  if (FAILED(hr)) return hr;
  CComPtr<ITableProperties> properties;
  if (first.vt != VT_DISPATCH || !first.pdispVal ||
      FAILED(first.pdispVal->QueryInterface(KxIidOf<ITableProperties>(), reinterpret_cast<void**>(&properties))) ||
      !properties)
    return E_FAIL;
  BSTR name = nullptr;
  hr = properties->get_Name(&name);
  const CBstr text = TakeText(name);
  if (FAILED(hr)) return hr;
  table = text;
  return S_OK;
}

HRESULT ListItem(const ProjectDataRef& project, LONG listId, const CBstr& item, const CRemApiLinkXPtr& link, CBstr& name,
                 LONG& id) {
  CComPtr<IDispatch> dispatch;
  if (project.IsNull()) return Global::MakeKxError(KxOLE_INTERNAL, GUID_NULL, GUID_NULL);
  // A list that cannot be had is "not found" here, not an error. Only failures of the search and
  // of reading the node are passed on to the caller.
  if (FAILED(project->GetCustomizationList(listId, link, &dispatch)) || !dispatch) return S_FALSE;
  CComPtr<ICustomizationList> list;
  if (FAILED(dispatch->QueryInterface(KxIidOf<ICustomizationList>(), reinterpret_cast<void**>(&list))) || !list)
    return S_FALSE;
  // The cast picks the string constructor of _variant_t, so the search gets text.
  _variant_t wanted(static_cast<const WCHAR*>(item));
  CComPtr<ICustomizationListNode> node;
  HRESULT hr = list->Find(wanted, &node);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE || !node) return S_FALSE;
  BSTR spelled = nullptr;
  hr = node->get_Name(&spelled);
  const CBstr text = TakeText(spelled);
  if (FAILED(hr)) return hr;
  // The id is read before either output is set, so the caller never gets a name without its id.
  LONG nodeId = 0;
  hr = node->get_ID(&nodeId);
  if (FAILED(hr)) return hr;
  name = text;
  id = nodeId;
  return S_OK;
}

}  // namespace FieldLookups
