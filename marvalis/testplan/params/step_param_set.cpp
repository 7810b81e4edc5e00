/*
 * Loads the parameter values of one owner from server records into a collection and turns later
 * changes back into records. Load and LoadFromText both end in Fill, which replaces the items and
 * leaves them unmodified; Save then gathers only the modified ones. For runs and run steps Save
 * keeps the records as pending text for the caller to fetch and clear; for other owners it calls
 * the server at once. The request builders, Fill and KeepPending take no lock and rely on the
 * calling method to hold it.
 */
#include "testplan/params/step_param_set.h"

#include <vector>

#include "runtime/records/cfrec.h"
#include "runtime/strings/string_helpers.h"

namespace {

constexpr WCHAR kStepParamsTable[] = u"STEP_PARAMS";
constexpr WCHAR kTestParamsTable[] = u"TEST_PARAMS";

CBstr StepParamNumber(LONG value) { return CBstr(static_cast<int>(value)); }

std::u16string StepParamText(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// The collection's settings for the values of an owner: prefixes stripped in the name index for
// every owner but a run step.
void InitializeStepParamCollection(CParamCollection& collection, LONG ownerType) {
  // The -1 sets no limit on name length. A run step's collection finds "12~user" by that whole
  // name, any other owner's by "user".
  collection.Initialize(ownerType, ownerType != CStepParamSet::kRunStepOwner, -1, u"&lt;&lt;&lt;", u"&gt;&gt;&gt;",
                        u"?", u"Text");
}

}  // namespace

StepParamOwner CStepParamSet::Owner() {
  CParamCollection::Guard guard(collection_.Lock());
  // Returned by value, so the caller's copy stays usable after the lock is released.
  return owner_;
}

CBstr CStepParamSet::LoadRequest(LONG version, bool history) const {
  CFRec request;
  // A run sends the fixed type text "12" and an extra item without a value; other owners send
  // their own type number.
  if (owner_.type == kRunOwner) {
    request.AddItem(u"TYPE", u"12");
    request.AddItem(u"PRE_CREATE_RUN", u"");
  } else {
    request.AddItem(u"TYPE", StepParamNumber(owner_.type));
  }
  request.AddItem(u"KEY1", StepParamNumber(owner_.key1));
  request.AddItem(u"KEY2", StepParamNumber(owner_.key2));
  request.AddItem(u"KEY3", StepParamNumber(owner_.key3));
  request.AddItem(u"OLD_API", u"Y");
  request.AddItem(u"FIELDS", u"*");
  request.AddItem(u"TABLE_NAME", owner_.type == kTestOwner ? kTestParamsTable : kStepParamsTable);
  request.AddItem(u"OWNER_ID", StepParamNumber(owner_.key1));
  request.AddItem(u"SP_ENTITY", owner_.table);
  if (history) request.AddItem(u"VERSION_NUMBER", StepParamNumber(version));
  return request.GetRecordString();
}

HRESULT CStepParamSet::Load(const StepParamOwner& owner, LONG version, bool history, IStepParamServer& server) {
  CParamCollection::Guard guard(collection_.Lock());
  // Must come before the call, since LoadRequest builds the request from owner_. The lock is held
  // while the server answers, so other users of the collection wait.
  owner_ = owner;
  CBstr reply;
  const HRESULT hr = server.Call(history ? u"GetHistStepParams" : u"GetStepParams", LoadRequest(version, history), reply);
  if (FAILED(hr)) return hr;
  Fill(owner, reply);
  return S_OK;
}

void CStepParamSet::LoadFromText(const StepParamOwner& owner, const CBstr& text) {
  CParamCollection::Guard guard(collection_.Lock());
  owner_ = owner;
  // With no third key, PostRecordOf writes -1 as the origin test of new values.
  owner_.key3 = -1;
  // The word "Empty", in any case, stands for no records: Fill then still resets the collection
  // but adds nothing.
  Fill(owner_, text.CompareNoCase(u"Empty") == 0 ? CBstr() : text);
}

void CStepParamSet::Fill(const StepParamOwner& owner, const CBstr& reply) {
  // Initialize drops the earlier items, so a load replaces the collection rather than merging into
  // it.
  InitializeStepParamCollection(collection_, owner.type);
  CFRec records(reply);
  while (records.ReadRecord() > 0) {
    const LONG testParameterId = NAuxiliary::StringToLong(records.GetValue(u"ID"));
    // Records are nested: the outer one carries the test parameter's id, and its FIELDS item is
    // itself a record with the row's columns. A missing FIELDS becomes the empty text, has no
    // record to read and is skipped.
    CFRec fields(records.GetValue(u"FIELDS") ? records.GetValue(u"FIELDS") : u"");
    if (fields.ReadRecord() <= 0) continue;
    const std::u16string name = param_text::Trim(StepParamText(fields.GetValue(u"TP_NAME")));
    if (name.empty()) continue;
    // A name that occurs twice returns the same item, so the later record's id and value win.
    ParamItem& item = collection_.AddParam(name, u"");
    item.testParameterId = testParameterId;
    // SP_ID is present when a value row exists. Without it the record describes only the test
    // parameter, and the row id of -1 makes a later save write a new row.
    if (fields.IsAttribute(u"SP_ID")) {
      item.valueRowId = NAuxiliary::StringToLong(fields.GetValue(u"SP_ID"));
      item.value = StepParamText(fields.GetValue(u"SP_PARAM_ACTUAL_VALUE"));
    } else {
      item.valueRowId = -1;
      item.value.clear();
    }
    // A stored value that is empty counts as no value.
    item.isNull = item.value.empty();
    item.hasBaseValue = false;
    item.baseValue.clear();
    // AddParam hands out new items marked modified; without this reset the next Save would send
    // every loaded value back.
    item.modified = false;
  }
}

CBstr CStepParamSet::PostRecordOf(const ParamItem& item) const {
  const CBstr value(item.value.c_str());
  CFRec record;
  record.AddItem(u"TABLE_NAME", kStepParamsTable);
  record.AddItem(u"TP_TEST_ID", StepParamNumber(owner_.key1));
  record.AddItem(u"SP_ENTITY", owner_.table);
  // An item loaded with SP_ID 57 names row 57 and sends just the new value. An item with -1 has no
  // row to name, so its record carries the owner, the parameter's id and the name instead.
  if (item.valueRowId > 0) {
    CFRec newValues;
    newValues.AddItem(u"SP_PARAM_ACTUAL_VALUE", value);
    record.AddItem(u"METHOD", u"POST");
    record.AddItem(u"ID", StepParamNumber(item.valueRowId));
    record.AddItem(u"NEW_VALUES", newValues.GetRecordString());
    record.AddItem(u"OLD_VALUES", u"*");
  } else {
    record.AddItem(u"OWNER_ID", StepParamNumber(item.testParameterId));
    record.AddItem(u"SP_OWNER_ID", StepParamNumber(OwnerKey()));
    record.AddItem(u"SP_ORIGIN_TEST", StepParamNumber(owner_.key3 > 0 ? owner_.key1 : -1));
    record.AddItem(u"SP_PARAM_NAME", CBstr(item.name.c_str()));
    record.AddItem(u"SP_PARAM_ACTUAL_VALUE", value);
  }
  return record.GetRecordString();
}

CBstr CStepParamSet::RemovalRequest(const std::u16string& ids) const {
  CFRec request;
  request.AddItem(u"TABLE_NAME", kStepParamsTable);
  request.AddItem(u"IDS", CBstr(ids.c_str()));
  request.AddItem(u"SP_ENTITY", owner_.table);
  request.AddItem(u"SP_OWNER_ID", StepParamNumber(OwnerKey()));
  request.AddItem(u"KEY1", StepParamNumber(owner_.key1));
  return request.GetRecordString();
}

void CStepParamSet::KeepPending(const CBstr& post, const std::u16string& ids) {
  // A run keeps what earlier saves left until it posts: new records join the old ones.
  if (!post.IsEmpty()) pendingPost_ += post;
  if (ids.empty()) return;
  std::u16string allIds = ids;
  // Posts can simply be appended, but removals must stay one request, so the earlier ids are read
  // back and the request is rebuilt. Each id ends in a comma, so "57," and "58," join to "57,58,".
  if (!pendingRemoval_.IsEmpty()) {
    CFRec earlier(pendingRemoval_);
    if (earlier.ReadRecord() > 0) allIds = StepParamText(earlier.GetValue(u"IDS")) + ids;
  }
  pendingRemoval_ = RemovalRequest(allIds);
}

HRESULT CStepParamSet::Save(IStepParamServer& server, bool* stored) {
  if (!stored) return E_POINTER;
  *stored = false;
  CParamCollection::Guard guard(collection_.Lock());
  CBstr post;
  std::u16string ids;
  std::vector<ParamItem*> posted;
  // These pointers stay valid because the lock is held and nothing below adds or removes items.
  std::vector<ParamItem*> removed;
  for (LONG position = 0; position < collection_.Count(); ++position) {
    ParamItem& item = collection_.Item(position);
    if (!item.modified) continue;
    if (!item.isNull) {
      post += PostRecordOf(item);
      // A null item needs a removal only if it has a stored row; one that was never stored sends
      // nothing.
      posted.push_back(&item);
    } else if (item.valueRowId > 0) {
      const CBstr id = StepParamNumber(item.valueRowId);
      ids += StepParamText(id.GetString()) + u",";
      removed.push_back(&item);
    }
  }
  // With nothing to send, stored stays false although the call succeeds.
  if (post.IsEmpty() && ids.empty()) return S_OK;
  const auto clearMarks = [](const std::vector<ParamItem*>& items) {
    for (ParamItem* item : items) item->modified = false;
  };
  if (owner_.type == kRunOwner || owner_.type == kRunStepOwner) {
    KeepPending(post, ids);
  } else {
    if (!post.IsEmpty()) {
      CBstr reply;
      const HRESULT hr = server.Call(u"PostSimpleKeyEntity", post, reply);
      if (FAILED(hr)) return hr;
      // Marks are cleared after each successful call, so if the removal below fails, the next Save
      // repeats only the removal. In that case stored is already true beside the failure code.
      clearMarks(posted);
      *stored = true;
    }
    if (!ids.empty()) {
      CBstr reply;
      const HRESULT hr = server.Call(u"DeleteSimpleKeyEntity", RemovalRequest(ids), reply);
      if (FAILED(hr)) return hr;
      clearMarks(removed);
    }
  }
  // Also clears the marks that the steps above left: those of items kept as pending records and of
  // null items that had no row to remove.
  for (LONG position = 0; position < collection_.Count(); ++position) collection_.Item(position).modified = false;
  *stored = true;
  return S_OK;
}

CBstr CStepParamSet::PendingRecord() {
  CParamCollection::Guard guard(collection_.Lock());
  return pendingPost_;
}

CBstr CStepParamSet::PendingRemovalRecord() {
  CParamCollection::Guard guard(collection_.Lock());
  return pendingRemoval_;
}

void CStepParamSet::ClearPendingRecords() {
  // Neither Load nor LoadFromText touches the pending records, so they pile up over several saves
  // until this call.
  CParamCollection::Guard guard(collection_.Lock());
  pendingPost_.Empty();
  pendingRemoval_.Empty();
}

LONG CStepParamSet::TestOfPrefixedName(const std::u16string& name) {
  const size_t tilde = name.find(u'~');
  // "12~user" gives 12, while "user" and "~user" give -1 because no owner stands before a "~".
  if (tilde == std::u16string::npos || tilde == 0) return -1;
  return NAuxiliary::StringToLong(name.substr(0, tilde).c_str());
}
