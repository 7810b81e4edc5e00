// TKxAutoObjectFactory: the registration side of one creatable class of the module. The class
// factory itself is the platform's (the module's object map makes it); this adds what
// registration writes beyond the platform's keys: the version suffix of the module's server name
// and the versioned and legacy ProgIDs (see versioned_prog_ids.h).
//
// The module's registration exports run KxUpdateServerRegistry over the module's factories,
// machine-wide or for the current user only.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "api/versioned_prog_ids.h"
#include "kx/com/module.h"

class TKxAutoObjectFactory {
 public:
  // entry: the class's object-map entry (its registration data gives the ProgID and the
  // description); serverName: the name of the module's type library; className: the coclass.
  // The version suffix is taken from the legacy table for the server name.
  TKxAutoObjectFactory(const _ATL_OBJMAP_ENTRY& entry, std::u16string_view serverName, std::u16string_view className,
                       std::span<const TLegacyProgIdRow> table = LegacyProgIdTable());

  const std::u16string& VersionSuffix() const { return item_.VersionSuffix; }
  const std::u16string& ProgId() const { return item_.ProgId; }

  // Registering: the platform's keys first, then the versioned ProgIDs. Unregistering: the other
  // way round. Raises ETransportError when a key cannot be written or removed.
  void UpdateRegistry(bool registering, HMODULE module, const GUID* libid) const;

 private:
  const _ATL_OBJMAP_ENTRY& entry_;
  std::span<const TLegacyProgIdRow> table_;
  TVersionedClass item_;
};

// Registers or unregisters every factory in order; with perUser, HKEY_CLASSES_ROOT stands for
// HKEY_CURRENT_USER\Software\Classes meanwhile, so nothing is written for the machine. S_OK, or
// E_FAIL when anything failed (keys already written stay).
HRESULT KxUpdateServerRegistry(std::span<const TKxAutoObjectFactory> factories, HMODULE module, const GUID* libid,
                               bool registering, bool perUser) noexcept;
