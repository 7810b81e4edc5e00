/*
 * Serves the settings section from snapshots: readers work on the one Current() gives them, while
 * Modify copies the settings, changes the copy and puts it in place. Questions and thresholds are
 * stored per kind, so most public methods are thin calls into a helper that takes the kind.
 * Snapshots share the question objects, so a change made on a question itself shows in all of them
 * and does not pass through Modify. Either way the change ends up in the shared mark, which
 * get_Updated reports.
 */
#include "customization/rbt_section.h"

#include <utility>
#include <vector>

#include "customization/rbt_records.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/gen_exception.h"

namespace {

constexpr UINT kNoQuestionText = 465;
constexpr UINT kBILevelText = 467;
constexpr UINT kFPLevelText = 468;
constexpr UINT kTestingLevelText = 469;
constexpr UINT kFCLevelText = 626;

// These numbers select the question map and the thresholds as kind - 1, and AddQuestion also
// passes them to SetRiskKind, which accepts 1 to 3.
constexpr LONG kBI = 1;
constexpr LONG kFP = 2;
constexpr LONG kFC = 3;

// Turns a level counted from 1 into an array index: level 3 of 3 gives 2, while 0 or 4 throws with
// the caller's text before any array is touched.
size_t LevelIndex(LONG level, LONG count, UINT textId) {
  if (level < 1 || level > count) Global::ThrowRBTInvalidParam(textId);
  return static_cast<size_t>(level - 1);
}

// The caller owns the string and frees it with SysFreeString.
HRESULT GiveText(const WCHAR* text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocString(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The level's name in the database: one of three texts, or 5100 with the given string.
HRESULT Translate(LONG level, const WCHAR* const (&names)[3], UINT textId, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The output is nulled first because LevelIndex throws on an unknown level, and the caller must
  // not be left with a stale pointer.
  return GiveText(names[LevelIndex(level, 3, textId)], out);
}

// The compare ignores case, so "b" gives 2 with the names A, B, C. A null or unknown name throws
// with the same text for either table.
LONG LevelOfName(BSTR name, const WCHAR* const (&names)[3]) {
  for (LONG level = 1; level <= 3; ++level)
    if (name && lstrcmpiW(name, names[level - 1]) == 0) return level;
  Global::ThrowRBTInvalidParam(kBILevelText);
}

constexpr const WCHAR* kBINames[] = {u"A", u"B", u"C"};
constexpr const WCHAR* kNumberNames[] = {u"1", u"2", u"3"};
// The only table here with four names, so it is checked against a count of 4 and not passed to
// Translate.
constexpr const WCHAR* kTestingNames[] = {u"1-Full", u"2-Partial", u"3-Basic", u"4-None"};

}  // namespace

RBTSettings::RBTSettings() {
  // A threshold that was never put reads back as the unset number, which keeps it apart from a
  // real 0.
  for (auto& levels : thresholds) levels.fill(Global::kRBTUnset);
}

CCustomizationRBT::CCustomizationRBT() : CSnapshotSection(u"RBT") {}

// Every change of the settings themselves goes through here: copy, change, publish, mark. The
// callback works on a private copy and may throw.
template <class Change>
void CCustomizationRBT::Modify(Change&& change) {
  {
    // The lock is held from the copy to the exchange. Otherwise two changes could start from the
    // same snapshot, and the later one would drop the earlier.
    SectionLock lock(sectionLock_);
    auto next = std::make_shared<RBTSettings>(*snapshot_);
    // If the change throws, the copy is discarded, the old snapshot stays in place and the mark is
    // not set. DeleteQuestion relies on this for an unknown id.
    change(*next);
    // Readers that still hold the former snapshot keep it alive and go on seeing the old settings.
    snapshot_ = std::move(next);
  }
  mark_->Set(true);
}

// The question shares the section's mark and passes it on to its answers. Failure is thrown, so
// the result needs no check by the caller.
CCustomizationRBT::QuestionPtr CCustomizationRBT::MakeQuestion() {
  QuestionPtr question;
  const HRESULT hr = KxCreate<CCustomizationRBTQuestion>(&question, mark_);
  if (FAILED(hr)) throw CGenException(KxOLE_UNEXPECTED, u"A question could not be made.");
  return question;
}

HRESULT CCustomizationRBT::QuestionList(const char* method, LONG kind, IList** pVal) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // Each question, by ascending id, goes before the first one of an equal or greater order:
    // ascending orders, and the higher id first among equal ones.
    const std::shared_ptr<const RBTSettings> settings = Current();
    std::vector<std::pair<LONG, QuestionPtr>> ordered;
    // The local pointer keeps this snapshot, and so the map, alive while other threads publish new
    // ones.
    for (const auto& [id, question] : settings->questions[kind - 1]) {
      // The order is read once from the live question, so it may be newer than the snapshot, but
      // it stays fixed while the list is sorted.
      const LONG order = question->Order();
      // With orders 2, 1, 2 for the ids 5, 6, 7 the result is 6, 7, 5: the search stops at the
      // equal order of id 5, and id 7 goes in front of it. For equal values this is the reverse of
      // the question's get_Answers.
      auto at = ordered.begin();
      while (at != ordered.end() && at->first < order) ++at;
      ordered.insert(at, {order, question});
    }
    // The list reaches the caller only when complete. On a failure it is released here and the
    // output stays null. A kind without questions gives an empty list.
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& entry : ordered) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = static_cast<ICustomizationRBTQuestion*>(entry.second.p);
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationRBT::QuestionById(const char* method, LONG kind, LONG id, IDispatch** pVal) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // Holding the snapshot keeps the found entry valid until the caller's reference has been
    // added.
    const std::shared_ptr<const RBTSettings> settings = Current();
    const auto found = settings->questions[kind - 1].find(id);
    // Only the map of this kind is searched, so an id that belongs to a question of another kind
    // fails too.
    if (found == settings->questions[kind - 1].end()) Global::ThrowRBTInvalidParam(kNoQuestionText);
    *pVal = static_cast<ICustomizationRBTQuestion*>(found->second.p);
    (*pVal)->AddRef();
    return S_OK;
  });
}

HRESULT CCustomizationRBT::AddQuestion(const char* method, LONG kind, IDispatch** pVal) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    QuestionPtr question = MakeQuestion();
    // The kind is set before the question is published, so no reader finds it in a map with risk
    // kind 0.
    const HRESULT hr = question->SetRiskKind(kind);
    if (FAILED(hr)) return hr;
    const LONG id = question->Id();
    // The map stores its own reference, which leaves the local one to be detached and handed to
    // the caller. This must stay ahead of the Detach, which empties the local pointer.
    Modify([&](RBTSettings& next) { next.questions[kind - 1][id] = question; });
    *pVal = static_cast<ICustomizationRBTQuestion*>(question.Detach());
    return S_OK;
  });
}

HRESULT CCustomizationRBT::DeleteQuestion(const char* method, LONG kind, LONG id) {
  return KxMethod(this, method, [&]() -> HRESULT {
    // Only the new copy loses the question. Earlier snapshots and clients that hold it keep it
    // alive.
    Modify([&](RBTSettings& next) {
      if (next.questions[kind - 1].erase(id) == 0) Global::ThrowRBTInvalidParam(kNoQuestionText);
    });
    return S_OK;
  });
}

// The level is checked against 1 to 3 with the text of its kind.
HRESULT CCustomizationRBT::Threshold(const char* method, LONG kind, LONG level, UINT textId, LONG* pVal) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Current()->thresholds[kind - 1][LevelIndex(level, 3, textId)];
    return S_OK;
  });
}

HRESULT CCustomizationRBT::PutThreshold(const char* method, LONG kind, LONG level, UINT textId, LONG value) {
  return KxMethod(this, method, [&]() -> HRESULT {
    // The level is checked before Modify, so a wrong one costs no copy of the settings and leaves
    // the mark alone.
    const size_t index = LevelIndex(level, 3, textId);
    Modify([&](RBTSettings& next) { next.thresholds[kind - 1][index] = value; });
    return S_OK;
  });
}

// Finds the level from the top down, with each threshold counting as reached when the weight
// equals it. With thresholds 70, 40, 10 a weight of 70 gives 1, 55 gives 2, and 39 gives 3, as
// does 5. The thresholds are not sorted or checked, so the first one reached decides.
template <class Level>
HRESULT CCustomizationRBT::LevelOfWeight(const char* method, LONG kind, LONG weight, Level* pVal) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // The level-3 threshold is not consulted.
    const std::array<LONG, 3> thresholds = Current()->thresholds[kind - 1];
    *pVal = static_cast<Level>(weight >= thresholds[0] ? 1 : weight >= thresholds[1] ? 2 : 3);
    return S_OK;
  });
}

// The methods of the three kinds differ only in the kind and in the method name they hand to
// KxMethod.
HRESULT CCustomizationRBT::get_BIQuestions(IList** pVal) { return QuestionList("get_BIQuestions", kBI, pVal); }
HRESULT CCustomizationRBT::get_FPQuestions(IList** pVal) { return QuestionList("get_FPQuestions", kFP, pVal); }
HRESULT CCustomizationRBT::get_FCQuestions(IList** pVal) { return QuestionList("get_FCQuestions", kFC, pVal); }

HRESULT CCustomizationRBT::get_BIQuestionByID(LONG ID, IDispatch** pVal) {
  return QuestionById("get_BIQuestionByID", kBI, ID, pVal);
}
HRESULT CCustomizationRBT::get_FPQuestionByID(LONG ID, IDispatch** pVal) {
  return QuestionById("get_FPQuestionByID", kFP, ID, pVal);
}
HRESULT CCustomizationRBT::get_FCQuestionByID(LONG ID, IDispatch** pVal) {
  return QuestionById("get_FCQuestionByID", kFC, ID, pVal);
}

HRESULT CCustomizationRBT::AddBIQuestion(IDispatch** pVal) { return AddQuestion("AddBIQuestion", kBI, pVal); }
HRESULT CCustomizationRBT::AddFPQuestion(IDispatch** pVal) { return AddQuestion("AddFPQuestion", kFP, pVal); }
HRESULT CCustomizationRBT::AddFCQuestion(IDispatch** pVal) { return AddQuestion("AddFCQuestion", kFC, pVal); }

HRESULT CCustomizationRBT::DeleteBIQuestion(LONG ID) { return DeleteQuestion("DeleteBIQuestion", kBI, ID); }
HRESULT CCustomizationRBT::DeleteFPQuestion(LONG ID) { return DeleteQuestion("DeleteFPQuestion", kFP, ID); }
HRESULT CCustomizationRBT::DeleteFCQuestion(LONG ID) { return DeleteQuestion("DeleteFCQuestion", kFC, ID); }

HRESULT CCustomizationRBT::get_TestingPolicyMatrix(KxAPI_RBT_RISK_LEVELS RiskLevel, KxAPI_RBT_FC_LEVELS FCLevel,
                                                   KxAPI_RBT_TESTING_LEVELS* pVal) {
  return KxMethod(this, "get_TestingPolicyMatrix", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<KxAPI_RBT_TESTING_LEVELS>(Current()->policy.Matrix(RiskLevel, FCLevel));
    return S_OK;
  });
}

HRESULT CCustomizationRBT::put_TestingPolicyMatrix(KxAPI_RBT_RISK_LEVELS RiskLevel, KxAPI_RBT_FC_LEVELS FCLevel,
                                                   KxAPI_RBT_TESTING_LEVELS newVal) {
  return KxMethod(this, "put_TestingPolicyMatrix", [&]() -> HRESULT {
    // The levels are checked by the policy object inside the change, so whatever it throws leaves
    // the old settings in force.
    Modify([&](RBTSettings& next) { next.policy.SetMatrix(RiskLevel, FCLevel, newVal); });
    return S_OK;
  });
}

HRESULT CCustomizationRBT::get_TestingLevelPercentage(KxAPI_RBT_TESTING_LEVELS TestingLevel, LONG* pVal) {
  return KxMethod(this, "get_TestingLevelPercentage", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Current()->policy.Percentage(TestingLevel);
    return S_OK;
  });
}

HRESULT CCustomizationRBT::put_TestingLevelPercentage(KxAPI_RBT_TESTING_LEVELS TestingLevel, LONG newVal) {
  return KxMethod(this, "put_TestingLevelPercentage", [&]() -> HRESULT {
    Modify([&](RBTSettings& next) { next.policy.SetPercentage(TestingLevel, newVal); });
    return S_OK;
  });
}

HRESULT CCustomizationRBT::get_FPLevelTestingEffortInHours(KxAPI_RBT_FP_LEVELS, LONG*) { return E_NOTIMPL; }
HRESULT CCustomizationRBT::put_FPLevelTestingEffortInHours(KxAPI_RBT_FP_LEVELS, LONG) { return E_NOTIMPL; }

// Each kind brings its own text for a level out of range: 467 for BI, 468 for FP and 626 for FC.
HRESULT CCustomizationRBT::get_BILevelRiskLowerThreshold(KxAPI_RBT_BI_LEVELS BILevel, LONG* pVal) {
  return Threshold("get_BILevelRiskLowerThreshold", kBI, BILevel, kBILevelText, pVal);
}
HRESULT CCustomizationRBT::put_BILevelRiskLowerThreshold(KxAPI_RBT_BI_LEVELS BILevel, LONG newVal) {
  return PutThreshold("put_BILevelRiskLowerThreshold", kBI, BILevel, kBILevelText, newVal);
}
HRESULT CCustomizationRBT::get_FPLevelRiskLowerThreshold(KxAPI_RBT_FP_LEVELS FPLevel, LONG* pVal) {
  return Threshold("get_FPLevelRiskLowerThreshold", kFP, FPLevel, kFPLevelText, pVal);
}
HRESULT CCustomizationRBT::put_FPLevelRiskLowerThreshold(KxAPI_RBT_FP_LEVELS FPLevel, LONG newVal) {
  return PutThreshold("put_FPLevelRiskLowerThreshold", kFP, FPLevel, kFPLevelText, newVal);
}
HRESULT CCustomizationRBT::get_FCLevelRiskLowerThreshold(KxAPI_RBT_FC_LEVELS FCLevel, LONG* pVal) {
  return Threshold("get_FCLevelRiskLowerThreshold", kFC, FCLevel, kFCLevelText, pVal);
}
HRESULT CCustomizationRBT::put_FCLevelRiskLowerThreshold(KxAPI_RBT_FC_LEVELS FCLevel, LONG newVal) {
  return PutThreshold("put_FCLevelRiskLowerThreshold", kFC, FCLevel, kFCLevelText, newVal);
}

HRESULT CCustomizationRBT::get_DisplayedTimeUnits(BSTR* pVal) {
  return KxMethod(this, "get_DisplayedTimeUnits", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Current()->timeUnits.AllocSysString();
    return S_OK;
  });
}

HRESULT CCustomizationRBT::put_DisplayedTimeUnits(BSTR newVal) {
  return KxMethod(this, "put_DisplayedTimeUnits", [&]() -> HRESULT {
    // The text is copied before Modify, which keeps that work outside the section lock. Null is
    // stored as an empty text.
    const CBstr units(newVal ? newVal : u"");
    Modify([&](RBTSettings& next) { next.timeUnits = units; });
    return S_OK;
  });
}

// Reads the shared mark and not the snapshot, so a put on a question or an answer shows here as
// well.
HRESULT CCustomizationRBT::get_Updated(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_Updated", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = mark_->IsSet() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// The Failure Probability names answer the Business Criticality text when the level is unknown.
HRESULT CCustomizationRBT::TranslateFPLevel(KxAPI_RBT_FP_LEVELS FPLevelEnum, BSTR* pVal) {
  return KxMethod(this, "TranslateFPLevel",
                  [&]() -> HRESULT { return Translate(FPLevelEnum, kNumberNames, kBILevelText, pVal); });
}

// Level 1 gives "A" and level 3 gives "C".
HRESULT CCustomizationRBT::TranslateBILevel(KxAPI_RBT_BI_LEVELS BILevelEnum, BSTR* pVal) {
  return KxMethod(this, "TranslateBILevel",
                  [&]() -> HRESULT { return Translate(BILevelEnum, kBINames, kBILevelText, pVal); });
}

HRESULT CCustomizationRBT::TranslateFCLevel(KxAPI_RBT_FC_LEVELS FCLevelEnum, BSTR* pVal) {
  return KxMethod(this, "TranslateFCLevel",
                  [&]() -> HRESULT { return Translate(FCLevelEnum, kNumberNames, kFCLevelText, pVal); });
}

HRESULT CCustomizationRBT::TranslateTestingLevel(KxAPI_RBT_TESTING_LEVELS TestingLevelEnum, BSTR* pVal) {
  return KxMethod(this, "TranslateTestingLevel", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // Level 4 is valid here and gives "4-None". Level 5 throws, with the output already nulled.
    return GiveText(kTestingNames[LevelIndex(TestingLevelEnum, 4, kTestingLevelText)], pVal);
  });
}

// The enum type behind pVal sets the template's Level, so the result needs no cast here.
HRESULT CCustomizationRBT::CalcBILevelByAnswersWeight(LONG AnswersWeight, KxAPI_RBT_BI_LEVELS* pVal) {
  return LevelOfWeight("CalcBILevelByAnswersWeight", kBI, AnswersWeight, pVal);
}
HRESULT CCustomizationRBT::CalcFPLevelByAnswersWeight(LONG AnswersWeight, KxAPI_RBT_FP_LEVELS* pVal) {
  return LevelOfWeight("CalcFPLevelByAnswersWeight", kFP, AnswersWeight, pVal);
}
HRESULT CCustomizationRBT::CalcFCLevelByAnswersWeight(LONG AnswersWeight, KxAPI_RBT_FC_LEVELS* pVal) {
  return LevelOfWeight("CalcFCLevelByAnswersWeight", kFC, AnswersWeight, pVal);
}

HRESULT CCustomizationRBT::get_RiskCalculationMatrix(KxAPI_RBT_BI_LEVELS BILevel, KxAPI_RBT_FP_LEVELS FPLevel,
                                                     KxAPI_RBT_RISK_LEVELS* pVal) {
  return KxMethod(this, "get_RiskCalculationMatrix", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<KxAPI_RBT_RISK_LEVELS>(Current()->mapping.Matrix(BILevel, FPLevel));
    return S_OK;
  });
}

HRESULT CCustomizationRBT::put_RiskCalculationMatrix(KxAPI_RBT_BI_LEVELS BILevel, KxAPI_RBT_FP_LEVELS FPLevel,
                                                     KxAPI_RBT_RISK_LEVELS newVal) {
  return KxMethod(this, "put_RiskCalculationMatrix", [&]() -> HRESULT {
    // Only the two levels are checked. A risk level outside 1 to 3 is stored as it is, and
    // CRBTRiskMapping::ToText then refuses to write the matrix.
    Modify([&](RBTSettings& next) { next.mapping.SetMatrix(BILevel, FPLevel, newVal); });
    return S_OK;
  });
}

// The inverse of TranslateFPLevel: "2" gives level 2. An unknown name throws before the output is
// written.
HRESULT CCustomizationRBT::TranslateFPLevelDBNameToEnum(BSTR FPLevel, KxAPI_RBT_FP_LEVELS* pVal) {
  return KxMethod(this, "TranslateFPLevelDBNameToEnum", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<KxAPI_RBT_FP_LEVELS>(LevelOfName(FPLevel, kNumberNames));
    return S_OK;
  });
}

// The inverse of TranslateBILevel, except that case does not matter: "c" and "C" both give 3.
HRESULT CCustomizationRBT::TranslateBILevelDBNameToEnum(BSTR BILevel, KxAPI_RBT_BI_LEVELS* pVal) {
  return KxMethod(this, "TranslateBILevelDBNameToEnum", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<KxAPI_RBT_BI_LEVELS>(LevelOfName(BILevel, kBINames));
    return S_OK;
  });
}

HRESULT CCustomizationRBT::get_TestingEffortForFCLevel(KxAPI_RBT_FC_LEVELS FCLevel, LONG* pVal) {
  return KxMethod(this, "get_TestingEffortForFCLevel", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Current()->policy.EffortHours(FCLevel);
    return S_OK;
  });
}

HRESULT CCustomizationRBT::put_TestingEffortForFCLevel(KxAPI_RBT_FC_LEVELS FCLevel, LONG newVal) {
  return KxMethod(this, "put_TestingEffortForFCLevel", [&]() -> HRESULT {
    // Modify does not compare values, so putting the hours already stored still publishes a new
    // snapshot and sets the mark.
    Modify([&](RBTSettings& next) { next.policy.SetEffortHours(FCLevel, newVal); });
    return S_OK;
  });
}
