// The operations of CKxCommonSettings on whole caches and reply texts: the name check, merging a
// server reply into a category, loading every category of a kind, and flushing a cache's changes.
#include <exception>

#include "connection/common_settings.h"
#include "connection/server_link_calls.h"
#include "connection/settings_change_records.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "kx/debugout.h"
#include "kx/text.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {


void TrimWhiteSpace(CBstr& name) {
  const WCHAR* text = name.GetString();
  int first = 0;
  int end = name.GetLength();
  while (first < end && iswspace(text[first])) ++first;
  while (end > first && iswspace(text[end - 1])) --end;
  if (first != 0 || end != name.GetLength()) name = name.Mid(first, end - first);
}

// The one merge rule for a record of the "Settings" text: new entries come in unchanged, an
// unchanged entry takes the server's texts, a changed one keeps the client's. False when the record
// carried no value.
bool MergeEntry(const CFRec& record, CCategory& category) {
  const bool hasValue = record.IsAttribute(u"Value");
  const CBstr name(record.GetValue(u"Name"));
  auto found = category.values_.find(name);
  if (found == category.values_.end()) {
    category.values_.emplace(name, CSettingsValue(record));
  } else if (found->second.state_ == CKxCommonSettings::kUnchanged) {
    CSettingsValue& entry = found->second;
    if (hasValue) {
      entry.value_ = record.GetValue(u"Value");
      entry.hasValue_ = true;
    }
    entry.isSystem_ = record.IsAttribute(u"IS_SYSTEM") ? CBstr(record.GetValue(u"IS_SYSTEM")) : CBstr(u"N");
  }
  return hasValue;
}

// Merges every entry record of a category record's "Settings" text.
bool MergeSettingsText(const CBstr& settingsText, CCategory& category) {
  bool everyValue = true;
  CFRec entries(settingsText);
  while (entries.ReadRecord() == 1) {
    if (!MergeEntry(entries, category)) everyValue = false;
  }
  return everyValue;
}

// A raised call failure in the object model's facility, with the transport's description.
HRESULT ObjectModelError(const _com_error& error) {
  const _bstr_t description = error.Description();
  const WCHAR* text = static_cast<const WCHAR*>(description);
  const LONG code = static_cast<LONG>(error.Error());
  if (text && *text) return Global::MakeKxError(code, text, GUID_NULL, GUID_NULL);
  return Global::MakeKxError(code, GUID_NULL, GUID_NULL);
}

}  // namespace

bool CKxCommonSettings::IsAcceptedName(CBstr& name, bool starAllowed) {
  TrimWhiteSpace(name);
  if (name.GetLength() > kMaxSettingsName) return false;
  if (name == CBstr(u".") || name == CBstr(u"..")) return false;
  if (starAllowed && name == CBstr(u"*")) return true;
  for (int i = 0; i < name.GetLength(); ++i) {
    switch (name.GetString()[i]) {
      case u'/': case u'\\': case u'*': case u'?': case u'=':
      case u'<': case u'>': case u'|': case u':': case u'"':
        return false;
      default:
        break;
    }
  }
  return true;
}

bool CKxCommonSettings::FillFromReply(const CBstr& replyText, CCategory& category) {
  CFRec reply(replyText);
  if (reply.ReadRecord() != 1) return true;
  return MergeSettingsText(CBstr(reply.GetValue(u"Settings")), category);
}

void CKxCommonSettings::GetCategories(CSettingsCache& cache, const CBstr& replyText) {
  OutputDebugStringW(u"GetCategories");
  CSettingsCache::Guard guard(cache.Lock());
  CFRec reply(replyText);
  while (reply.ReadRecord() == 1) {
    RefPtr<CCategory> category(new CCategory(CBstr(reply.GetValue(u"Category"))));
    category->complete_ = MergeSettingsText(CBstr(reply.GetValue(u"Settings")), *category);
    // An insertion never replaces a category the cache already holds.
    cache.Categories().emplace(category->name_, category);
  }
}

HRESULT CKxCommonSettings::LoadCategories(CSettingsCache& cache, bool isPrivate, const CRemApiLinkXPtr& link) {
  CFRec request;
  request.AddItem(u"Category", u"");
  request.AddItem(u"Private", SettingsRecords::PrivateText(isPrivate));
  CComBSTR reply;
  try {
    Global::ServerCalls(link).GetCommonSetting(KxComBstr(request.GetRecordString()), &reply);
  } catch (const _com_error& error) {
    return Global::MakeKxError(error, GUID_NULL, GUID_NULL);
  }
  GetCategories(cache, KxBstrText(reply));
  return S_OK;
}

HRESULT CKxCommonSettings::PutCategories(CSettingsCache& cache, const CRemApiLinkXPtr& link) {
  OutputDebugStringW(u"PutCategories");
  CSettingsCache::Guard guard(cache.Lock());
  CFRec records;
  bool anyMarked = false;
  for (const auto& [name, category] : cache.Categories()) {
    if (SettingsRecords::AppendPostRecords(records, *category, true)) anyMarked = true;
  }
  if (!anyMarked) return S_OK;
  HRESULT hr = S_OK;
  try {
    CComBSTR reply;
    Global::ServerCalls(link).PostCommonSetting(KxComBstr(CBstr(records.Buffer())), &reply);
  } catch (const _com_error& error) {
    hr = ObjectModelError(error);
  }
  // Sent or lost with the project: a settings object that still holds one of these categories
  // must not put its changes back into the cache of a later project.
  for (const auto& [name, category] : cache.Categories()) {
    SettingsRecords::MarkEntriesSent(*category);
    category->flags_ = CKxCommonSettings::kNothingToSend;
  }
  if (SUCCEEDED(hr)) cache.Categories().Clear();
  return hr;
}
