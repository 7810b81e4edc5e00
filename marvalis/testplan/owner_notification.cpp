/*
 * Passes one event about a child to the subscribers of its owner. The link supplies both the
 * project data that holds the subscriptions and the session whose domain and project go into the
 * owner's id; if either is absent, nothing is sent and the answer stays 0.
 */
#include "testplan/owner_notification.h"

#include "connection/project_data.h"
#include "connection/user_session.h"
#include "metadata/object_type_manager.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/extensible_id.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kOwnerNotificationNoProjectText = 219;  // "Invalid project data pointer."

}  // namespace

namespace Global {

HRESULT NotifyTestPlanOwner(const CRemApiLinkXPtr& link, LONG ownerType, LONG ownerId, LONG event, CBstr& text,
                            LONG* answer) {
  if (answer) *answer = 0;
  ProjectDataRef project;
  CKxUserSession* session = link.UserSession();
  if (FAILED(CProjectData::FindForLink(link, project)) || project.IsNull() || !session) {
    return Global::MakeKxError(KxOLE_INTERNAL, kOwnerNotificationNoProjectText, GUID_NULL, GUID_NULL);
  }
  const CExtensibleID key(session->DomainName(), session->ProjectName(), ownerId,
                          Global::GetObjectTypeManager().GetTableName(ownerType));
  // NotifySubscribers takes a pointer to a non-const link, so it gets a copy and the caller's link
  // stays const.
  CRemApiLinkXPtr context = link;
  const LONG heard = project->NotifySubscribers(ownerType, key.ToString(), event, text, &context);
  if (answer) *answer = heard;
  return S_OK;
}

}  // namespace Global
