// The description objects of the project's client extensions (one per extension the project
// lists), which the connection's GetExtensions hands out. The extension layer installs the maker;
// until it does, GetExtensions fails with a clear error.
#pragma once

#include "KxAPIOLELib_fwd.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

// What one extension record of the project says, with the customization modules it names.
struct CExtensionDescription {
  CBstr name;
  CBstr displayName;
  CBstr version;
  CBstr fullVersion;
  CBstr uiDataProviderId;
  CBstr dataProviderId;
  CBstr repositoryRoot;
  CBstr netDataProviderName;
  CBstr uiNetDataProviderName;
  IList* modules = nullptr;  // not owned; the object takes its own reference
};

// What the connection needs of a made description object.
class IExtensionDataInternal {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // The object's dispatch interface, counted.
  virtual HRESULT GetDispatch(IDispatch** data) = 0;
  // Gives the extension the list of the extensions it depends on; S_FALSE, nothing changed, when
  // it has a dependency list already.
  virtual HRESULT SetDependencies(IList* dependencies) = 0;

 protected:
  virtual ~IExtensionDataInternal() = default;
};

namespace Global {

typedef HRESULT (*ExtensionDataMaker)(const CExtensionDescription& description, IExtensionDataInternal** data);

// Installs the maker (null removes it). Returns the one installed before.
ExtensionDataMaker SetExtensionDataMaker(ExtensionDataMaker maker);

// E_POINTER for a null output; E_NOTIMPL, with the error information "Extension data objects are
// not available.", while no maker is installed; else the maker's answer (its exceptions pass).
[[nodiscard]] HRESULT CreateExtensionData(const CExtensionDescription& description, IExtensionDataInternal** data);

}  // namespace Global
