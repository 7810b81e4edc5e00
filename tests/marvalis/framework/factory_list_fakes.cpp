/*
 * Doubles for the list tests: a factory that hands out entities and refresh ids chosen by the
 * test, and entities that go through a post in before, do and after steps. The entities a factory
 * makes share its journal, so a test can read the order of steps across them. Fields set
 * beforehand decide how each step ends. A successful after step clears the changed flag and may
 * take a new id from the reply, while the unlock reply only gives up the lock.
 */
#include "factory_list_fakes.h"

#include "kx/safearray.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/cbstr.h"
#include "support/com_text.h"
#include "support/string_text.h"

namespace listfakes {

namespace {



std::u16string Record(const char16_t* name, const std::u16string& value) {
  CFRec record;
  record.AddItem(name, value.c_str());
  const CBstr text = record.GetRecordString();
  return kxtest::Text(text);
}

}  // namespace

CComPtr<Entity> MakeEntity(const _variant_t& id, std::shared_ptr<Journal> journal) {
  return kxtest::MakeFake<Entity>([&](Entity& entity) {
    entity.id = id;
    entity.journal = std::move(journal);
  });
}

std::u16string Entity::Name() const {
  const CBstr text(static_cast<const VARIANT&>(id));
  return kxtest::Text(text);
}

HRESULT Entity::get_ID(VARIANT* out) {
  if (!out) return E_POINTER;
  // VariantCopy clears its target first, so a caller's uninitialised variant has to be made empty
  // before the copy.
  VariantInit(out);
  return VariantCopy(out, &id);
}

HRESULT Entity::_SetNeighborhood_(VARIANT*, LONG, LONG) { return S_OK; }

// Three outcomes follow the journal entry: the scripted failure, S_OK with an ID record for a
// changed entity, or S_FALSE for an unchanged one. With S_FALSE the record is a KEY record if the
// entity holds its lock, and null otherwise.
HRESULT Entity::_BeforePost_(BSTR* record) {
  journal->steps.push_back(u"before " + Name());
  if (!record) return E_POINTER;
  if (FAILED(beforeResult)) return beforeResult;
  if (changed) {
    *record = kxtest::AllocText(Record(u"ID", Name()));
    return S_OK;
  }
  *record = holdsLock ? kxtest::AllocText(Record(u"KEY", Name())) : nullptr;
  return S_FALSE;
}

HRESULT Entity::_DoPost_(BSTR record, BSTR* out, LONG) {
  journal->steps.push_back(u"do " + Name());
  journal->doPostRecords.push_back(kxtest::Text(record));
  // The hook runs in the middle of the post, after the record is journalled and before the reply
  // is handed out.
  if (journal->onDoPost) journal->onDoPost();
  if (!out) return E_POINTER;
  *out = kxtest::AllocText(reply);
  // The reply is handed out even when the scripted result is a failure.
  return doResult;
}

HRESULT Entity::_AfterPost_(BSTR reply) {
  const std::u16string text = kxtest::Text(reply);
  // This reply is a signal and not a record: it ends the lock and leaves the id and the changed
  // flag as they were.
  if (text == u"UNLOCK_LIST_ENTITIES") {
    journal->steps.push_back(u"unlocked " + Name());
    holdsLock = false;
    return S_OK;
  }
  journal->steps.push_back(u"after " + Name());
  journal->afterPostReplies.push_back(text);
  if (FAILED(afterResult)) return afterResult;
  CFRec answer;
  answer.Open(text.c_str());
  // The id is replaced only if the reply holds exactly one record with an ID, so an entity posted
  // under a temporary id takes the one from the reply.
  if (answer.ReadRecord() == 1 && answer.IsAttribute(u"ID")) id = _variant_t(answer.GetLongValue(u"ID"));
  changed = false;
  return S_OK;
}

HRESULT Factory::get_Item(VARIANT id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  ++itemRequests;
  if (plainItems) {
    *item = kxtest::Hand<IDispatch>(kxtest::MakeFake<Plain>());
    return S_OK;
  }
  if (id.vt != VT_I4) return E_INVALIDARG;
  // The map keeps each entity it makes, so asking for the same id twice gives the same object with
  // its state.
  CComPtr<Entity>& entity = entities[id.lVal];
  if (!entity) entity = MakeEntity(_variant_t(id.lVal), journal);
  entity->AddRef();
  *item = static_cast<IBaseField*>(entity.get());
  return S_OK;
}

HRESULT Factory::get_Fields(IList** out) {
  if (!out) return E_POINTER;
  *out = fields;
  if (fields) fields->AddRef();
  return fields ? S_OK : E_FAIL;
}

HRESULT Factory::ListRefresh(BSTR text, VARIANT* ids) {
  refreshTexts.push_back(kxtest::Text(text));
  VariantInit(ids);
  // With no ids the variant stays empty; no zero-length array is made.
  if (refreshIds.empty()) return S_OK;
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(refreshIds.size()));
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(refreshIds.size()); ++i) {
    _variant_t value(refreshIds[static_cast<size_t>(i)]);
    // SafeArrayPutElement stores a copy, so the local value may go at the end of each round.
    SafeArrayPutElement(array, &i, &value);
  }
  ids->vt = VT_ARRAY | VT_VARIANT;
  ids->parray = array;
  return S_OK;
}

HRESULT Factory::RemoveCachedList(BSTR key) {
  removedKeys.push_back(kxtest::Text(key));
  return S_OK;
}

}  // namespace listfakes
