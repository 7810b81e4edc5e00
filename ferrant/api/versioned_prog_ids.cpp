/*
 * Writes and removes the registry keys that tie a class's versioned and legacy ProgIDs to its
 * class id. The caller passes one class and a row table; rows whose server name matches the
 * class's server each yield one legacy ProgID, and removal builds the same names again to find
 * what registration wrote. Both directions go through two small helpers that turn a registry
 * status into an exception, so a failure ends the run at that key.
 */
#include "api/versioned_prog_ids.h"

#include "kx/registry.h"
#include "support/case_folding.h"
#include "support/transport_error.h"

namespace {

// Only the rows of this module's server name have an effect; the maker's other components keep
// their own rows in their own modules.
constexpr TLegacyProgIdRow kLegacyRows[] = {
    {u"FERRANT", u"KXFERRANTMP", nullptr},
    {u"FERRANT", u"FERRANT", u"9"},
};

bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerCaseUnit(a[i]) != LowerCaseUnit(b[i])) return false;
  return true;
}

// A null suffix becomes empty text here, because a string must not be built from a null pointer.
std::u16string Suffix(const TLegacyProgIdRow& row) { return row.VersionSuffix ? row.VersionSuffix : u""; }

// The braced text has 38 characters and a terminator, so 40 units are enough; a result of 0 means
// it did not fit.
std::u16string ClassIdText(REFCLSID id) {
  OLECHAR text[40] = {};
  if (StringFromGUID2(id, text, 40) == 0) throw ETransportError(u"A class id cannot be written as text.");
  return text;
}

// Creates the key with any missing parents, or opens an existing one, and sets its unnamed value.
// The size is in bytes and counts the terminator: "9" is stored as (1 + 1) * 2 = 4 bytes.
void SetDefault(const std::u16string& path, const std::u16string& value) {
  HKEY key = nullptr;
  LSTATUS status =
      RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) throw ETransportError(u"The registry key \"" + path + u"\" cannot be written.");
}

// The platform refuses to delete a key that still has subkeys, so callers must remove the children
// first.
void DeleteKey(const std::u16string& path) {
  const LSTATUS status = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
    throw ETransportError(u"The registry key \"" + path + u"\" cannot be removed.");
}

// The legacy ProgID of a row: prefix, class name and, when the row has one, its version.
std::u16string LegacyProgId(const TLegacyProgIdRow& row, const std::u16string& className) {
  // For class "Client", the row with prefix FERRANT and suffix 9 gives "FERRANT.Client.9"; the row
  // without a suffix gives "KXFERRANTMP.Client".
  std::u16string id = std::u16string(row.Prefix) + u"." + className;
  if (row.VersionSuffix) id += u"." + Suffix(row);
  return id;
}

}  // namespace

std::span<const TLegacyProgIdRow> LegacyProgIdTable() { return kLegacyRows; }

std::u16string VersionForServer(std::u16string_view serverName, std::span<const TLegacyProgIdRow> table) {
  std::u16string result;
  // There is no early exit, so a later match replaces an earlier one: "ferrant" first yields an
  // empty text, then "9".
  for (const TLegacyProgIdRow& row : table)
    if (SameTextIgnoringCase(row.ServerName, serverName)) result = Suffix(row);
  return result;
}

void RegisterVersionedProgIDs(const TVersionedClass& item, std::span<const TLegacyProgIdRow> table) {
  if (item.ProgId.empty()) return;
  const std::u16string classId = ClassIdText(item.ClassId);
  const std::u16string classKey = u"CLSID\\" + classId;
  const std::u16string versioned = item.ProgId + u"." + item.VersionSuffix;
  SetDefault(item.ProgId + u"\\CurVer", versioned);
  SetDefault(classKey + u"\\VersionIndependentProgID", item.ProgId);
  SetDefault(classKey + u"\\ProgID", versioned);
  SetDefault(classKey + u"\\Version", item.VersionSuffix);
  for (const TLegacyProgIdRow& row : table) {
    if (!SameTextIgnoringCase(row.ServerName, item.ServerName)) continue;
    const std::u16string legacy = LegacyProgId(row, item.ClassName);
    SetDefault(legacy, item.Description);
    // In the built-in table, with suffix "9", the KXFERRANTMP row gets a CurVer key and the
    // FERRANT row does not.
    SetDefault(legacy + u"\\Clsid", classId);
    // The module's own versioned ProgID is the current version; it points at nothing newer.
    const bool current = SameTextIgnoringCase(row.Prefix, row.ServerName) && Suffix(row) == item.VersionSuffix;
    if (!current) SetDefault(legacy + u"\\CurVer", versioned);
  }
}

void UnregisterVersionedProgIDs(const TVersionedClass& item, std::span<const TLegacyProgIdRow> table) {
  if (item.ProgId.empty()) return;
  for (const TLegacyProgIdRow& row : table) {
    if (!SameTextIgnoringCase(row.ServerName, item.ServerName)) continue;
    const std::u16string legacy = LegacyProgId(row, item.ClassName);
    // Children go before their parent. CurVer may never have been written for this row, which
    // DeleteKey accepts.
    DeleteKey(legacy + u"\\CurVer");
    DeleteKey(legacy + u"\\Clsid");
    DeleteKey(legacy);
  }
  const std::u16string classKey = u"CLSID\\" + ClassIdText(item.ClassId);
  // Only the subkeys added by registration go; the class key and the ProgId key themselves are
  // left in place.
  DeleteKey(classKey + u"\\Version");
  DeleteKey(classKey + u"\\ProgID");
  DeleteKey(classKey + u"\\VersionIndependentProgID");
  DeleteKey(item.ProgId + u"\\CurVer");
}
