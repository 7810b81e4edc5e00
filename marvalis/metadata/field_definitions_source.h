// Where the system fields read their definitions: the Fields section of the project's
// customization, per table the field objects and per object the values of the system-field
// columns. The customization installs the maker of its source; until it does, opening the
// definitions fails with a clear error.
#pragma once

#include <vector>

#include "kx/com/comptr.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

// One field object of the Fields section.
class IFieldDefinition {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // The value of the column at index (0-based, in CSystemFields::Columns order).
  virtual HRESULT ReadColumn(LONG index, CBstr& value) = 0;

 protected:
  virtual ~IFieldDefinition() = default;
};

// The Fields section of one project as it stands when it is opened (nothing waits for a load in
// progress).
class IFieldDefinitions {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // The tables of the section, in its order.
  virtual HRESULT GetTableNames(std::vector<CBstr>& tables) = 0;
  // The field objects of a table, in the section's order; a missing object is a null entry.
  virtual HRESULT GetFields(const CBstr& table, std::vector<CComPtr<IFieldDefinition>>& fields) = 0;

 protected:
  virtual ~IFieldDefinitions() = default;
};

namespace Global {

// Opens the Fields section of the link's project, one reference for the caller.
typedef HRESULT (*FieldDefinitionsMaker)(const CRemApiLinkXPtr& link, IFieldDefinitions** definitions);

// Installs the maker (null removes it). Returns the one installed before.
FieldDefinitionsMaker SetFieldDefinitionsMaker(FieldDefinitionsMaker maker);

// E_POINTER for a null output; E_NOTIMPL, with the error information "Field definitions are not
// available.", while no maker is installed; else the maker's answer.
[[nodiscard]] HRESULT OpenFieldDefinitions(const CRemApiLinkXPtr& link, IFieldDefinitions** definitions);

}  // namespace Global
