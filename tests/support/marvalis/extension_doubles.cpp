/*
 * Plays a client extension inside the test process: class factories registered with COM make a
 * provider and a system-fields object, and a connection object hands out extension descriptions.
 * The doubles share g_log: registering resets it, the factories count what they make in it, and
 * the provider reads from it the class id it names. Tests therefore adjust the log after
 * registration and read it once the code under test has run.
 */
#include "extension_doubles.h"

#include "kx/com/activation.h"
#include "kx/guid.h"
#include "runtime/containers/plain_list_maker.h"

namespace exttest {

const WCHAR kProviderClass[] = u"{6B1D2F60-3C4E-4F8A-9B21-5A0C7D3E8F11}";
const WCHAR kSystemFieldsClass[] = u"{6B1D2F60-3C4E-4F8A-9B21-5A0C7D3E8F12}";
const WCHAR kUnregisteredClass[] = u"{6B1D2F60-3C4E-4F8A-9B21-5A0C7D3E8F1F}";
const LONG kSampleTypeCode = 9001;
ExtensionLog g_log;

namespace {

// Answers three interfaces from one object. Of IExtensionDataProvider only get_Name is written
// here; the rest comes from KxNotImplemented. Strings go out as new BSTRs, which the caller frees.
class SampleProvider : public kxtest::FakeRoot,
                       public KxNotImplemented<IExtensionDataProvider>,
                       public IExtensionEntityTypes,
                       public IExtensionSystemFields {
 public:
  BEGIN_COM_MAP(SampleProvider)
    COM_INTERFACE_ENTRY(IExtensionDataProvider)
    COM_INTERFACE_ENTRY(IExtensionEntityTypes)
    COM_INTERFACE_ENTRY(IExtensionSystemFields)
  END_COM_MAP()
  HRESULT get_Name(BSTR* name) override {
    *name = SysAllocString(u"SampleExtension");
    return S_OK;
  }
  HRESULT GetEntityTypeCount(LONG* count) override {
    *count = 1;
    return S_OK;
  }
  // The index is ignored: the same row comes back for whatever number is asked, so only the count
  // of 1 from GetEntityTypeCount bounds a caller's loop.
  HRESULT GetEntityType(LONG, LONG* typeCode, BSTR* tableName, BSTR* idFieldName, BSTR* attachmentFieldName,
                        BSTR* versionStampFieldName, BSTR* subtypeFieldName, BSTR* entityClassId, LONG* factoryKind,
                        LONG* fetchRange, VARIANT_BOOL* hasSubtypes, LONG* idKind, LONG* ownerCheck) override {
    *typeCode = kSampleTypeCode;
    *tableName = SysAllocString(u"SAMPLE_EXT");
    *idFieldName = SysAllocString(u"SX_ID");
    *attachmentFieldName = SysAllocString(u"");
    *versionStampFieldName = SysAllocString(u"SX_VER_STAMP");
    *subtypeFieldName = SysAllocString(u"");
    *entityClassId = SysAllocString(u"{6B1D2F60-3C4E-4F8A-9B21-5A0C7D3E8F21}");
    *factoryKind = 2;
    *fetchRange = 25;
    *hasSubtypes = VARIANT_FALSE;
    *idKind = VT_BSTR;
    *ownerCheck = -1;
    return S_OK;
  }
  // Read from the log at call time, so a test can redirect the provider, for instance to
  // kUnregisteredClass. It must do so after constructing RegisteredExtensionClasses, whose
  // constructor puts the default back.
  HRESULT GetSystemFieldsClassId(BSTR* classId) override {
    *classId = SysAllocString(g_log.systemFieldsClassId.c_str());
    return S_OK;
  }
  HRESULT GetSystemFieldsTables(BSTR* tables) override {
    *tables = SysAllocString(u"BUG;REQ");
    return S_OK;
  }
};

// Apart from Initialize and GetName, the methods return S_OK and leave their arguments untouched,
// so a caller finds in its out parameters whatever it put there before the call.
class SampleSystemFields : public kxtest::FakeRoot, public ISystemFieldsExtension {
 public:
  BEGIN_COM_MAP(SampleSystemFields)
    COM_INTERFACE_ENTRY(ISystemFieldsExtension)
  END_COM_MAP()
  HRESULT Initialize(IUnknown* services) override {
    // Only whether a pointer arrived is noted; no reference to the services is kept.
    g_log.systemFieldsGotServices = services != nullptr;
    return S_OK;
  }
  HRESULT GetName(BSTR* name) override {
    *name = SysAllocString(u"SampleFields");
    return S_OK;
  }
  HRESULT PreGetFieldProperty(BSTR*, BSTR*, BSTR*, LONG*) override { return S_OK; }
  HRESULT PostGetFieldProperty(BSTR, BSTR, BSTR*, LONG*) override { return S_OK; }
  HRESULT GetFieldRoot(BSTR*, IUnknown*, LONG*, IDispatch**) override { return S_OK; }
  HRESULT PreGetFieldList(BSTR*, IUnknown*, LONG*, BSTR*) override { return S_OK; }
  HRESULT PostGetFieldList(BSTR, IUnknown*, LONG*, BSTR*) override { return S_OK; }
  HRESULT GetFieldIList(BSTR*, IUnknown*, LONG*, BSTR*) override { return S_OK; }
  HRESULT ValueToCode(BSTR, BSTR, VARIANT, LONG*, VARIANT*) override { return S_OK; }
  HRESULT GetCorespondingNode(LONG, VARIANT, BSTR, BSTR, VARIANT_BOOL*, VARIANT_BOOL, IUnknown*, LONG*,
                              IDispatch**) override {
    return S_OK;
  }
};

// A class factory for either double. The type parameter also selects, at compile time, which
// counter of the log goes up.
template <class T>
class FactoryOf : public kxtest::FakeRoot, public IClassFactory {
 public:
  BEGIN_COM_MAP(FactoryOf)
    COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // This pointer holds the object until the function returns, while QueryInterface gives the
    // caller a reference of its own. If the interface is refused, the object dies here, yet it has
    // already been counted.
    CComPtr<T> made = kxtest::MakeFake<T>();
    if constexpr (std::is_same_v<T, SampleProvider>) ++g_log.providersMade;
    else ++g_log.systemFieldsMade;
    return made->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// COM holds its own reference to the registered factory, so the local pointer may go at the end.
// REGCLS_MULTIPLEUSE lets one registration serve many creations. The cookie is what the destructor
// needs to revoke it.
template <class T>
DWORD Register(const WCHAR* classText) {
  CLSID clsid;
  CLSIDFromString(classText, &clsid);
  CComPtr<FactoryOf<T>> factory = kxtest::MakeFake<FactoryOf<T>>();
  DWORD cookie = 0;
  CoRegisterClassObject(clsid, static_cast<IClassFactory*>(factory.p), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                        &cookie);
  return cookie;
}

}  // namespace

RegisteredExtensionClasses::RegisteredExtensionClasses() {
  // Reset before registering, so the counts of an earlier scope don't carry over.
  g_log = ExtensionLog();
  g_log.systemFieldsClassId = kSystemFieldsClass;
  cookies_[0] = Register<SampleProvider>(kProviderClass);
  cookies_[1] = Register<SampleSystemFields>(kSystemFieldsClass);
}

RegisteredExtensionClasses::~RegisteredExtensionClasses() {
  // The log is left as it is, so its counts can still be read after the scope ends.
  for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
}

CComPtr<IDispatch> Description(const WCHAR* name, const WCHAR* providerId, const WCHAR* repositoryRoot) {
  ExtensionDataValues values;
  values.name = name;
  values.displayName = u"Sample";
  values.version = u"1.0";
  values.fullVersion = u"1.0.0.7";
  values.dataProviderId = providerId;
  values.repositoryRoot = repositoryRoot;
  CExtensionData* made = nullptr;
  Global::CreateExtensionData(values, nullptr, &made);
  CComPtr<IDispatch> data(static_cast<IExtensionData3*>(made));
  // The smart pointer took a reference of its own above; this drops the one from creation, leaving
  // the returned pointer as the owner. If nothing was made, the result is null.
  if (made) made->Release();
  return data;
}

HRESULT ExtensionsConnectionObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) {
  // Only the first name is looked at, and the comparison is case-sensitive. The id 3 given here is
  // the one Invoke tests for.
  if (std::u16string(names[0]) != u"GetExtensions") return DISP_E_UNKNOWNNAME;
  ids[0] = 3;
  return S_OK;
}

HRESULT ExtensionsConnectionObject::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                           EXCEPINFO*, UINT*) {
  if (id != 3 || params->cArgs != 1 || params->rgvarg[0].vt != VT_I4) return DISP_E_BADPARAMCOUNT;
  // The mode is recorded but does not filter: a call with 2 gets the same list as a call with 1.
  modesAsked.push_back(params->rgvarg[0].lVal);
  CComPtr<IList> list;
  HRESULT hr = Global::CreatePlainList(&list);
  if (FAILED(hr)) return hr;
  for (const CComPtr<IDispatch>& data : enabled) {
    VARIANT item;
    item.vt = VT_DISPATCH;
    // The item borrows the pointer without AddRef and is never cleared, so the count stays
    // balanced; `enabled` keeps the object alive during the Add.
    item.pdispVal = data.p;
    list->Add(item);
  }
  result->vt = VT_DISPATCH;
  result->pdispVal = list.p;
  // The result needs a reference of its own, because the local pointer releases its one on return.
  list.p->AddRef();
  return S_OK;
}

}  // namespace exttest
