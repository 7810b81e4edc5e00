// The fill of a new factory list from a ready-made server answer: the defects similar to a text
// or a defect, the links one "PostLink" created, the conditions a factory lists itself.
//
// The list's own lock is held for the whole fill, the store's lock is taken inside it (emptying
// the items, putting the new ids in at once). Each record's "Ratio", when it has one, is appended
// to the ratios, also on a record that then fails. A record without a required id, a record text
// that cannot be read and any exception end the fill with 1011 "Invalid key value." and a list
// without items: a half-read answer never passes for the whole one.
#include <vector>

#include "framework/factory_list_base.h"
#include "kx/comutil.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr LONG kRecordNotFound = 1011;  // KxOLE_RECNOTFOUND
constexpr UINT kInvalidKeyText = 352;   // "Invalid key value."

}  // namespace

template <class IMain>
HRESULT CBaseFactoryList<IMain>::LoadFromReply(const CBstr& reply, const CReplyIdRule& rule) {
  typename CBaseFactoryList<IMain>::ObjectLock lock(this);
  try {
    this->ClearItems();
    CFRec records(reply);
    std::vector<_variant_t> ids;
    for (;;) {
      const int read = records.ReadRecord();
      if (read == 0) break;
      if (read < 0) return this->MakeKxErrorId(kRecordNotFound, kInvalidKeyText);
      const int ratio = records.GetAttributePosition(u"Ratio");
      if (ratio >= 0) {
        std::lock_guard<std::mutex> guard(ratiosLock_);
        ratios_.push_back(records.GetLongValuePos(ratio));
      }
      const int id = records.GetAttributePosition(rule.attribute);
      if (id < 0 && rule.required) return this->MakeKxErrorId(kRecordNotFound, kInvalidKeyText);
      if (rule.type == VT_I4) {
        ids.emplace_back(static_cast<LONG>(id < 0 ? 0 : records.GetLongValuePos(id)));
      } else {
        const WCHAR* text = id < 0 ? nullptr : records.GetValuePos(id);
        ids.emplace_back(text ? text : u"");
      }
    }
    this->Items().SetIds(ids.data(), static_cast<LONG>(ids.size()));
    return S_OK;
  } catch (...) {
    return this->MakeKxErrorId(kRecordNotFound, kInvalidKeyText);
  }
}

template HRESULT CBaseFactoryList<IFactoryList>::LoadFromReply(const CBstr&, const CReplyIdRule&);
template HRESULT CBaseFactoryList<IHierarchySupportList>::LoadFromReply(const CBstr&, const CReplyIdRule&);
