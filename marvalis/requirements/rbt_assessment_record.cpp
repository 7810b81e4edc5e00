// The assessment of a requirement's risk: the chosen answers per criterion, the levels they give
// and the effective values and risk the requirement shows.
#include "framework/kx_base_field.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comvariant.h"
#include "kx/comutil.h"
#include "requirements/rbt_record_calls.h"
#include "requirements/rbt_records.h"
#include "runtime/records/cfrec.h"

namespace {

// Indexed by kind: 0, 1 and 2 name the item that holds each criterion's answers in the stored
// text. ToText writes and FromText reads by the same position, so the order must match that of
// answers_.
constexpr const WCHAR* kAnswersItems[] = {u"RBT_REQ_ANSWERS_BI", u"RBT_REQ_ANSWERS_FP", u"RBT_REQ_ANSWERS_FC"};
// This table and the three after it run in parallel: 0 to 2 are the criteria, 3 is the risk.
// UpdateEffectiveLevel uses one index for all four, so a reordering of one alone would copy a
// value into another criterion's field.
constexpr const WCHAR* kAssessedFields[] = {u"RQ_RBT_BSNS_IMPACT", u"RQ_RBT_FAIL_PROB", u"RQ_RBT_FUNC_CMPLX",
                                            u"RQ_RBT_RISK"};
constexpr const WCHAR* kUseCustomFields[] = {u"RQ_RBT_USE_CUSTOM_BSNS_IMPACT", u"RQ_RBT_USE_CUSTOM_FAIL_PROB",
                                             u"RQ_RBT_USE_CUSTOM_FUNC_CMPLX", u"RQ_RBT_USE_CUSTOM_RISK"};
constexpr const WCHAR* kCustomFields[] = {u"RQ_RBT_CUSTOM_BSNS_IMPACT", u"RQ_RBT_CUSTOM_FAIL_PROB",
                                          u"RQ_RBT_CUSTOM_FUNC_CMPLX", u"RQ_RBT_CUSTOM_RISK"};
constexpr const WCHAR* kEffectiveFields[] = {u"RQ_RBT_EFFECTIVE_BSNS_IMPACT", u"RQ_RBT_EFFECTIVE_FAIL_PROB",
                                             u"RQ_RBT_EFFECTIVE_FUNC_CMPLX", u"RQ_RBT_EFFECTIVE_RISK"};

// Guards the index into answers_. Kind 3, the risk, has no answers of its own and is accepted by
// UpdateEffectiveLevel alone.
bool IsAssessedKind(LONG kind) { return kind >= 0 && kind <= 2; }

// A field read that holds no level: nothing, null or an empty text (an emptied text field reads so).
bool IsEmptyValue(const VARIANT& value) {
  return value.vt == VT_EMPTY || value.vt == VT_NULL || (value.vt == VT_BSTR && (!value.bstrVal || !*value.bstrVal));
}

// Two values are the same when their types and values are.
bool SameValue(const VARIANT& a, const VARIANT& b) { return _variant_t(a) == b; }

}  // namespace

CRBTAssessmentData::CRBTAssessmentData(CKxBaseField& owner) : CFrecField(owner, u"RQ_RBT_ASSESSMENT_DATA") {}

CRBTAssessmentData::~CRBTAssessmentData() = default;

// Drops the answers but keeps rbt_, so the customization section survives every reload.
void CRBTAssessmentData::Clear() {
  for (auto& kind : answers_) kind.clear();
}

// The section is fetched once and kept; later calls return at once without looking at link. The
// local pointer leaves rbt_ null after a failure, so the next call tries again.
HRESULT CRBTAssessmentData::EnsureCustomization(const CRemApiLinkXPtr& link) {
  if (rbt_) return S_OK;
  CComPtr<ICustomizationRBT2> rbt;
  const HRESULT hr = Global::GetProjectRBT(link, rbt);
  if (FAILED(hr)) return hr;
  rbt_ = rbt;
  return S_OK;
}

// The section must be there before the base class loads: its Load calls FromText, which looks up
// each stored answer through rbt_. Without it FindQuestion would fail for every question and all
// answers would be dropped.
HRESULT CRBTAssessmentData::Load(IDispatch* item, const CRemApiLinkXPtr& link, bool reset) {
  const HRESULT hr = EnsureCustomization(link);
  if (FAILED(hr)) return hr;
  return CFrecField::Load(item, link, reset);
}

// A kind other than 0 or 1 ends up at the FC questions, so callers check the kind first. A call
// that succeeds without an object counts as E_FAIL, so found is set whenever the result is a
// success.
HRESULT CRBTAssessmentData::FindQuestion(LONG kind, LONG question, CComPtr<ICustomizationRBTQuestion>& found) {
  found.Release();
  if (!rbt_) return E_FAIL;
  CComPtr<IDispatch> object;
  HRESULT hr = kind == 0   ? rbt_->get_BIQuestionByID(question, &object)
               : kind == 1 ? rbt_->get_FPQuestionByID(question, &object)
                           : rbt_->get_FCQuestionByID(question, &object);
  if (FAILED(hr)) return hr;
  if (!object) return E_FAIL;
  return object->QueryInterface(KxIidOf<ICustomizationRBTQuestion>(), reinterpret_cast<void**>(&found));
}

// The answer is looked up within its question, so an answer id is valid for that question alone.
// The question must not be null.
HRESULT CRBTAssessmentData::FindAnswer(ICustomizationRBTQuestion* question, LONG answer,
                                       CComPtr<ICustomizationRBTAnswer>& found) {
  found.Release();
  CComPtr<IDispatch> object;
  const HRESULT hr = question->get_AnswerByID(answer, &object);
  if (FAILED(hr)) return hr;
  if (!object) return E_FAIL;
  return object->QueryInterface(KxIidOf<ICustomizationRBTAnswer>(), reinterpret_cast<void**>(&found));
}

// Gives -1 when the count can't be had. No set of answers is smaller than that, so AssessLevel
// then goes on with the answers it holds.
LONG CRBTAssessmentData::QuestionCount(LONG kind) {
  if (!rbt_) return -1;
  CComPtr<IList> questions;
  const HRESULT hr = kind == 0   ? rbt_->get_BIQuestions(&questions)
                     : kind == 1 ? rbt_->get_FPQuestions(&questions)
                                 : rbt_->get_FCQuestions(&questions);
  LONG count = -1;
  if (FAILED(hr) || !questions || FAILED(questions->get_Count(&count))) return -1;
  return count;
}

// Runs from Load on a reset or when the stored text is empty, after Clear has emptied the answers.
// It writes to the item: the three assessed levels are emptied, while the assessed risk at index 3
// stays as it is. The first failing put ends the loop.
HRESULT CRBTAssessmentData::SetDefaults(IDispatch* item, const CRemApiLinkXPtr& link) {
  CComVariant empty;
  for (LONG kind = 0; kind <= 2; ++kind) {
    const HRESULT hr = PutField(kAssessedFields[kind], empty, item, link);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The outer record holds one item per criterion, and that item's text is itself a run of small
// records, each with a question id in Q and an answer id in A.
HRESULT CRBTAssessmentData::FromText(const WCHAR* text) {
  return Global::RBTRecordCall([&]() -> HRESULT {
    Clear();
    CFRec record(text ? text : u"");
    if (record.ReadRecord() != 1) return E_FAIL;
    for (LONG kind = 0; kind <= 2; ++kind) {
      const WCHAR* pairs = record.GetValue(kAnswersItems[kind]);
      CFRec reader(pairs ? pairs : u"");
      for (;;) {
        // 0 ends the run, 1 is a record read, and any other result rejects the whole text.
        const int read = reader.ReadRecord();
        if (read == 0) break;
        if (read != 1) return E_FAIL;
        const LONG question = reader.GetLongValue(u"Q");
        const LONG answer = reader.GetLongValue(u"A");
        CComPtr<ICustomizationRBTQuestion> found;
        CComPtr<ICustomizationRBTAnswer> chosen;
        // An answer whose question or answer id the project's customization doesn't give is
        // skipped, not treated as an error. It then doesn't count in AssessLevel and is gone from
        // the field after the next Save.
        if (FindQuestion(kind, question, found) != S_OK || !found) continue;
        if (FindAnswer(found, answer, chosen) != S_OK || !chosen) continue;
        // If a question occurs twice in the text, the later answer wins.
        answers_[static_cast<size_t>(kind)][question] = answer;
      }
    }
    return S_OK;
  });
}

// Writes the form FromText reads. A criterion without answers still gets its item, with an empty
// text.
HRESULT CRBTAssessmentData::ToText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return Global::RBTRecordCall([&]() -> HRESULT {
    CFRec record;
    for (size_t kind = 0; kind < answers_.size(); ++kind) {
      CBstr pairs;
      for (const auto& [question, answer] : answers_[kind]) {
        CFRec pair;
        pair.AddLong(u"Q", question);
        pair.AddLong(u"A", answer);
        // The pair records are simply joined end to end; FromText takes them apart again with
        // repeated ReadRecord calls.
        pairs += pair.GetRecordString();
      }
      record.AddItem(kAnswersItems[kind], pairs.GetString());
    }
    *text = record.GetRecordString().AllocSysString();
    return S_OK;
  });
}

// Tells an unanswered question from an unknown one: a known question without an answer gives -1
// and S_FALSE, while an unknown one gives FindQuestion's error and leaves 0. Callers that test
// with FAILED alone must look at the value too.
HRESULT CRBTAssessmentData::get_ChosenAnswerForQuestion(LONG kind, LONG question, IDispatch* item,
                                                        const CRemApiLinkXPtr& link, LONG* answer) {
  if (!answer) return E_POINTER;
  *answer = 0;
  if (!IsAssessedKind(kind)) return E_INVALIDARG;
  HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationRBTQuestion> found;
  hr = FindQuestion(kind, question, found);
  if (FAILED(hr)) return hr;
  const auto& chosen = answers_[static_cast<size_t>(kind)];
  const auto at = chosen.find(question);
  if (at == chosen.end()) {
    *answer = -1;
    return S_FALSE;
  }
  *answer = at->second;
  return S_OK;
}

// An answer of -1 withdraws the choice; other ids are stored after a check. Load comes first
// because Save rewrites the whole field, so the other answers must be in memory. The level is not
// worked out here; that is AssessLevel's part.
HRESULT CRBTAssessmentData::put_ChosenAnswerForQuestion(LONG kind, LONG question, LONG answer, IDispatch* item,
                                                        const CRemApiLinkXPtr& link) {
  if (!IsAssessedKind(kind)) return E_INVALIDARG;
  HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  auto& chosen = answers_[static_cast<size_t>(kind)];
  if (answer == -1) {
    chosen.erase(question);
  } else {
    // Both ids must be known to the customization, or the call fails before answers_ is changed
    // and nothing is saved.
    CComPtr<ICustomizationRBTQuestion> found;
    hr = FindQuestion(kind, question, found);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationRBTAnswer> known;
    hr = FindAnswer(found, answer, known);
    if (FAILED(hr)) return hr;
    chosen[question] = answer;
  }
  return Save(item, link);
}

// Turns a criterion's answers into its assessed level. S_OK means a level was stored, S_FALSE that
// answers are missing and the level was emptied.
HRESULT CRBTAssessmentData::AssessLevel(LONG kind, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!IsAssessedKind(kind)) return E_INVALIDARG;
  HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  const auto& chosen = answers_[static_cast<size_t>(kind)];
  // Each question needs an answer before there is a level: with 4 questions and 3 answers the
  // assessed field is emptied, so no level from an earlier, complete set remains.
  if (static_cast<LONG>(chosen.size()) < QuestionCount(kind)) {
    hr = PutField(kAssessedFields[kind], CComVariant(), item, link);
    return FAILED(hr) ? hr : S_FALSE;
  }
  // The weights come from the customization at this moment, not from the stored text, so a changed
  // weight takes effect at the next assessment. Weights of 10, 20 and 5 give 35, which the section
  // then maps to a level.
  LONG weights = 0;
  for (const auto& [question, answer] : chosen) {
    CComPtr<ICustomizationRBTQuestion> found;
    hr = FindQuestion(kind, question, found);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationRBTAnswer> known;
    hr = FindAnswer(found, answer, known);
    if (FAILED(hr)) return hr;
    LONG weight = 0;
    hr = known->get_AnswerWeight(&weight);
    if (FAILED(hr)) return hr;
    weights += weight;
  }
  // The criteria have separate enum types and section calls, hence three branches with the same
  // two steps: sum to level, then level to the name that is stored.
  CComBSTR name;
  if (kind == 0) {
    KxAPI_RBT_BI_LEVELS level{};
    hr = rbt_->CalcBILevelByAnswersWeight(weights, &level);
    if (SUCCEEDED(hr)) hr = rbt_->TranslateBILevel(level, &name);
  } else if (kind == 1) {
    KxAPI_RBT_FP_LEVELS level{};
    hr = rbt_->CalcFPLevelByAnswersWeight(weights, &level);
    if (SUCCEEDED(hr)) hr = rbt_->TranslateFPLevel(level, &name);
  } else {
    KxAPI_RBT_FC_LEVELS level{};
    hr = rbt_->CalcFCLevelByAnswersWeight(weights, &level);
    if (SUCCEEDED(hr)) hr = rbt_->TranslateFCLevel(level, &name);
  }
  if (FAILED(hr)) return hr;
  hr = PutField(kAssessedFields[kind], CComVariant(static_cast<BSTR>(name) ? static_cast<const WCHAR*>(name) : u""),
                item, link);
  return FAILED(hr) ? hr : S_OK;
}

// Copies the custom or the assessed value into the effective field. Kind 3, the risk, is allowed
// here. It works on the item's fields alone and so needs no Load.
HRESULT CRBTAssessmentData::UpdateEffectiveLevel(LONG kind, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (kind < 0 || kind > 3) return E_INVALIDARG;
  return Global::RBTRecordCall([&]() -> HRESULT {
    CComVariant flag;
    HRESULT hr = ReadField(kUseCustomFields[kind], &flag, item, link);
    if (FAILED(hr)) return hr;
    // An empty variant converts to an empty text, which counts as not custom below.
    if (flag.vt != VT_BSTR) {
      hr = flag.ChangeType(VT_BSTR);
      if (FAILED(hr)) return hr;
    }
    // The comparison is exact: "Y" picks the custom field, while "y", "N" or an empty text picks
    // the assessed one.
    const bool custom = flag.bstrVal && lstrcmpW(flag.bstrVal, u"Y") == 0;
    CComVariant source;
    hr = ReadField(custom ? kCustomFields[kind] : kAssessedFields[kind], &source, item, link);
    if (FAILED(hr)) return hr;
    CComVariant effective;
    hr = ReadField(kEffectiveFields[kind], &effective, item, link);
    if (FAILED(hr)) return hr;
    // An equal value is not put again, so repeated calls don't touch the field.
    if (SameValue(source, effective)) return S_OK;
    hr = PutField(kEffectiveFields[kind], source, item, link);
    return FAILED(hr) ? hr : S_OK;
  });
}

// Works from the effective levels, not the assessed ones, so UpdateEffectiveLevel must have run
// for kinds 0 and 1 before, and must run for kind 3 after, to carry the new risk into its
// effective field. Functional complexity, kind 2, plays no part. Load also makes sure rbt_ is set
// for the calls below.
HRESULT CRBTAssessmentData::CalculateRisk(IDispatch* item, const CRemApiLinkXPtr& link) {
  HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  return Global::RBTRecordCall([&]() -> HRESULT {
    CComVariant business;
    HRESULT read = ReadField(kEffectiveFields[0], &business, item, link);
    if (FAILED(read)) return read;
    CComVariant failure;
    read = ReadField(kEffectiveFields[1], &failure, item, link);
    if (FAILED(read)) return read;
    // Without both levels there is no risk: the assessed risk is emptied, not left at its former
    // value, and the call still succeeds.
    if (IsEmptyValue(business) || IsEmptyValue(failure)) {
      read = PutField(kAssessedFields[3], CComVariant(), item, link);
      return FAILED(read) ? read : S_OK;
    }
    // The translation calls below take texts, so values of other types are converted first.
    if (business.vt != VT_BSTR && FAILED(read = business.ChangeType(VT_BSTR))) return read;
    if (failure.vt != VT_BSTR && FAILED(read = failure.ChangeType(VT_BSTR))) return read;
    KxAPI_RBT_BI_LEVELS bi{};
    read = rbt_->TranslateBILevelDBNameToEnum(business.bstrVal, &bi);
    if (FAILED(read)) return read;
    KxAPI_RBT_FP_LEVELS fp{};
    read = rbt_->TranslateFPLevelDBNameToEnum(failure.bstrVal, &fp);
    if (FAILED(read)) return read;
    KxAPI_RBT_RISK_LEVELS risk{};
    // The project's matrix decides the risk, with the business impact as first index and the
    // failure probability as second.
    read = rbt_->get_RiskCalculationMatrix(bi, fp, &risk);
    if (FAILED(read)) return read;
    CComBSTR name;
    // The risk's name comes from the business impact translation, so the cast relies on both enums
    // using the same numbers for the same levels.
    read = rbt_->TranslateBILevel(static_cast<KxAPI_RBT_BI_LEVELS>(risk), &name);
    if (FAILED(read)) return read;
    read = PutField(kAssessedFields[3], CComVariant(static_cast<BSTR>(name) ? static_cast<const WCHAR*>(name) : u""),
                    item, link);
    return FAILED(read) ? read : S_OK;
  });
}
