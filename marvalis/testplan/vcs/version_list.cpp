/*
 * Turns a server reply of many version records into entity objects in the caller's list. Each
 * usable record has its fields offered to the project's cache under a versioned id, and the same
 * id is then resolved to an object. An error ends the loop, and objects added before it stay in
 * the list.
 */
#include "testplan/vcs/version_list.h"

#include "connection/project_data.h"
#include "kx/com/comptr.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"
#include "testplan/vcs/record_text.h"

namespace Global {

HRESULT AddListedVersions(const CBstr& reply, const VersionListSource& source, const ProjectDataRef& project,
                          const CRemApiLinkXPtr& link, bool cacheFailureEnds, IList* list) {
  if (!list) return E_POINTER;
  CFRec records(reply);
  while (records.ReadRecord() == 1) {
    if (!records.IsAttribute(u"ID")) continue;
    const CBstr fields = VcsItemText(records, u"FIELDS");
    if (fields.IsEmpty()) continue;
    CFRec fieldRecord(fields);
    const LONG version = fieldRecord.ReadRecord() == 1 ? fieldRecord.GetLongValue(source.versionField.GetString()) : 0;
    const CVersionedID versioned(source.domain, source.project, records.GetLongValue(u"ID"), source.table, version);
    const bool cached = !project.IsNull() && project->PutCachedData(source.table, versioned.ToString(), fields) == 0;
    if (!cached && cacheFailureEnds) return E_FAIL;
    CComPtr<IDispatch> object;
    HRESULT hr = CExtensibleID::ResolveEntity(versioned, link, &object);
    if (FAILED(hr)) return hr;
    VARIANT item;
    // The VARIANT only borrows the pointer; `object` releases its own reference when the pass
    // ends.
    item.vt = VT_DISPATCH;
    item.pdispVal = object;
    hr = list->Add(item);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace Global
