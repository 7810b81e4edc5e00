/*
 * Keeps one answer's id, text and weight and turns them from and into a record. The COM getters go
 * through the locking accessors, which hand out copies. The puts store under the object's lock and
 * then set the shared mark. Loading replaces all three fields and leaves the mark alone.
 */
#include "customization/rbt_answer.h"

#include "customization/rbt_ids.h"
#include "customization/rbt_records.h"
#include "runtime/com/method_boundary.h"
#include "runtime/records/cfrec.h"

void CCustomizationRBTAnswer::Init(RBTMarkPtr mark) {
  mark_ = std::move(mark);
  id_ = Global::NextRBTAnswerId();
}

void CCustomizationRBTAnswer::LoadFromRecord(const CFRec& record) {
  const WCHAR* text = record.GetValue(u"RBT_ANSWER_TEXT");
  // One lock covers the three stores, so ChangesRecord cannot pair the new id with the old text or
  // weight.
  ObjectLock lock(this);
  id_ = Global::RBTNumber(record.GetValue(u"RBT_ANSWER_ID"));
  text_ = text ? text : u"";
  weight_ = Global::RBTNumber(record.GetValue(u"RBT_ANSWER_WEIGHT"));
}

LONG CCustomizationRBTAnswer::Id() {
  ObjectLock lock(this);
  return id_;
}

LONG CCustomizationRBTAnswer::Weight() {
  ObjectLock lock(this);
  return weight_;
}

CBstr CCustomizationRBTAnswer::Text() {
  ObjectLock lock(this);
  return text_;
}

CBstr CCustomizationRBTAnswer::ChangesRecord() {
  CFRec record;
  {
    // All three fields are read under a single lock so that the record shows one state of the
    // answer. The record itself is local, so its string is built after the lock is gone.
    ObjectLock lock(this);
    record.AddLong(u"RBT_ANSWER_ID", id_);
    record.AddItem(u"RBT_ANSWER_TEXT", text_.GetString());
    record.AddLong(u"RBT_ANSWER_WEIGHT", weight_);
  }
  return record.GetRecordString();
}

HRESULT CCustomizationRBTAnswer::get_ID(LONG* pVal) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Id();
    return S_OK;
  });
}

HRESULT CCustomizationRBTAnswer::get_AnswerText(BSTR* pVal) {
  return KxMethod(this, "get_AnswerText", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Text().AllocSysString();
    return S_OK;
  });
}

HRESULT CCustomizationRBTAnswer::put_AnswerText(BSTR newVal) {
  return KxMethod(this, "put_AnswerText", [&]() -> HRESULT {
    {
      ObjectLock lock(this);
      // A null BSTR, which COM clients may pass for an empty string, is stored as an empty text.
      text_ = newVal ? newVal : u"";
    }
    // The mark is atomic and needs no lock. It is set after the store, and also when the new value
    // equals the old one.
    mark_->Set(true);
    return S_OK;
  });
}

HRESULT CCustomizationRBTAnswer::get_AnswerWeight(LONG* pVal) {
  return KxMethod(this, "get_AnswerWeight", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Weight();
    return S_OK;
  });
}

HRESULT CCustomizationRBTAnswer::put_AnswerWeight(LONG newVal) {
  return KxMethod(this, "put_AnswerWeight", [&]() -> HRESULT {
    {
      ObjectLock lock(this);
      weight_ = newVal;
    }
    mark_->Set(true);
    return S_OK;
  });
}

HRESULT CCustomizationRBTAnswer::GetChangesText(BSTR* text) {
  return KxMethod(this, "GetChangesText", [&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = ChangesRecord().AllocSysString();
    return S_OK;
  });
}
