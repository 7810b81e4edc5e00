/*
 * Decides whether a test gets a version control object and makes it. The entity lock is taken
 * first and held until the object is bound, so the id, the record and the key passed to Init
 * belong to one state of the test. Callers must check the pointer as well as the result, because
 * S_OK can come with null.
 */
#include "testplan/vcs/test_vcs.h"

#include "connection/project_data.h"
#include "framework/kx_base_field.h"
#include "kx/com/comptr.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"
#include "testplan/vcs/vcs.h"

namespace Global {

HRESULT GetTestVcs(CKxBaseField& test, IDispatch* item, const CRemApiLinkXPtr& link, IDispatch** vcs) {
  if (!vcs) return E_POINTER;
  *vcs = nullptr;
  CKxBaseField::LockGuard guard(test);
  if (dynamic_cast<const CVersionedID*>(test.Ids().ExtensibleId())) return S_OK;
  const ProjectDataRef project = test.ProjectData();
  if (project.IsNull() || !project->Settings().VCS()) {
    return MakeKxError(KxOLE_GENERROR, u"Project is not under version control can'not get VCS object", GUID_NULL,
                       GUID_NULL);
  }
  BSTR infoText = nullptr;
  const HRESULT read = test.GetFieldString(CBstr(u"TEST_VCS_INFO"), &infoText, item, link);
  const CBstr info(infoText ? infoText : u"");
  SysFreeString(infoText);
  if (FAILED(read)) return read;
  CFRec record(info);
  // A record that is empty or cannot be read does not stop the call; the object is then made and
  // Init sets it to unlocked with no version.
  if (record.ReadRecord() == 1) {
    const WCHAR* exists = record.GetValue(u"EXISTINVCS");
    if (exists && CBstr(exists).CompareNoCase(u"NO") == 0) return S_OK;
  }
  CComPtr<CVCS> made;
  HRESULT hr = KxCreate<CVCS>(&made);
  if (FAILED(hr)) return hr;
  const _variant_t key(test.Ids().GetObjectKey(CBstr()).GetString());
  hr = made->Init(link, project, key, info);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(vcs));
}

}  // namespace Global
