/*
 * Holds one question's fields and its answers, kept in a map keyed by id, and serves them to COM
 * clients and to the changes text. Listing, comparing and writing out the answers work on a copy
 * of the references taken under the question's lock. Changes are stored under that lock and then
 * reported through the shared mark. Loading builds the answers first and swaps them in with the
 * other fields, without touching the mark.
 */
#include "customization/rbt_question.h"

#include "KxAPIOLELib_fwd.h"
#include "customization/rbt_ids.h"
#include "customization/rbt_records.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr UINT kNoAnswerText = 466;
constexpr UINT kNoRiskKindText = 470;

}  // namespace

void CCustomizationRBTQuestion::Init(RBTMarkPtr mark) {
  mark_ = std::move(mark);
  id_ = Global::NextRBTQuestionId();
}

// The answer gets the question's own mark, so a later put on the answer marks the same section.
// Init must have replaced the default mark before this, or the answer would share one that the
// section does not read.
HRESULT CCustomizationRBTQuestion::MakeAnswer(AnswerPtr& answer) {
  return KxCreate<CCustomizationRBTAnswer>(&answer, mark_);
}

void CCustomizationRBTQuestion::LoadFromRecord(const CFRec& record) {
  // The answers are gathered in a local map before any field is written. If making one of them
  // throws, the question keeps its old state.
  std::map<LONG, AnswerPtr> answers;
  CFRec list(record.GetValue(u"RBT_QUESTION_ANSWERS") ? record.GetValue(u"RBT_QUESTION_ANSWERS") : u"");
  // Each successful ReadRecord makes the next answer record the current one of the list, and the
  // loop ends at the first result other than 1.
  while (list.ReadRecord() == 1) {
    AnswerPtr answer;
    const HRESULT hr = MakeAnswer(answer);
    if (FAILED(hr)) throw CGenException(KxOLE_UNEXPECTED, u"An answer could not be made.");
    // The id from the record replaces the one taken at creation, so this must come before Id() is
    // used as the map key.
    answer->LoadFromRecord(list);
    answers.emplace(answer->Id(), answer);  // an id already there keeps its first answer
  }
  const WCHAR* text = record.GetValue(u"RBT_QUESTION_TEXT");
  const WCHAR* description = record.GetValue(u"RBT_QUESTION_DESCR");
  ObjectLock lock(this);
  id_ = Global::RBTNumber(record.GetValue(u"RBT_QUESTION_ID"));
  order_ = Global::RBTNumber(record.GetValue(u"RBT_QUESTION_ORDER"));
  riskKind_ = Global::RBTNumber(record.GetValue(u"RBT_QUESTION_RISK_KIND"));
  text_ = text ? text : u"";
  description_ = description ? description : u"";
  // The loaded answers replace the earlier ones and are not merged with them.
  answers_ = std::move(answers);
}

LONG CCustomizationRBTQuestion::Id() {
  ObjectLock lock(this);
  return id_;
}

LONG CCustomizationRBTQuestion::Order() {
  ObjectLock lock(this);
  return order_;
}

CBstr CCustomizationRBTQuestion::Text() {
  ObjectLock lock(this);
  return text_;
}

// The copied references keep every listed answer alive even if DeleteAnswer removes it meanwhile.
// The map's order gives the ascending ids that callers build on.
std::vector<CCustomizationRBTQuestion::AnswerPtr> CCustomizationRBTQuestion::AnswersById() {
  std::vector<AnswerPtr> answers;
  ObjectLock lock(this);
  answers.reserve(answers_.size());
  for (const auto& [id, answer] : answers_) answers.push_back(answer);
  return answers;
}

CBstr CCustomizationRBTQuestion::ChangesRecord() {
  CBstr answers;
  // The answers are written before the question's lock is taken, since each ChangesRecord takes
  // the lock of its answer. Their records are simply joined, which is the form LoadFromRecord
  // reads back one by one.
  for (const AnswerPtr& answer : AnswersById()) answers += answer->ChangesRecord();
  CFRec record;
  {
    ObjectLock lock(this);
    record.AddLong(u"RBT_QUESTION_ID", id_);
    record.AddItem(u"RBT_QUESTION_TEXT", text_.GetString());
    record.AddItem(u"RBT_QUESTION_DESCR", description_.GetString());
    record.AddLong(u"RBT_QUESTION_RISK_KIND", riskKind_);
    record.AddLong(u"RBT_QUESTION_ORDER", order_);
  }
  record.AddItem(u"RBT_QUESTION_ANSWERS", answers.GetString());
  return record.GetRecordString();
}

HRESULT CCustomizationRBTQuestion::get_ID(LONG* pVal) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Id();
    return S_OK;
  });
}

HRESULT CCustomizationRBTQuestion::get_Answers(IList** pVal) {
  return KxMethod(this, "get_Answers", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // Each answer goes before the first one of a lower weight: descending weights, and equal
    // weights keep the ascending ids they are taken in.
    std::vector<std::pair<LONG, AnswerPtr>> ordered;
    for (const AnswerPtr& answer : AnswersById()) {
      // The weight is read once and kept beside the answer, so a put from another thread cannot
      // change a value already used for ordering.
      const LONG weight = answer->Weight();
      // With weights 5, 9, 5 for the ids 1, 2, 3 the result is 2, 1, 3: the >= steps past the
      // equal weight of id 1 before id 3 is inserted.
      auto at = ordered.begin();
      while (at != ordered.end() && at->first >= weight) ++at;
      ordered.insert(at, {weight, answer});
    }
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& entry : ordered) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // The variant only borrows the reference held by the ordered entry, so it is not cleared
      // here.
      item.pdispVal = static_cast<ICustomizationRBTAnswer*>(entry.second.p);
      hr = list->Add(item);
      // On failure the smart pointer releases the partly filled list and the caller's pointer
      // stays null.
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationRBTQuestion::get_AnswerByID(LONG ID, IDispatch** pVal) {
  return KxMethod(this, "get_AnswerByID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    AnswerPtr answer;
    {
      // The reference is copied under the lock, so the answer stays alive for the QueryInterface
      // below even if it is deleted in between.
      ObjectLock lock(this);
      const auto found = answers_.find(ID);
      if (found != answers_.end()) answer = found->second;
    }
    if (!answer) Global::ThrowRBTInvalidParam(kNoAnswerText);
    // QueryInterface adds the reference that the caller then owns.
    return answer->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  });
}

HRESULT CCustomizationRBTQuestion::AddAnswer(IDispatch** pVal) {
  return KxMethod(this, "AddAnswer", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    AnswerPtr answer;
    const HRESULT hr = MakeAnswer(answer);
    if (FAILED(hr)) return hr;
    {
      ObjectLock lock(this);
      answers_[answer->Id()] = answer;
    }
    // The answer is already in the map here, so the section counts as changed even if the
    // QueryInterface below fails.
    mark_->Set(true);
    return answer->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  });
}

HRESULT CCustomizationRBTQuestion::DeleteAnswer(LONG ID) {
  return KxMethod(this, "DeleteAnswer", [&]() -> HRESULT {
    AnswerPtr removed;  // released outside the lock
    {
      ObjectLock lock(this);
      const auto found = answers_.find(ID);
      // The throw comes before anything is changed, so an unknown id leaves both the answers and
      // the mark as they were.
      if (found == answers_.end()) Global::ThrowRBTInvalidParam(kNoAnswerText);
      removed = found->second;
      answers_.erase(found);
    }
    mark_->Set(true);
    return S_OK;
  });
}

HRESULT CCustomizationRBTQuestion::get_QuestionText(BSTR* pVal) {
  return KxMethod(this, "get_QuestionText", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Text().AllocSysString();
    return S_OK;
  });
}

HRESULT CCustomizationRBTQuestion::put_QuestionText(BSTR newVal) {
  return KxMethod(this, "put_QuestionText", [&]() -> HRESULT {
    {
      ObjectLock lock(this);
      text_ = newVal ? newVal : u"";
    }
    mark_->Set(true);
    return S_OK;
  });
}

HRESULT CCustomizationRBTQuestion::get_QuestionDescription(BSTR* pVal) {
  return KxMethod(this, "get_QuestionDescription", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // The description has no locking accessor of its own, so the lock is held here while the
    // string is copied for the caller.
    ObjectLock lock(this);
    *pVal = description_.AllocSysString();
    return S_OK;
  });
}

HRESULT CCustomizationRBTQuestion::put_QuestionDescription(BSTR newVal) {
  return KxMethod(this, "put_QuestionDescription", [&]() -> HRESULT {
    {
      ObjectLock lock(this);
      description_ = newVal ? newVal : u"";
    }
    mark_->Set(true);
    return S_OK;
  });
}

HRESULT CCustomizationRBTQuestion::get_QuestionOrder(LONG* pVal) {
  return KxMethod(this, "get_QuestionOrder", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Order();
    return S_OK;
  });
}

HRESULT CCustomizationRBTQuestion::put_QuestionOrder(LONG newVal) {
  return KxMethod(this, "put_QuestionOrder", [&]() -> HRESULT {
    {
      ObjectLock lock(this);
      order_ = newVal;
    }
    mark_->Set(true);
    return S_OK;
  });
}

HRESULT CCustomizationRBTQuestion::GetChangesText(BSTR* text) {
  return KxMethod(this, "GetChangesText", [&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = ChangesRecord().AllocSysString();
    return S_OK;
  });
}

HRESULT CCustomizationRBTQuestion::SetRiskKind(LONG kind) {
  return KxMethod(this, "SetRiskKind", [&]() -> HRESULT {
    // The range is checked before the lock and the store, so a refused kind changes nothing and
    // sets no mark. The section calls this for each new question with its own kind numbers, which
    // are 1 to 3.
    if (kind < 1 || kind > 3) Global::ThrowRBTInvalidParam(kNoRiskKindText);
    {
      ObjectLock lock(this);
      riskKind_ = kind;
    }
    mark_->Set(true);
    return S_OK;
  });
}

HRESULT CCustomizationRBTQuestion::GetAnswerCount(LONG* count) {
  return KxMethod(this, "GetAnswerCount", [&]() -> HRESULT {
    if (!count) return E_POINTER;
    ObjectLock lock(this);
    *count = static_cast<LONG>(answers_.size());
    return S_OK;
  });
}

HRESULT CCustomizationRBTQuestion::FindDuplicateAnswer(LONG* answerId) {
  return KxMethod(this, "FindDuplicateAnswer", [&]() -> HRESULT {
    if (!answerId) return E_POINTER;
    *answerId = -1;
    // Ids and texts are copied first, so every comparison below sees the same texts and runs
    // without a lock.
    std::vector<std::pair<LONG, CBstr>> texts;
    for (const AnswerPtr& answer : AnswersById()) texts.emplace_back(answer->Id(), answer->Text());
    for (const auto& [id, text] : texts) {
      for (const auto& [otherId, otherText] : texts) {
        // The compare ignores case. With 1 "Low", 2 "High" and 3 "low", id 1 differs from 2 and
        // matches 3, so the result is 3. The id check keeps an answer from matching itself.
        if (otherId != id && lstrcmpiW(text.GetString(), otherText.GetString()) == 0) {
          *answerId = otherId;
          return S_OK;
        }
      }
    }
    return S_OK;
  });
}
