// The permissions section: its snapshot, the section contract, reading the section text, the
// commit's texts, the reports switch and the internal table permission.
#include "customization/permissions_section.h"

#include <string>

#include "customization/permissions_detail.h"
#include "kx/com/combstr.h"
#include "customization/section_text.h"
#include "kx/shared_keys.h"
#include "kx/text.h"
#include "metadata/table_fields.h"
#include "runtime/com/method_boundary.h"
#include "runtime/constants/module_values.h"
#include "runtime/digest/keyed_digest.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/permissions/hex_mask_combine.h"
#include "runtime/records/cfrec.h"

namespace PermissionsDetail {

// Builds the key of the rules map, for example "BG_STATUS,3" for column BG_STATUS and group 3; a
// null column gives ",3". GetTransitionRulesChangesText takes the key apart again at its first
// comma, so the format must change in both places together. The map compares keys without letter
// case, so "bg_status,3" names the same entry.
CBstr RuleKey(const WCHAR* column, LONG groupId) {
  CBstr key;
  key.Format(u"%s,%ld", column ? column : u"", groupId);
  return key;
}

HRESULT NotInitialized() {
  return Global::MakeFormatKxError(KxOLE_E_INITIALIZE, kNotInitializedText, u"Permissions", nullptr);
}

}  // namespace PermissionsDetail

using namespace PermissionsDetail;

CCustomizationPermissions::~CCustomizationPermissions() = default;

// The lock covers only the copy of the pointer. The caller's reference then keeps that state alive
// even when a parse swaps in another one meanwhile.
std::shared_ptr<const CPermissionsSnapshot> CCustomizationPermissions::Snapshot() {
  SectionLock lock(lock_);
  return snapshot_;
}

// The result is null until a "Tables" item was read, so callers must test it, as
// GetGrantModifyMask does.
std::shared_ptr<const CTableFields> CCustomizationPermissions::TableMetadata() { return Snapshot()->tables; }

// Returns a copy because SetSectionLink may bind another link on another thread while the caller
// still uses this one.
CRemApiLinkXPtr CCustomizationPermissions::LinkCopy() {
  SectionLock lock(lock_);
  return Link();
}

CBstr CCustomizationPermissions::ProjectKeyCopy() {
  SectionLock lock(lock_);
  return ProjectKey();
}

// ---- The section contract ----

HRESULT CCustomizationPermissions::InitializeSection(const CRemApiLinkXPtr& link, const CBstr& projectKey) {
  return SectionOperation([&]() -> HRESULT {
    // Allocated before the lock is taken, so a failed allocation leaves the binding, the data and
    // the digests untouched.
    auto empty = std::make_shared<const CPermissionsSnapshot>();
    std::shared_ptr<const CPermissionsSnapshot> old;
    {
      SectionLock lock(lock_);
      BindCustomization(link, projectKey);
      // The move leaves snapshot_ null until the next statement. Readers dereference the snapshot
      // without a test, so both statements must stay under the same lock.
      old = std::move(snapshot_);
      snapshot_ = std::move(empty);
      fieldsDigest_.ResetDigest();
      tablesDigest_.ResetDigest();
      rulesDigest_.ResetDigest();
    }
    // The old rules collections are released outside the lock.
    old.reset();
    return S_OK;
  });
}

void CCustomizationPermissions::SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) {
  // Every caller of the project hands its link over on every use; the data read from the section
  // text stays, only a new section text replaces it.
  SectionLock lock(lock_);
  BindCustomization(link, projectKey);
}

// Names match in any letter case. Any other name, "Fields" included, gives null. The pointer leads
// into this object and must not outlive it.
CCustomizationPartDigest* CCustomizationPermissions::DigestHolder(const WCHAR* sectionName) {
  if (!sectionName) return nullptr;
  if (lstrcmpiW(sectionName, u"Tables") == 0) return &tablesDigest_;
  if (lstrcmpiW(sectionName, u"TransitionsRules") == 0) return &rulesDigest_;
  return nullptr;
}

HRESULT CCustomizationPermissions::LoadSection(const CBstr& sectionText) {
  // An empty text counts as success and keeps the data and the digests; it does not clear the
  // section. InitializeSection does that.
  if (sectionText.IsEmpty()) return S_OK;
  return ParseSectionText(sectionText.GetString());
}

HRESULT CCustomizationPermissions::GetChangesText(CBstr& changes) {
  CBstr tables;
  HRESULT hr = GetTablesChangesText(tables);
  if (FAILED(hr)) return hr;
  CBstr rules;
  hr = GetTransitionRulesChangesText(rules);
  if (FAILED(hr)) return hr;
  // Assigned only after both parts succeeded, so a failure leaves the caller's string as it was.
  // Without changes the result is empty.
  changes = tables + rules;
  return S_OK;
}

HRESULT CCustomizationPermissions::IsSectionChanged(bool& changed) {
  VARIANT_BOOL updated = VARIANT_FALSE;
  HRESULT hr = IsUpdated(&updated);
  // A failed query reports false together with its error code, so the flag is defined in either
  // case.
  changed = SUCCEEDED(hr) && updated == VARIANT_TRUE;
  return hr;
}

// ---- The section text ----

namespace {

// One item of the customization record as a section text: its digest and its DATA text.
struct SectionPart {
  // Tells a missing item from one whose DATA is empty: the first leaves the section's part alone,
  // the second replaces it.
  bool present = false;
  CBstr digest;
  CBstr data;
};

// Unpacks one named item, which is itself a nested record. A missing item, an empty one or one
// without a record returns S_OK with present still false; only an unreadable record is an error.
HRESULT ReadPart(CFRec& record, const WCHAR* name, SectionPart& part) {
  const WCHAR* text = record.GetValue(name);
  if (!text || !*text) return S_OK;
  CFRec nested(text);
  const int read = nested.ReadRecord();
  if (read == 0) return S_OK;
  if (read < 0) return Global::MakeFormatKxError(KxOLE_INVALID_PARAM, u"The permissions item %s is not readable.", name, nullptr);
  part.present = true;
  const WCHAR* digest = nested.GetValue(u"DIGEST");
  const WCHAR* data = nested.GetValue(u"DATA");
  part.digest = digest ? digest : u"";
  part.data = data ? data : u"";
  return S_OK;
}

// The rules collections of a "TransitionsRules" DATA text, entered into rules (an entry of one key
// replaces the one before).
HRESULT ReadRules(const CBstr& digest, const CBstr& data, const CRemApiLinkXPtr& link, const CBstr& projectKey,
                  CPermissionsSnapshot::RulesMap& rules) {
  CSectionText read;
  HRESULT hr = Global::ReadSectionText(Global::MakeSectionText(digest, data), read);
  if (FAILED(hr)) return hr;
  for (const CSectionRecord& row : read.rows) {
    const WCHAR* field = read.NamedValue(row, u"TR_FIELD_NAME");
    const WCHAR* group = read.NamedValue(row, u"TR_GROUP_ID");
    const WCHAR* table = read.NamedValue(row, u"TR_TABLE_NAME");
    const WCHAR* text = read.NamedValue(row, u"TR_RULES");
    // Parses the leading decimal digits: "12" gives 12, while a missing or non-numeric value gives
    // group 0.
    const LONG groupId = group ? wcstol(group, nullptr, 10) : 0;
    CComPtr<CCustomizationTransitionRules> collection;
    hr = KxCreate<CCustomizationTransitionRules>(&collection);
    if (FAILED(hr)) return hr;
    collection->Initialize(link, projectKey, CBstr(table ? table : u""), CBstr(field ? field : u""), groupId);
    hr = collection->LoadRulesText(text ? text : u"", true);
    // Leaving here can mean that earlier rows are already entered in rules. ParseInto therefore
    // passes a private copy of the map and drops it on failure.
    if (FAILED(hr)) return hr;
    rules[RuleKey(field, groupId)] = collection;
  }
  return S_OK;
}

}  // namespace

HRESULT CCustomizationPermissions::ParseSectionText(const WCHAR* text) {
  return SectionOperation([&]() -> HRESULT { return ParseInto(text); });
}

HRESULT CCustomizationPermissions::ParseInto(const WCHAR* text) {
  if (!text || !*text) return S_OK;
  CFRec record(text);
  const int read = record.ReadRecord();
  if (read == 0) return S_OK;
  if (read < 0) {
    return Global::MakeKxError(KxOLE_INVALID_PARAM, u"The permissions section text is not readable.", GUID_NULL,
                               GUID_NULL);
  }
  SectionPart fields, tables, rules;
  HRESULT hr = ReadPart(record, u"Fields", fields);
  if (SUCCEEDED(hr)) hr = ReadPart(record, u"Tables", tables);
  if (SUCCEEDED(hr)) hr = ReadPart(record, u"TransitionsRules", rules);
  if (FAILED(hr)) return hr;
  // Without any of the three items there is nothing to replace, so the current snapshot stays
  // published.
  if (!fields.present && !tables.present && !rules.present) return S_OK;

  // Everything is read into a new snapshot first; the section changes only when all of it was read.
  std::shared_ptr<const CPermissionsSnapshot> current = Snapshot();
  // This copies three shared pointers, not the data behind them. A part the text does not bring
  // stays shared with the old snapshot.
  auto next = std::make_shared<CPermissionsSnapshot>(*current);
  // A CGenException from building the metadata becomes a COM error here; next is dropped and the
  // published snapshot is not touched.
  try {
    if (fields.present) next->fields = std::make_shared<const CTableFields>(u"SF_COLUMN_NAME", fields.data);
    if (tables.present) next->tables = std::make_shared<const CTableFields>(u"TB_TABLE_NAME", tables.data);
  } catch (const CGenException& error) {
    return Global::MakeKxError(KxOLE_INVALID_PARAM, error.Message(), GUID_NULL, GUID_NULL);
  }
  if (rules.present) {
    // New rules are merged into the current ones. With "A,1" and "B,2" present, a text bringing
    // "B,2" and "C,3" gives "A,1", the new "B,2" and "C,3". The published map is const, so the
    // merge needs its own copy.
    auto map = std::make_shared<CPermissionsSnapshot::RulesMap>(*current->rules);
    hr = ReadRules(rules.digest, rules.data, LinkCopy(), ProjectKeyCopy(), *map);
    if (FAILED(hr)) return hr;
    next->rules = std::move(map);
  }
  // Declared outside the locked block so that this reference to the replaced snapshot is released
  // after the lock.
  std::shared_ptr<const CPermissionsSnapshot> old;
  {
    SectionLock lock(lock_);
    old = std::move(snapshot_);
    snapshot_ = std::move(next);
    // Each digest changes under the same lock as the data it belongs to. A part missing from the
    // text keeps both its old data and its old digest.
    if (fields.present) fieldsDigest_.SetDigest(fields.digest);
    if (tables.present) tablesDigest_.SetDigest(tables.digest);
    if (rules.present) rulesDigest_.SetDigest(rules.digest);
  }
  return S_OK;
}

// ---- The commit's texts ----

HRESULT CCustomizationPermissions::GetTablesChangesText(CBstr& text) {
  text = CBstr();
  std::shared_ptr<const CPermissionsSnapshot> data = Snapshot();
  // Without table metadata there can be no changes, so the result is an empty text and S_OK.
  if (data->tables) data->tables->GetModifiedRowsText(text);
  return S_OK;
}

// Each updated collection becomes one record. For key "bg_status,3" with the rules New to Open and
// Open to Fixed, TR_FIELD_NAME is BG_STATUS, TR_GROUP_ID is 3 and TR_RULES holds the lines
// "New,Open" and "Open,Fixed". The text is assigned only at the end, so a failure midway returns
// no partial records.
HRESULT CCustomizationPermissions::GetTransitionRulesChangesText(CBstr& text) {
  return SectionOperation([&]() -> HRESULT {
    text = CBstr();
    std::shared_ptr<const CPermissionsSnapshot> data = Snapshot();
    CChangesTextWriter writer;
    for (const auto& [key, collection] : *data->rules) {
      VARIANT_BOOL updated = VARIANT_FALSE;
      HRESULT hr = collection->get_Updated(&updated);
      if (FAILED(hr)) return hr;
      if (updated != VARIANT_TRUE) continue;
      // For "BG_STATUS,3" the comma is at index 9: Left(9) gives the column and Mid(10) the group
      // "3".
      const int comma = key.Find(u',');
      CBstr column = comma < 0 ? key : key.Left(comma);
      CBstr groupId = comma < 0 ? CBstr() : key.Mid(comma + 1);
      LONG count = 0;
      hr = collection->get_Count(&count);
      if (FAILED(hr)) return hr;
      CBstr rulesText;
      // Rules are numbered from 1. An updated collection without rules skips the loop but still
      // writes its record, with TR_RULES empty.
      for (LONG i = 1; i <= count; ++i) {
        CComPtr<ICustomizationTransitionRule> rule;
        hr = collection->get_TransitionRule(i, &rule);
        if (FAILED(hr)) return hr;
        // Declared inside the loop so that each pass hands empty strings to the getters.
        CComBSTR source, destination;
        hr = rule->get_SourceValue(&source);
        if (SUCCEEDED(hr)) hr = rule->get_DestinationValue(&destination);
        if (FAILED(hr)) return hr;
        if (i > 1) rulesText += u"\n";
        // A null BSTR stands for an empty string, so a rule without a source value gives ",Open".
        rulesText += CBstr(source ? static_cast<const WCHAR*>(source) : u"");
        rulesText += u",";
        rulesText += CBstr(destination ? static_cast<const WCHAR*>(destination) : u"");
      }
      CComBSTR entity;
      hr = collection->get_EntityName(&entity);
      if (FAILED(hr)) return hr;
      CBstr table(entity ? static_cast<const WCHAR*>(entity) : u"");
      table.MakeUpper();
      column.MakeUpper();
      writer.Add(u"TR_TABLE_NAME", table);
      writer.Add(u"TR_RULES", rulesText);
      writer.Add(u"TR_FIELD_NAME", column);
      writer.Add(u"TR_GROUP_ID", groupId);
      writer.EndRecord();
    }
    if (!writer.Empty()) text = writer.Text();
    return S_OK;
  });
}

// Asks the rules collections first and stops at the first updated one. They carry their own
// changed state, which can change without a new snapshot, so each has to be asked. A failing
// collection ends the search with its error and FALSE.
HRESULT CCustomizationPermissions::IsUpdated(VARIANT_BOOL* updated) {
  if (!updated) return E_POINTER;
  *updated = VARIANT_FALSE;
  return SectionOperation([&]() -> HRESULT {
    std::shared_ptr<const CPermissionsSnapshot> data = Snapshot();
    for (const auto& [key, collection] : *data->rules) {
      VARIANT_BOOL one = VARIANT_FALSE;
      HRESULT hr = collection->get_Updated(&one);
      if (FAILED(hr)) return hr;
      if (one == VARIANT_TRUE) {
        *updated = VARIANT_TRUE;
        return S_OK;
      }
    }
    // Field metadata is not asked, in step with GetChangesText, which writes no field text.
    if (data->tables && data->tables->IsModified()) *updated = VARIANT_TRUE;
    return S_OK;
  });
}

// The verdict travels in permitted, so a refusal still returns S_OK. The conversion matters
// because VARIANT_TRUE is -1, not 1.
HRESULT CCustomizationPermissions::HasModifyPermission(BSTR tableName, BSTR groupMask, VARIANT_BOOL* permitted) {
  if (!permitted) return E_POINTER;
  *permitted = HasModifyPermission(static_cast<const WCHAR*>(tableName), static_cast<const WCHAR*>(groupMask))
                   ? VARIANT_TRUE
                   : VARIANT_FALSE;
  return S_OK;
}

// A null text with S_OK means that nothing changed; on failure the text is null as well. The
// caller owns a returned BSTR and frees it.
HRESULT CCustomizationPermissions::GetTablesChangesText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  CBstr changes;
  HRESULT hr = GetTablesChangesText(changes);
  if (SUCCEEDED(hr) && !changes.IsEmpty()) *text = changes.AllocSysString();
  return hr;
}

// Follows the same contract as the BSTR form of GetTablesChangesText. Note the spelling: the CBstr
// method it calls has no "s" after "Transition".
HRESULT CCustomizationPermissions::GetTransitionsRulesChangesText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  CBstr changes;
  HRESULT hr = GetTransitionRulesChangesText(changes);
  if (SUCCEEDED(hr) && !changes.IsEmpty()) *text = changes.AllocSysString();
  return hr;
}

// ---- The reports switch and the internal table permission ----

HRESULT CCustomizationPermissions::EnableReportsMarch2009(VARIANT_BOOL bEnable, BSTR VerificationCode) {
  return KxMethod(this, "EnableReportsMarch2009", KxIidOf<ICustomizationPermissionsReports>(), [&]() -> HRESULT {
    const CBstr expected = Global::ReportsVerificationCode();
    // A null code matches nothing, and an empty expected text matches no code at all. A mismatch
    // is not reported to the caller.
    if (VerificationCode && !expected.IsEmpty() && lstrcmpiW(VerificationCode, expected) == 0) {
      // A matching code can also switch the flag off: VARIANT_TRUE (-1) is stored as 1,
      // VARIANT_FALSE as 0.
      reportsEnabled_ = bEnable != 0 ? 1 : 0;
    }
    return S_OK;
  });
}

// Three outcomes: the not-initialized error before any table metadata was read, S_OK with a null
// mask when the property is empty, or a mask that the caller frees.
HRESULT CCustomizationPermissions::GetGrantModifyMask(BSTR tableName, BSTR* mask) {
  if (!mask) return E_POINTER;
  *mask = nullptr;
  std::shared_ptr<const CTableFields> tables = TableMetadata();
  if (!tables) return NotInitialized();
  CBstr value = tables->GetTableProperty(tableName, u"TB_GRANT_MODIFY");
  if (!value.IsEmpty()) *mask = value.AllocSysString();
  return S_OK;
}

namespace Global {

CBstr ReportsVerificationCode() {
  // Read once per process, on first use.
  static const CBstr code = []() {
    const CBstr setting = ModuleClientSettings().GetValue(kConfigurationSection, u"ReportsVerificationCode");
    // A configured setting takes precedence, and the digest is then not computed.
    if (!setting.IsEmpty()) return setting;
    std::string digest;
    MakeKeyedDigest(kReportsVerificationText, digest);
    CBstr text;
    // Widens each char on its own, without a code page conversion, which suits ASCII characters.
    for (char c : digest) text += static_cast<WCHAR>(c);
    return text;
  }();
  return code;
}

}  // namespace Global
