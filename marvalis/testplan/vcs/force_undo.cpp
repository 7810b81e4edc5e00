/*
 * Walks from the link to one yes-or-no answer: the session gives the user name, the project data
 * gives the customization, and its actions collection gives the action that is asked about that
 * user. Each step needs the object from the one before, so the walk stops at the first failure or
 * null object. Exceptions end in the same answer as failures, so callers need no error handling.
 */
#include "testplan/vcs/force_undo.h"

#include "connection/customization_maker.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "customization_root.h"
#include "customization_sections.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"

namespace Global {

bool CanForceUndoCheckout(const CRemApiLinkXPtr& link) {
  try {
    CKxUserSession* session = link.UserSession();
    if (!session) return false;
    const CBstr user = session->UserName();
    ProjectDataRef project;
    if (FAILED(CProjectData::FindForLink(link, project))) return false;
    // Taken before the customization is fetched and held until the answer is there, since the
    // objects used below come from the locked project data.
    CProjectData::DataLock guard(*project);
    CComPtr<IProjectCustomization> root;
    if (FAILED(project->GetCustomization(link, &root)) || !root) return false;
    CComPtr<IDispatch> dispatch;
    if (FAILED(root->GetDispatch(&dispatch)) || !dispatch) return false;
    CComPtr<ICustomization> customization;
    if (FAILED(dispatch->QueryInterface(KxIidOf<ICustomization>(), reinterpret_cast<void**>(&customization))) ||
        !customization)
      return false;
    CComPtr<ICustomizationActions> actions;
    if (FAILED(customization->get_Actions(&actions)) || !actions) return false;
    CComPtr<ICustomizationAction> action;
    if (FAILED(actions->get_Action(CComBSTR(u"ac_force_undo_checkout"), &action)) || !action) return false;
    VARIANT_BOOL permitted = VARIANT_FALSE;
    if (FAILED(action->get_IsUserPermited(_variant_t(user.GetString()), &permitted))) return false;
    return permitted == VARIANT_TRUE;
  } catch (...) {
    return false;
  }
}

}  // namespace Global
