// A client extension for the tests, registered in process under fixed class ids: its provider
// ("SampleExtension") adds one entity type and a system-fields extension, and names the extension
// A connection object answers GetExtensions(1) with
// the extension descriptions a test gives it.
#pragma once

#include <string>
#include <vector>

#include "connection/extension_data.h"
#include "connection/link_connection.h"
#include "framework_extensions.h"
#include "framework_extensions_doubles.h"
#include "framework_seams.h"
#include "idlgen/not_implemented.h"
#include "kx/com/comptr.h"
#include "metadata_system_fields.h"
#include "support/fake_object.h"

namespace exttest {

// Class id texts.
extern const WCHAR kProviderClass[];         // registered
extern const WCHAR kSystemFieldsClass[];     // registered
extern const WCHAR kUnregisteredClass[];     // never registered
extern const LONG kSampleTypeCode;           // the entity type the provider adds: "SAMPLE_EXT"

// What the doubles saw.
struct ExtensionLog {
  int providersMade = 0;
  int systemFieldsMade = 0;
  bool systemFieldsGotServices = false;
  std::u16string systemFieldsClassId;           // what the provider names (default kSystemFieldsClass)
};
extern ExtensionLog g_log;

// Registers the two classes in process for the scope.
class RegisteredExtensionClasses {
 public:
  RegisteredExtensionClasses();
  ~RegisteredExtensionClasses();

 private:
  DWORD cookies_[2] = {};
};

// A description of an extension with that provider id (the other values fixed).
CComPtr<IDispatch> Description(const WCHAR* name, const WCHAR* providerId, const WCHAR* repositoryRoot = u"ext\\sample");

// The connection object of the link: GetExtensions(1) answers a list of the descriptions.
class ExtensionsConnectionObject : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(ExtensionsConnectionObject)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override;

  std::vector<CComPtr<IDispatch>> enabled;
  std::vector<LONG> modesAsked;
};

class ExtensionsConnection : public ILinkConnection {
 public:
  VARIANT_BOOL Fire_OnAddingItem(BSTR, VARIANT) override { return VARIANT_TRUE; }
  void Fire_OnAddItem(BSTR, VARIANT) override {}
  void Fire_OnUpdateItem(BSTR, VARIANT) override {}
  void SetTransferWord(LONG) override {}
  HRESULT ConnectionObject(IDispatch** out) override {
    *out = object.p;
    object.p->AddRef();
    return S_OK;
  }
  CComPtr<ExtensionsConnectionObject> object = kxtest::MakeFake<ExtensionsConnectionObject>();
};

}  // namespace exttest
