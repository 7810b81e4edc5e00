#include "defects/listed_entities.h"

#include "connection/project_data.h"
#include "connection/user_session.h"
#include "runtime/ids/extensible_id.h"

void Global::NotifyListedEntities(CProjectData& project, CKxUserSession& session, const CRemApiLinkXPtr& link,
                                  LONG code, const WCHAR* table, const WCHAR* ids, LONG event, const CBstr& text,
                                  const std::function<void(const CBstr& id)>& refused) {
  CBstrList listed;
  if (ids && *ids) CBstr(ids).Split(&listed, u',');
  for (const CBstr& id : listed) {
    if (id.IsEmpty()) continue;
    const CExtensibleID key(session.DomainName(), session.ProjectName(), _wtol(id.GetString()), CBstr(table));
    CBstr told(text);
    CRemApiLinkXPtr context = link;
    if (project.NotifySubscribers(code, key.ToString(), event, told, &context) < 0 && refused) refused(id);
  }
}
