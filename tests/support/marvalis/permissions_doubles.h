// Doubles and texts of the permissions section's tests: the section text of field, table and
// rules rows, a user of a project, an entity data object, and a late-bound object that answers
// named properties (an entity, a requirement, a customization field).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connection/login_info.h"
#include "connection/user_session.h"
#include "customization/permission_entity.h"
#include "idlgen/not_implemented.h"
#include "kx/comutil.h"
#include "support/fake_object.h"

namespace permtest {

// Rows of one metadata part: the column names, then each row's values in column order.
struct Rows {
  std::vector<std::u16string> columns;
  std::vector<std::vector<std::u16string>> rows;
};

// A customization record with the items "Fields", "Tables" and "TransitionsRules" (a part whose
// Rows has no columns is left out). The rules are TR_TABLE_NAME, TR_FIELD_NAME, TR_GROUP_ID,
// TR_RULES rows.
std::u16string PermissionsRecord(const Rows& fields, const Rows& tables, const Rows& rules = {},
                                 const std::u16string& digest = u"d-1");

// The field rows of the fixture: BG_BUG_ID (key), BG_SUMMARY (group 1 may modify, group 2 as
// owner), BG_RESPONSIBLE (the owner field: groups 1 and 2 as owner), BG_STATUS (group 1, and group
// 2 as owner, under transition logic), BG_ATTACHMENT.
Rows FixtureFields();
// The table rows: BUG (add, modify, delete by group 1, owner-only delete by group 2, owner field
// BG_RESPONSIBLE), TEST (no add or delete rule, modify by group 0), DESSTEPS (no owner field),
// REQ_TRACE (owner-only delete by group 2), LIBRARIES, COMPONENT (owner field CO_RESPONSIBLE),
// COMPONENT_STEP, BP_ITERATION and BPTEST_TO_COMPONENTS (no owner fields).
Rows FixtureTables();

// A user of a project: login info and user session. kind 2 is a system user.
class User {
 public:
  User(const char16_t* name, const char16_t* mask, LONG kind = 0);
  CKxUserSession* operator->() { return session_.get(); }
  CKxUserSession* get() { return session_.get(); }

 private:
  std::unique_ptr<CLoginInfo> login_;
  std::unique_ptr<CKxUserSession> session_;
};

// An entity data object: its virtual flag, its own field rule and its field texts.
class EntityDouble : public IPermissionEntity {
 public:
  HRESULT GetVirtual(VARIANT_BOOL* isVirtual) override;
  bool HasOwnFieldRule(const WCHAR* column, const CRemApiLinkXPtr& link) override;
  HRESULT VerifyOwnFieldRule(const WCHAR* column, const WCHAR* current, const WCHAR* newValue, IUnknown* context,
                             const CRemApiLinkXPtr& link) override;
  HRESULT GetFieldText(const WCHAR* column, CBstr& text) override;

  bool isVirtual = false;
  HRESULT virtualResult = S_OK;
  bool ownRule = false;
  HRESULT ownRuleResult = S_OK;
  std::vector<std::u16string> ownRuleCalls;
  std::map<std::u16string, std::u16string> fields;
};

// An object reached late-bound: "Field" with one argument answers fields[argument] (a null name
// answers `table`); any other property without arguments answers properties[name]; a put is
// recorded as "Name(arg)=value". Names it does not know are unknown names.
class NamedObject : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(NamedObject)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                 UINT*) override;

  std::u16string table;
  std::map<std::u16string, std::u16string> fields;
  std::map<std::u16string, _variant_t> properties;
  // Names answered for puts.
  std::vector<std::u16string> puttable;
  std::vector<std::u16string> puts;

 private:
  std::vector<std::u16string> names_;
};

// A named object holding one property.
CComPtr<NamedObject> ObjectWith(const std::u16string& name, const _variant_t& value);

}  // namespace permtest
