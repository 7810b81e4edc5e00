// CKxCommonSettings (coclass Settings): the client's view of the project's named text settings,
// grouped in categories, either the shared ones (empty user name) or the logged-in user's private
// ones. One category is open at a time; reads come from the cache and ask the server for what is
// not there yet, writes are kept in the cache with a change state per entry. Shared changes go to
// the server at Post and Close; private changes at Post, or all at once when the project is
// disconnected (PutCategories).
//
// The connection binds every object it hands out to its own cache of that kind
// (settings_cache.h); an object made without one owns a cache of its own, which Open fills with
// every category of the kind, and makes the category Open names its current one (taken from that
// cache, or a new empty, complete one when the server has no such category).
//
// Threads: every member takes the object's lock, then the cache's lock, for its whole run (server
// calls included), so objects of one connection may be used from several threads at once.
//
// Failures: E_POINTER for a null out; E_INVALIDARG with one of the messages below for a refused
// name; a failing server call fails the method with its error, and the changes it was to send
// stay in the cache to be sent again.
#pragma once

#include "KxAPIOLELib_fwd.h"
#include "connection/kx_base.h"
#include "connection/settings_cache.h"
#include "connection_common_settings.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CFRec;

// The refusals of the name check, one per kind of operation. A name longer than kMaxSettingsName
// characters, "." or "..", or one holding any of the ten characters the messages end with is
// refused.
namespace SettingsMessages {
inline constexpr const WCHAR* kOpen =
    u"Cannot open criteria. Criteria name cannot contain any of following characters: /\\?*=<>|:\".";
inline constexpr const WCHAR* kRead =
    u"Cannot read criteria. Criteria name cannot contain any of following characters: /\\?*=<>|:\".";
inline constexpr const WCHAR* kWrite =
    u"Cannot write criteria. Criteria name cannot contain any of following characters: /\\?*=<>|:\".";
inline constexpr const WCHAR* kDelete =
    u"Cannot delete criteria. Criteria name cannot contain any of following characters: /\\?*=<>|:\".";
}  // namespace SettingsMessages

inline constexpr int kMaxSettingsName = 80;

class CKxCommonSettings : public KxSupportErrorInfoOf<CKxCommonSettings>,
                          public IDispatchImpl<ISettings2>,
                          public CKxBase,
                          public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CKxCommonSettings> {
  KX_COCLASS(CKxCommonSettings, Settings)

 public:
  // Entry states; the same numbers travel to the server as "Attr".
  enum EntryState : LONG { kUnchanged = 0, kDeleted = 1, kAdded = 2, kChanged = 3 };
  // Category change marks.
  enum ChangeMark : LONG { kNothingToSend = 0, kDeleteCategory = 1, kEntriesChanged = 3 };

  // A new object bound by Init, one reference for the caller. E_POINTER for a null out.
  static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& userName, const RefPtr<CSettingsCache>& cache,
                        ISettings2** out);

  // Binds the object: a copy of the link, the user name (private settings when not empty), and
  // the given cache, shared, or (for a null one) a new cache of its own.
  void Init(const CRemApiLinkXPtr& link, const CBstr& userName, const RefPtr<CSettingsCache>& cache);
  // Closes the current category (its failure is dropped) and lets go of the cache.
  void FinalRelease();

  // ---- ISettings ----
  HRESULT Open(BSTR Category) override;
  HRESULT get_Value(BSTR Name, BSTR* pVal) override;
  HRESULT put_Value(BSTR Name, BSTR newVal) override;
  HRESULT Close() override;
  HRESULT DeleteCategory(BSTR Category) override;
  HRESULT DeleteValue(BSTR Name) override;
  HRESULT get_EnumItems(IList** pVal) override;
  HRESULT Post() override;
  HRESULT Refresh(BSTR Category) override;
  // ---- ISettings2 ----
  HRESULT get_IsSystem(BSTR Name, VARIANT_BOOL* pVal) override;

  // ---- what the connection uses (each takes the cache's lock) ----
  // "GetCommonSetting" for every category of the kind ("Category" empty, no "Value"), stored with
  // GetCategories. The call's failure is returned with its error information.
  static HRESULT LoadCategories(CSettingsCache& cache, bool isPrivate, const CRemApiLinkXPtr& link);
  // Stores every category record of a reply text ("Category", "Settings") as a new category,
  // complete when every entry carried its value; a category the cache already holds is kept.
  static void GetCategories(CSettingsCache& cache, const CBstr& replyText);
  // Sends the changes of every category, as private settings, in one "PostCommonSetting" call and
  // empties the cache; nothing is sent (and the cache kept) when no category has a change mark.
  // The categories count as sent either way, so that an object still holding one does not put
  // its changes back later. A failed call is answered in the object model's facility, with error
  // information, and the cache is kept for the caller to empty.
  static HRESULT PutCategories(CSettingsCache& cache, const CRemApiLinkXPtr& link);
  // Merges the entry records of the first record's "Settings" text into the category: new entries
  // come in unchanged, unchanged ones take the server's texts, changed ones keep the client's.
  // False when an entry record carried no "Value"; true also for a text without record.
  static bool FillFromReply(const CBstr& replyText, CCategory& category);

  // The checks of a name, trimmed in place first (white space at both ends). False when refused.
  static bool IsAcceptedName(CBstr& name, bool starAllowed);

 private:
  enum class ReadKind { kValue, kIsSystem };

  // Value get and IsSystem, with both locks held: false for no entry, else the entry's value or
  // system text.
  bool ReadEntry(const CBstr& name, ReadKind kind, CBstr& answer);
  // One "GetCommonSetting" request for the current category name; a null filter sends no "Value".
  CBstr AskServer(const WCHAR* filter);
  // Sends records (a record text) in one "PostCommonSetting" call.
  void PostRecords(const CFRec& records);
  // Puts the current category into the cache under its name, replacing what is there.
  void PutCurrentIntoCache();

  CBstr userName_;
  bool private_ = false;
  CBstr currentName_;
  RefPtr<CCategory> current_{new CCategory(CBstr())};
  RefPtr<CSettingsCache> cache_;
  bool cacheShared_ = false;
};
