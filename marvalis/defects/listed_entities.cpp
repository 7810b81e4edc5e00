/*
 * Turns a comma-separated id list into subscriber notifications, and a deletion reply into
 * callback calls, one for each record nested in its DATA item.
 */
#include "defects/listed_entities.h"

#include "connection/project_data.h"
#include "connection/user_session.h"
#include "framework/base_factory.h"
#include "runtime/com/method_boundary.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"
#include "runtime_errors.h"

void Global::NotifyListedEntities(CProjectData& project, CKxUserSession& session, const CRemApiLinkXPtr& link,
                                  LONG code, const WCHAR* table, const WCHAR* ids, LONG event, const CBstr& text,
                                  const std::function<void(const CBstr& id)>& refused) {
  CBstrList listed;
  if (ids && *ids) CBstr(ids).Split(&listed, u',');
  for (const CBstr& id : listed) {
    // An empty element would read as number 0 and address an entity that the list does not name.
    if (id.IsEmpty()) continue;
    const CExtensibleID key(session.DomainName(), session.ProjectName(), _wtol(id.GetString()), CBstr(table));
    // Text and link are copied anew for each id, so whatever one notification does to them, the
    // next starts from the caller's values.
    CBstr told(text);
    CRemApiLinkXPtr context = link;
    if (project.NotifySubscribers(code, key.ToString(), event, told, &context) < 0 && refused) refused(id);
  }
}

HRESULT Global::ForEachDeletedRecord(CBaseFactory& factory, const CBstr& reply,
                                     const std::function<void(const CFRec& record, CProjectData& project,
                                                              CKxUserSession& session)>& each) {
  return KxDataPartCall(factory, [&]() -> HRESULT {
    CFRec answer(reply);
    if (answer.ReadRecord() != 1) return S_OK;
    const WCHAR* data = answer.GetValue(u"DATA");
    if (!data || !*data) return S_OK;
    // Session and project are looked up only once there is data to hand out, so an empty reply
    // succeeds even for a factory that is not connected.
    CKxUserSession* session = factory.Link().UserSession();
    const ProjectDataRef project = factory.ProjectData();
    if (!session || project.IsNull()) return factory.MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CFRec records(data);
    while (records.ReadRecord() == 1) each(records, *project, *session);
    return S_OK;
  });
}
