/*
 * Builds the metadata text of the permissions section and plays the entity and late-bound objects
 * that permission checks call. Rows turn into a column record followed by one record per row, and
 * each part gets its own digest before it joins the customization record. The doubles answer from
 * public members that a test fills beforehand, and log rule checks and puts in vectors to be read
 * afterwards. Late-bound access takes two steps: GetIDsOfNames issues an id for a name, and Invoke
 * turns that id back into the name.
 */
#include "permissions_doubles.h"

#include <algorithm>

#include "customization/section_text.h"
#include "kx/codepage.h"
#include "kx/variant.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"

namespace permtest {

namespace {

// The DATA text of rows: a column record, then one record per row. The fields section reads its
// rows by the 1-based positions its column record gives; the other parts name their columns.
CBstr DataOf(const Rows& rows, bool positional) {
  CChangesTextWriter writer;
  // With positional set, the second of three columns gets the value "2"; otherwise its value is
  // its own name.
  for (size_t i = 0; i < rows.columns.size(); ++i) {
    const std::u16string position = KxFromUtf8(std::to_string(i + 1));
    writer.Add(rows.columns[i].c_str(), positional ? position.c_str() : rows.columns[i].c_str());
  }
  writer.EndRecord();
  for (const auto& row : rows.rows) {
    for (size_t i = 0; i < rows.columns.size(); ++i) {
      // A row shorter than the column list is filled up with empty values, so each record has
      // every column; values beyond the last column are dropped.
      writer.Add(rows.columns[i].c_str(), i < row.size() ? row[i].c_str() : u"");
    }
    writer.EndRecord();
  }
  return writer.Text();
}


}  // namespace

std::u16string PermissionsRecord(const Rows& fields, const Rows& tables, const Rows& rules,
                                 const std::u16string& digest) {
  CFRec record;
  const std::pair<const WCHAR*, const Rows*> parts[] = {
      {u"Fields", &fields}, {u"Tables", &tables}, {u"TransitionsRules", &rules}};
  for (const auto& [name, rows] : parts) {
    if (rows->columns.empty()) continue;
    // Each part's digest differs from the others: with the digest "d-1" the fields part gets
    // "d-1-Fields".
    const std::u16string partDigest = digest + u"-" + name;
    const bool positional = std::u16string(name) == u"Fields";
    record.AddItem(name, Global::MakeSectionText(partDigest.c_str(), DataOf(*rows, positional)).GetString());
  }
  return std::u16string(record.GetRecordString().GetString());
}

// In the grant columns a group is one bit counted from the top of the digit: group 0 is 8, group 1
// is 4, group 2 is 2. BG_SUMMARY therefore has "4" for group 1 and "2" in SF_OWNER_SENSIBLE for
// group 2. The flags come in both cases ("N" and "n", "Y" and "y"), so results depend on how a
// reader treats case.
Rows FixtureFields() {
  return {{u"SF_COLUMN_NAME", u"SF_TABLE_NAME", u"SF_IS_KEY", u"SF_GRANT_MODIFY", u"SF_OWNER_SENSIBLE",
           u"SF_IS_TRANSITION_LOGIC", u"SF_IS_VISIBLE_IN_NEW_BUG"},
          {
              {u"BG_BUG_ID", u"BUG", u"Y", u"C", u"", u"N", u""},
              {u"BG_SUMMARY", u"BUG", u"N", u"4", u"2", u"N", u"4"},
              {u"BG_RESPONSIBLE", u"BUG", u"n", u"4", u"2", u"N", u""},
              {u"BG_STATUS", u"BUG", u"N", u"4", u"2", u"y", u""},
              {u"BG_ATTACHMENT", u"BUG", u"N", u"4", u"", u"N", u""},
          }};
}

// The masks follow the scheme of FixtureFields: TEST has "8", so group 0 alone may modify it. An
// empty mask stands for no rule.
Rows FixtureTables() {
  return {{u"TB_TABLE_NAME", u"TB_USER_LABEL", u"TB_GRANT_ADD", u"TB_GRANT_MODIFY", u"TB_GRANT_DELETE",
           u"TB_OWNER_SENSIBLE_DELETE", u"TB_OWNER_FIELD_NAME", u"TB_AUDIT_ADD", u"TB_AUDIT_DELETE"},
          {
              {u"BUG", u"Defects", u"4", u"4", u"4", u"2", u"BG_RESPONSIBLE", u"y", u""},
              {u"TEST", u"Tests", u"", u"8", u"", u"", u"TS_RESPONSIBLE", u"N", u"N"},
              {u"DESSTEPS", u"Design Steps", u"4", u"4", u"4", u"2", u"", u"", u""},
              {u"BP_ITERATION", u"Iterations", u"4", u"4", u"4", u"2", u"", u"", u""},
              {u"BPTEST_TO_COMPONENTS", u"BP Components", u"4", u"4", u"4", u"2", u"", u"", u""},
              {u"REQ_TRACE", u"Traces", u"4", u"4", u"4", u"2", u"", u"", u""},
              {u"LIBRARIES", u"Libraries", u"4", u"4", u"4", u"2", u"", u"", u""},
              {u"COMPONENT", u"Components", u"4", u"4", u"4", u"2", u"CO_RESPONSIBLE", u"", u""},
              {u"COMPONENT_STEP", u"Component Steps", u"4", u"4", u"4", u"2", u"", u"", u""},
          }};
}

// The session is built from the raw pointer in login_, so login_ must stay declared before
// session_: members are initialized in declaration order and destroyed in reverse.
User::User(const char16_t* name, const char16_t* mask, LONG kind)
    : login_(std::make_unique<CLoginInfo>(CBstr(u"http://srv/qcbin"), CBstr(name), CBstr(u"secret"), kind, 45000.0,
                                          CBstr(), CBstr(u"sid"), CBstr(u"key"), CBstr())),
      session_(std::make_unique<CKxUserSession>(login_.get(), CBstr(u"psid"), CBstr(u"srv"), CBstr(u"DEFAULT"),
                                                CBstr(u"Demo"), CBstr(u"demo_db"), CBstr(mask), CBstr(), false,
                                                CBstr())) {}

// The flag is written even when virtualResult is a failure code.
HRESULT EntityDouble::GetVirtual(VARIANT_BOOL* value) {
  *value = isVirtual ? VARIANT_TRUE : VARIANT_FALSE;
  return virtualResult;
}

bool EntityDouble::HasOwnFieldRule(const WCHAR*, const CRemApiLinkXPtr&) { return ownRule; }

// Logged before the result is returned, so refused checks count too. A change of BG_STATUS from
// Open to Closed is logged as "BG_STATUS:Open>Closed"; a null value is logged like an empty one.
HRESULT EntityDouble::VerifyOwnFieldRule(const WCHAR* column, const WCHAR* current, const WCHAR* newValue, IUnknown*,
                                         const CRemApiLinkXPtr&) {
  ownRuleCalls.push_back(std::u16string(column) + u":" + (current ? current : u"") + u">" +
                         (newValue ? newValue : u""));
  return ownRuleResult;
}

// A column missing from fields gives an empty text and S_OK, so the caller can't tell it from a
// column that is set but empty.
HRESULT EntityDouble::GetFieldText(const WCHAR* column, CBstr& text) {
  auto found = fields.find(column);
  text = found == fields.end() ? CBstr() : CBstr(found->second.c_str());
  return S_OK;
}

HRESULT NamedObject::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

// Resolves one name at a time, matching case exactly. Each successful lookup appends the name and
// returns its 1-based place, so asking twice for a name yields two ids, both of which stay valid.
HRESULT NamedObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (count != 1) return DISP_E_UNKNOWNNAME;
  const std::u16string name(names[0]);
  const bool known = name == u"Field" || properties.count(name) ||
                     std::find(puttable.begin(), puttable.end(), name) != puttable.end();
  if (!known) return DISP_E_UNKNOWNNAME;
  names_.push_back(name);
  ids[0] = static_cast<DISPID>(names_.size());
  return S_OK;
}

HRESULT NamedObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                            UINT*) {
  // Ids start at 1, so 0 (DISPID_VALUE) and the negative standard ids are refused along with ids
  // not yet issued.
  if (id < 1 || static_cast<size_t>(id) > names_.size()) return DISP_E_MEMBERNOTFOUND;
  const std::u16string name = names_[static_cast<size_t>(id) - 1];
  // A put is only logged: properties and fields keep their values, and a later get still answers
  // the old one. It succeeds for any name that got an id, whether or not it is in puttable.
  if (flags & DISPATCH_PROPERTYPUT) {
    // Putting Open to Field with the argument BG_STATUS arrives as rgvarg[0] = Open, rgvarg[1] =
    // BG_STATUS and is logged as "Field(BG_STATUS)=Open". Without an argument the entry reads
    // "Name()=value", and several arguments are joined without a separator.
    std::u16string entry = name + u"(";
    // Arguments arrive last first; the value is the named one at position 0.
    for (UINT i = params->cArgs; i > 1; --i) entry += std::u16string(CBstr(params->rgvarg[i - 1]).GetString());
    entry += u")=" + std::u16string(CBstr(params->rgvarg[0]).GetString());
    puts.push_back(entry);
    return S_OK;
  }
  // With another number of arguments, "Field" falls through and is looked up as an ordinary
  // property.
  if (name == u"Field" && params->cArgs == 1) {
    const VARIANT& argument = params->rgvarg[0];
    if (argument.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    const bool noName = !argument.bstrVal || !*argument.bstrVal;
    auto found = fields.find(kxtest::Text(argument.bstrVal));
    // Decided before found is looked at, because a null or empty name is answered by table even
    // when fields has no such key.
    if (noName) {
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(table.c_str());
      return S_OK;
    }
    if (found == fields.end()) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(found->second.c_str());
    return S_OK;
  }
  auto found = properties.find(name);
  // A name known only through puttable ends here on a get, as does a property called with
  // arguments.
  if (found == properties.end() || params->cArgs != 0) return DISP_E_MEMBERNOTFOUND;
  // VariantCopy duplicates a string, so the caller may clear its result without touching the
  // stored property. It also clears the target first, so result must be an initialized VARIANT.
  return VariantCopy(result, &found->second);
}

CComPtr<NamedObject> ObjectWith(const std::u16string& name, const _variant_t& value) {
  return kxtest::MakeFake<NamedObject>([&](NamedObject& object) { object.properties[name] = value; });
}

}  // namespace permtest
