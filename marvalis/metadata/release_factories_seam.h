// The value conversion of the release and cycle factories as the field reads use it: the stored
// text of a release or cycle field (ids separated by ";") becomes the release or cycle objects it
// names. The release layer installs the makers when it is built; until then asking for a factory
// fails with a clear error ("not available yet").
//
// Converters are counted (AddRef/Release).
#pragma once

#include "kx/variant.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

// The release factory's internal services. ConvertFieldValue: for data type 15 (single release)
// the first release the text names, for 16 (several releases) the list of them; no release leaves
// the value empty. Only a list that cannot be made fails.
class IReleaseFactoryInternal {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT ConvertFieldValue(LONG dataType, const CBstr& text, VARIANT* value) = 0;

 protected:
  virtual ~IReleaseFactoryInternal() = default;
};

// The cycle factory's internal services: the same conversion for data types 17 (single cycle)
// and 18 (several cycles), and the release a cycle belongs to (the cycle item's RCYC_PARENT_ID,
// read through the factory; E_POINTER for a null out or a cycle the factory does not give).
class ICycleFactoryInternal {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT ConvertFieldValue(LONG dataType, const CBstr& text, VARIANT* value) = 0;
  virtual HRESULT GetReleaseOfCycle(LONG cycle, LONG* release) = 0;

 protected:
  virtual ~ICycleFactoryInternal() = default;
};

namespace Global {

// The connection's release, respectively cycle factory, one reference for the caller.
typedef HRESULT (*ReleaseFactoryGetter)(const CRemApiLinkXPtr& link, IReleaseFactoryInternal** factory);
typedef HRESULT (*CycleFactoryGetter)(const CRemApiLinkXPtr& link, ICycleFactoryInternal** factory);

// Install the getter (null removes it). Return the one installed before.
ReleaseFactoryGetter SetReleaseFactoryGetter(ReleaseFactoryGetter getter);
CycleFactoryGetter SetCycleFactoryGetter(CycleFactoryGetter getter);

// E_POINTER for a null output; E_NOTIMPL, with the error information "The release factory is not
// available." (respectively "The cycle factory is not available."), while no getter is installed;
// else the getter's answer.
[[nodiscard]] HRESULT GetReleaseFactory(const CRemApiLinkXPtr& link, IReleaseFactoryInternal** factory);
[[nodiscard]] HRESULT GetCycleFactory(const CRemApiLinkXPtr& link, ICycleFactoryInternal** factory);

}  // namespace Global
