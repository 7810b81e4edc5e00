// The loading and commit tests: the customization record as the server answers it, the request
// the root sent, and doubles of the permissions section (its table permissions and its parse)
// and of the risk-based testing section's consent to a commit.
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "customization/customization.h"
#include "customization/section_read_context.h"
#include "customization/section_text.h"
#include "customization_commit.h"
#include "customization_fixture.h"
#include "customization_rbt_doubles.h"
#include "customization_sections_doubles.h"
#include "customization_workflow.h"
#include "kx/codepage.h"
#include "runtime/errors/make_error.h"
#include "support/error_codes.h"
#include "support/link_answers.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"
#include "support/string_text.h"

namespace custtest {

using kxtest::kGenError;
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514);       // 1300
constexpr HRESULT kRbtRefused = static_cast<HRESULT>(0x80040692);         // 1682
using kxtest::kNotInitialized;
constexpr HRESULT kCommitFailed = static_cast<HRESULT>(0x80041C24);       // 7204
constexpr char16_t kNoPermissionText[] = u"You do not have the required permissions to get customization object.";

// The eighteen items of a request, in their order.
inline const std::vector<std::string>& RequestSections() {
  static const std::vector<std::string> names = {
      "Groups",         "Fields",   "Modules", "Tables", "TransitionsRules", "Actions",
      "MailConditions", "KPITypes", "Types",   "RBT",    "BreakdownTypes",   "EntityAttributes",
      "Relations",      "ReportProjectTemplates", "EntitiesMetadata", "BusinessViews", "Lists", "Users"};
  return names;
}

inline std::string Utf8(const std::u16string& text) { return KxToUtf8(text); }

// A section text of a digest and DATA records, in UTF-8.
inline std::string SectionText(const char16_t* digest, const char16_t* data = u"") {
  CBstr text = Global::MakeSectionText(digest, data);
  return KxToUtf8(std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength())));
}

// One changes record of the given items, in UTF-16.
inline std::u16string ChangesRecord(const std::vector<std::pair<const char16_t*, const char16_t*>>& items) {
  CFRec record;
  for (const auto& [name, value] : items) record.AddItem(name, value);
  CBstr text = record.GetRecordString();
  return kxtest::Text(text);
}

// A server answer of one customization record.
inline kxtest::WireAnswer RecordAnswer(const kxtest::FieldItems& items) {
  return kxtest::TextAnswer(items.empty() ? std::string() : kxtest::WriteFieldRecord(items));
}

// The items of the record argument of the n-th call of the function.
inline kxtest::FieldItems RecordSent(kxtest::ProtocolServer& server, const std::string& function, size_t n = 0) {
  const std::vector<kxtest::ServerCall> calls = server.CallsOf(function);
  if (calls.size() <= n || calls[n].arguments.empty()) {
    ADD_FAILURE() << "the server received no " << function << " number " << n;
    return {};
  }
  return kxtest::ReadFieldRecord(calls[n].arguments[0].value);
}

inline std::vector<std::string> Names(const kxtest::FieldItems& items) {
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item.first);
  return names;
}

// The permissions section: the tables its script grants modify permission on (for any mask), the
// answer of its parse, and its two changes texts.
struct PermissionsScript {
  std::set<std::u16string> modifiableTables;
  HRESULT parseResult = S_OK;
  std::u16string tablesChanges;
  std::u16string transitionsChanges;
};

class PermissionsDouble : public kxtest::FakeRoot, public _ICustomizationPermissionsCommit, public CCustomizationSection {
 public:
  BEGIN_COM_MAP(PermissionsDouble)
    COM_INTERFACE_ENTRY(_ICustomizationPermissionsCommit)
  END_COM_MAP()

  HRESULT HasModifyPermission(BSTR table, BSTR mask, VARIANT_BOOL* permitted) override {
    ++questions;
    lastMask = kxtest::Text(mask);
    *permitted = script.modifiableTables.count(kxtest::Text(table)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT GetTablesChangesText(BSTR* text) override { return Out(script.tablesChanges, text); }
  HRESULT GetTransitionsRulesChangesText(BSTR* text) override { return Out(script.transitionsChanges, text); }

  HRESULT InitializeSection(const CRemApiLinkXPtr&, const CBstr&) override { return S_OK; }
  HRESULT LoadSection(const CBstr& text) override {
    parsed.push_back(kxtest::Text(text));
    if (FAILED(script.parseResult)) {
      return Global::MakeError(script.parseResult, u"The permissions could not be read.", GUID_NULL, GUID_NULL);
    }
    return S_OK;
  }
  HRESULT GetChangesText(CBstr& changes) override {
    changes = CBstr();
    return S_OK;
  }
  HRESULT IsSectionChanged(bool& changed) override {
    changed = false;
    return S_OK;
  }
  void SetSectionLink(const CRemApiLinkXPtr&, const CBstr&) override {}
  CCustomizationPartDigest* DigestHolder(const WCHAR* name) override {
    if (lstrcmpiW(name, u"Tables") == 0) return &tables;
    if (lstrcmpiW(name, u"TransitionsRules") == 0) return &transitions;
    return nullptr;
  }

  PermissionsScript script;
  std::atomic<int> questions{0};
  std::u16string lastMask;
  std::vector<std::u16string> parsed;
  CCustomizationPartDigest tables;
  CCustomizationPartDigest transitions;

 private:
  static HRESULT Out(const std::u16string& text, BSTR* out) {
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
  }
};

// The risk-based testing section's consent to a commit.
class RbtDouble : public kxtest::FakeRoot,
                  public KxNotImplemented<ICustomizationRBTInternal>,
                  public CCustomizationSection {
 public:
  BEGIN_COM_MAP(RbtDouble)
    COM_INTERFACE_ENTRY(ICustomizationRBTInternal)
    COM_INTERFACE_ENTRY(ICustomizationInternal)
  END_COM_MAP()

  HRESULT GetChangesText(BSTR* text) override {
    *text = nullptr;
    return S_OK;
  }
  HRESULT ValidateForCommit(VARIANT_BOOL* ok) override {
    ++asked;
    *ok = valid;
    return validateResult;
  }

  HRESULT InitializeSection(const CRemApiLinkXPtr&, const CBstr&) override { return S_OK; }
  HRESULT LoadSection(const CBstr&) override { return S_OK; }
  HRESULT GetChangesText(CBstr& changes) override {
    changes = CBstr();
    return S_OK;
  }
  HRESULT IsSectionChanged(bool& changed) override {
    changed = false;
    return S_OK;
  }
  void SetSectionLink(const CRemApiLinkXPtr&, const CBstr&) override {}
  CCustomizationPartDigest* DigestHolder(const WCHAR* name) override {
    return lstrcmpiW(name, u"RBT") == 0 ? &digest : nullptr;
  }

  VARIANT_BOOL valid = VARIANT_TRUE;
  HRESULT validateResult = S_OK;
  int asked = 0;
  CCustomizationPartDigest digest;
};

// Installs a double maker for one section for the scope of a test; the double made last is kept.
template <class Double, CustomizationSectionId Id>
class InstalledDouble {
 public:
  InstalledDouble() = default;
  ~InstalledDouble() {
    setup = nullptr;
    last_.Release();
  }
  InstalledDouble(const InstalledDouble&) = delete;
  InstalledDouble& operator=(const InstalledDouble&) = delete;

  // Runs on every double made from now on, before the root sees it.
  static inline std::function<void(Double&)> setup;
  Double* Last() const { return last_; }

 private:
  static HRESULT Make(IUnknown** object, CCustomizationSection** section) {
    CComPtr<Double> made = kxtest::MakeFake<Double>();
    if (setup) setup(*made);
    last_ = made;
    *section = made;
    *object = made->GetUnknown();
    (*object)->AddRef();
    return S_OK;
  }

  kxtest::SeamGuard<CustomizationSectionMaker, CustomizationSectionId> maker_{&Global::SetCustomizationSectionMaker, Id,
                                                                              &Make};
  static inline CComPtr<Double> last_;
};

typedef InstalledDouble<PermissionsDouble, CustomizationSectionId::kPermissions> InstalledPermissions;
typedef InstalledDouble<RbtDouble, CustomizationSectionId::kRBT> InstalledRbt;

}  // namespace custtest
