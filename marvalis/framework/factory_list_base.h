// CBaseFactoryList: the one implementation of the lists a factory hands out. It is the plain list
// (CBaseListOf) on the factory list's main interface, plus the members of IFactoryList.
//
// Two modes, fixed by the creator (factory_list.h): server-backed, the store holds the ids of the
// factory's filter and makes each entity when it is read; object mode, the store holds the entity
// objects a caller added. Items must be objects (VT_DISPATCH, also by reference); in server-backed
// mode an object must be an entity, since only its id is kept.
//
// Threads: as the plain list; the extra arrays (ratios, and the hierarchy list's flags) have a lock
// of their own. Post takes no list-wide lock: each item is read under the store's lock and the
// entities and the server are called outside it.
#pragma once

#include <mutex>
#include <vector>

#include "framework/base_list_impl.h"
#include "framework_factory_lists.h"
#include "runtime/strings/cbstr.h"

// How a reply fill (LoadFromReply, factory_list_fill.cpp) reads the id of a record: its attribute,
// the item type (VT_I4 or VT_BSTR), and whether a record without it fails the fill (else it gives
// an empty text item).
struct CReplyIdRule {
  const WCHAR* attribute;
  VARTYPE type;
  bool required;
};

// The defects similar to a text or a defect, the links one request created, and the conditions.
inline constexpr CReplyIdRule kSimilarBugsReply{u"BG_BUG_ID", VT_I4, true};
inline constexpr CReplyIdRule kCreatedLinksReply{u"ID", VT_BSTR, false};
inline constexpr CReplyIdRule kConditionsReply{u"CN_COND_ID", VT_I4, true};

template <class IMain>
class CBaseFactoryList : public CBaseListOf<IMain> {
 public:
  // Fields: E_POINTER; the out value is set to null first. Error 1021 "Project is not connected."
  // when the server link has no project; a server-backed list answers its factory's Fields, an
  // object-mode list the field objects of its table from the project's system fields.
  HRESULT get_Fields(IList** fields) override;
  // The ids of the filter text again (an object-mode list becomes server-backed).
  HRESULT Refresh() override;
  // See factory_list_post.cpp.
  HRESULT Post() override;
  // E_POINTER; the out value is set to 0 first; E_INVALIDARG outside 1..Count; S_FALSE with 0
  // when the ratios do not number Count.
  HRESULT get_Ratio(LONG index, LONG* ratio) override;

  // What the creator sets.
  void SetTableName(const CBstr& table) { tableName_ = table; }
  void SetFilterText(const CBstr& filter) { filterText_ = filter; }
  const CBstr& TableName() const { return tableName_; }
  const CBstr& FilterText() const { return filterText_; }
  // The similarity ratios, one per item in item order, from the creator of a query result.
  void SetRatios(std::vector<LONG> ratios);
  // Replaces the items by the ids of the records of a ready-made server answer (factory_list_fill.cpp).
  HRESULT LoadFromReply(const CBstr& reply, const CReplyIdRule& rule);

 protected:
  // The host list reads a host's id from its field HO_ID (factory_list.h).
  void SetHostItems(bool hostItems) { hostItems_ = hostItems; }

  bool IsValidItem(const VARIANT& item) override;
  void CollectIds(IList* ids) override;
  bool SupportsIdList() override { return true; }

 private:
  // The id an item of an object-mode list contributes to GetIdList; false for an item that is no
  // entity.
  bool ItemId(const VARIANT& item, _variant_t& id);

  CBstr tableName_;
  CBstr filterText_;
  std::mutex ratiosLock_;
  std::vector<LONG> ratios_;
  bool hostItems_ = false;
};

extern template class CBaseFactoryList<IFactoryList>;
extern template class CBaseFactoryList<IHierarchySupportList>;
