// CTestFolderBase: the trimmed name, the owner and child factories, and the refresh that reaches
// the folder's loaded tests and sub-folders.
#include "testplan/test_folder_data.h"

#include "connection/factory_getters.h"
#include "framework/entity_data_creators.h"
#include "framework/notify_events.h"
#include "instances/folder_refresh.h"
#include "instances/simple_key_fetch.h"
#include "kx/comutil.h"
#include "instances/test_folder_rows.h"

namespace {

// The folder's key read as a number: a VT_I4 key directly, any other converted (-1 when it cannot
// be).
LONG TestFolderKeyNumber(CKxBaseField& folder) {
  // The wrapper clears the key on each return path, which matters when the key is a text and owns
  // a BSTR.
  _variant_t id;
  if (FAILED(folder.get_ID(&id))) return -1;
  if (id.vt == VT_I4) return id.lVal;
  _variant_t number;
  // A text key "12" gives 12; a text such as "abc" cannot be converted and gives -1, which
  // OnNotify treats as a folder not posted yet.
  if (FAILED(VariantChangeType(&number, &id, 0, VT_I4))) return -1;
  return number.lVal;
}

// A child factory made by `create`, as IBaseFactory; null when it could not be made.
CComPtr<IBaseFactory> TestFolderChildFactory(HRESULT (*create)(CKxBaseField&, const CRemApiLinkXPtr&, IDispatch**),
                                             CTestFolderBase& folder, const CRemApiLinkXPtr& link) {
  CComPtr<IDispatch> made;
  // A creator that reports success but hands out nothing counts as a failure too, so the
  // QueryInterface below never runs on a null pointer.
  if (FAILED(create(folder, link, &made)) || !made) return nullptr;
  CComPtr<IBaseFactory> factory;
  if (FAILED(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)))) return nullptr;
  return factory;
}

}  // namespace

// The refresh is taken over here only if there is a link to fetch through, the object's last
// release has not begun and the folder has a key. The key test stands last, so the key is read and
// converted only when the cheaper tests have passed.
LONG CTestFolderBase::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) {
  if (payload.event == NotifyEvent::kRefresh && link && !LastReleaseBegun() && TestFolderKeyNumber(*this) >= 0)
    return RefreshAndNotifyChildren(*link);
  return CKxBaseTreeField::OnNotify(payload, link);
}

HRESULT CTestFolderBase::PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                       const CRemApiLinkXPtr& link) {
  // A null name is tested first because the comparison needs a text; it goes to the base class,
  // which decides the answer.
  if (!name || lstrcmpiW(name, u"AL_DESCRIPTION") != 0) return CKxBaseTreeField::PutFieldValue(name, value, item, link);
  CBstr text(value);
  text.Trim();
  // GetString may give null for an empty text, so an all-blank name is passed on as "" and not as
  // a null pointer. "  Smoke tests " becomes "Smoke tests"; blanks inside the name stay.
  _variant_t trimmed(text.GetString() ? text.GetString() : u"");
  return CKxBaseTreeField::PutFieldValue(name, trimmed, item, link);
}

HRESULT CTestFolderBase::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> made;
  HRESULT hr = LinkFactories::GetFactory(KxFactoryClass::kTestFolder, link, &made);
  if (FAILED(hr)) return hr;
  // Success without an object is turned into an error, so a caller that sees success can use the
  // factory without a further test.
  if (!made) return E_POINTER;
  CComPtr<ITestFolderFactory> folders;
  // QueryInterface adds the reference that Detach then gives to the caller, while the one held by
  // made is released on return. The caller must release the factory.
  hr = made->QueryInterface(KxIidOf<ITestFolderFactory>(), reinterpret_cast<void**>(&folders));
  if (FAILED(hr)) return hr;
  *factory = folders.Detach();
  return S_OK;
}

HRESULT CTestFolderBase::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories,
                                           const CRemApiLinkXPtr& link) {
  // Entries are appended and the vector is not cleared first. The result is S_OK even when a
  // factory could not be made, so callers must test each entry for null.
  factories.push_back(TestFolderChildFactory(&Global::CreateSubFolderFactory, *this, link));
  factories.push_back(TestFolderChildFactory(&Global::CreateFolderTestFactory, *this, link));
  return S_OK;
}

HRESULT CTestFolderBase::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    // A false return carries no error details and becomes the general unexpected error, while a
    // _com_error keeps its own. Exceptions of other types are not caught here.
    if (!Global::SendSimpleKeyFetch(request, u"ALL_LISTS", link, reply)) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    return S_OK;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  }
}

HRESULT CTestFolderBase::RefreshAndNotifyChildren(const CRemApiLinkXPtr& link) {
  return Global::RefreshAndNotifyChildren(*this, link);
}

namespace Global {

HRESULT MakeTestFolderData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data) {
  return KxNewEntityData<CTestFolderBase>(type, data);
}

}  // namespace Global
