// COM initialisation, activation and the program-id lookups.
//
// There are no apartments: CoInitialize/CoInitializeEx/CoUninitialize only count per thread
// (S_OK for the first call on a thread, S_FALSE after), and objects are called directly from any
// thread. Activation (CoGetClassObject, CoCreateInstance, CoCreateInstanceEx) looks for:
//   1. a class object registered in this process (CoRegisterClassObject);
//   2. for CLSCTX_INPROC_SERVER or CLSCTX_LOCAL_SERVER: the default value of the key
//      HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names the module; it is loaded once (LoadLibraryW, kept loaded for the rest
//      of the process) and asked through its DllGetClassObject. A local-server request is served
//      in process this way.
// A remote request (COSERVERINFO naming another machine, or CLSCTX_REMOTE_SERVER alone) is served
// only by a class registered in process; otherwise it fails with CO_E_SERVER_EXEC_FAILURE and
// error information saying that remote activation is not available. A COSERVERINFO naming this
// computer (GetComputerNameW, any case, leading backslashes allowed) is a local request when the
// context allows one.
// An unregistered class gives REGDB_E_CLASSNOTREG; a module that cannot be loaded
// CO_E_DLLNOTFOUND; a module without DllGetClassObject CO_E_ERRORINDLL.
#pragma once

#include "kx/com/com_base.h"

enum tagCLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
};
typedef DWORD CLSCTX;
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

enum tagCOINIT : DWORD {
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_MULTITHREADED = 0x0,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
};

enum tagREGCLS : DWORD {
  REGCLS_SINGLEUSE = 0,
  REGCLS_MULTIPLEUSE = 1,
  REGCLS_MULTI_SEPARATE = 2,
  REGCLS_SUSPENDED = 4,
  REGCLS_SURROGATE = 8,
};

struct COAUTHINFO;
struct COSERVERINFO {
  DWORD dwReserved1;
  LPWSTR pwszName;  // the machine; null or empty: this machine
  COAUTHINFO* pAuthInfo;
  DWORD dwReserved2;
};

struct MULTI_QI {
  const IID* pIID;
  IUnknown* pItf;
  HRESULT hr;
};

HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
void CoUninitialize();

// Makes `object` the class object of `clsid` for this process; *cookie names the registration.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD flags, LPDWORD cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID iid, LPVOID* out);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* out);
// Creates the object once and asks it for every interface of `results`: S_OK when all were
// answered, CO_S_NOTALLINTERFACES when some, E_NOINTERFACE when none.
HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* server, DWORD count,
                           MULTI_QI* results);

// HKEY_CLASSES_ROOT\<progid>\CLSID, following CurVer to the current version when the key has one.
HRESULT CLSIDFromProgID(LPCOLESTR progid, CLSID* clsid);
// HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID, in task memory (CoTaskMemFree).
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progid);
