// The version-specific and legacy ProgIDs of the module's classes, beyond the keys the platform's
// registration writes: "<server>.<class>\CurVer", the versioned ProgID "<server>.<class>.<suffix>"
// and the ProgIDs of the older naming, all pointing at the same class id.
//
// All keys are written under HKEY_CLASSES_ROOT (redirected to the current user's classes during a
// per-user registration). Registry failures raise ETransportError.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "kx/guid.h"

// One row of the legacy ProgID table: the rows whose server name matches a module's name (any
// letter case) give that module's legacy ProgIDs.
struct TLegacyProgIdRow {
  const char16_t* ServerName;
  const char16_t* Prefix;
  const char16_t* VersionSuffix;  // null: the row's ProgIDs carry no version
};

// The table of the maker's components this module knows of.
std::span<const TLegacyProgIdRow> LegacyProgIdTable();

// The version suffix of a server: that of the last matching row (empty for a row without one, or
// when no row matches).
std::u16string VersionForServer(std::u16string_view serverName, std::span<const TLegacyProgIdRow> table);

// What one class needs to write its versioned keys.
struct TVersionedClass {
  std::u16string ServerName;
  std::u16string ClassName;
  std::u16string ProgId;  // empty: nothing of this file is written or removed
  std::u16string Description;
  std::u16string VersionSuffix;
  CLSID ClassId{};
};

void RegisterVersionedProgIDs(const TVersionedClass& item, std::span<const TLegacyProgIdRow> table);
// Keys that are absent are passed over.
void UnregisterVersionedProgIDs(const TVersionedClass& item, std::span<const TLegacyProgIdRow> table);
