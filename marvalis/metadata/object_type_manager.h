// CObjectTypeManager: the process-wide registry of the entity types the object model knows: per
// type its code, table, id, version-stamp, subtype and attachment-flag columns, coclass, factory
// kind, fetch range and id kind (CObjectTypeInfo).
//
// The built-in types (builtin_object_types.txt) are entered when the registry is made; client
// extensions add theirs through Register while a project's extensions load. Three maps find a
// descriptor: by type code, by table name (exact, case-sensitive) and by coclass. Each map keeps
// the first descriptor entered under a key; the built-in types are not in the coclass map, so
// FindByClsid finds extension types only. A project's extensions are registered again on every
// connection to it: a type registered again with the same description reuses its descriptor, so
// reconnecting does not make the registry grow.
//
// Threads: lookups and Register may run at once on any threads; a reader/writer lock guards the
// maps, so no reader sees a map while it changes. Descriptors are never changed after they are
// entered and live until the registry is destroyed (module unload), so a found pointer stays
// valid without the lock.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "kx/guid.h"
#include "kx/types.h"
#include "kx/variant.h"
#include "runtime/small_records/object_type_info.h"
#include "runtime/strings/cbstr.h"

class CObjectTypeManager {
 public:
  // Enters the built-in types. Their fetch ranges are the built-in defaults of the configuration
  // keys FetchRange (30) and FetchAllRange (1000), never the values a configuration file sets.
  CObjectTypeManager();
  virtual ~CObjectTypeManager();
  CObjectTypeManager(const CObjectTypeManager&) = delete;
  CObjectTypeManager& operator=(const CObjectTypeManager&) = delete;

  // The descriptor, or null when the key is unknown (a null table name finds nothing).
  const CObjectTypeInfo* FindByTypeCode(LONG typeCode) const;
  const CObjectTypeInfo* FindByTableName(const WCHAR* tableName) const;
  const CObjectTypeInfo* FindByClsid(REFCLSID clsid) const;
  // The table of the type code; empty for an unknown code.
  CBstr GetTableName(LONG typeCode) const;

  // An extension's type: the descriptor an earlier registration made with the same description
  // (every value alike, texts compared with regard to case), else a new descriptor entered into
  // all three maps (a map that has the key already keeps its first descriptor). Level is stored and handed out, not interpreted. For
  // factory kind 3 the owner-check flag is `ownerCheck` when the extension answers it, else set;
  // other kinds never have it. idKind is VT_I4 (numeric ids) or VT_BSTR (text ids); anything else
  // is refused. Throws CGenException (KxOLE_INVALID_PARAM) for a null or empty table, a factory
  // kind outside 0..5 or another id kind.
  const CObjectTypeInfo* Register(LONG typeCode, const WCHAR* tableName, const WCHAR* attachmentFieldName,
                                  LONG fetchRange, LONG level, REFCLSID clsid, const WCHAR* idFieldName,
                                  const WCHAR* versionStampFieldName, const WCHAR* subtypeFieldName,
                                  bool hasSubtypes, LONG factoryKind, VARTYPE idKind = VT_I4,
                                  std::optional<bool> ownerCheck = std::nullopt);

  // The number of descriptors held, built-in and registered.
  size_t DescriptorCount() const;

 private:
  struct ClsidLess {
    bool operator()(const CLSID& a, const CLSID& b) const;
  };
  // Enters a descriptor the registry owns; the caller holds the lock for writing.
  const CObjectTypeInfo* Enter(std::unique_ptr<CObjectTypeInfo> info, bool intoClsidMap);

  mutable std::shared_mutex lock_;
  std::vector<std::unique_ptr<CObjectTypeInfo>> descriptors_;
  size_t builtinCount_ = 0;  // the built-in types come first in descriptors_
  std::map<LONG, const CObjectTypeInfo*> byCode_;
  std::map<std::u16string, const CObjectTypeInfo*> byTable_;
  std::map<CLSID, const CObjectTypeInfo*, ClsidLess> byClsid_;
};

namespace Global {

// The module's registry. Global::ModuleAttach makes it and Global::ModuleDetach destroys it; a
// test that uses it without attaching the module calls CreateObjectTypeManager() first (and may
// call DestroyObjectTypeManager() at its end). Asked while none exists it throws CGenException
// (KxOLE_INTERNAL, "The object-type registry is not available.").
CObjectTypeManager& GetObjectTypeManager();
// Makes the registry; nothing happens when it exists already.
void CreateObjectTypeManager();
// Destroys the registry with its descriptors; nothing happens when there is none. Descriptors
// found before are invalid afterwards.
void DestroyObjectTypeManager();

}  // namespace Global
