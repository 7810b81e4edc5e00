// The analysis result and the analysis setup of a requirement's risk-based testing (the records' shared
// load and save: rbt_field_record.cpp; the assessment: rbt_assessment_record.cpp).
#include "requirements/rbt_records.h"

#include <cmath>
#include <limits>

#include "customization/rbt_records.h"
#include "kx/com/combstr.h"
#include "requirements/rbt_record_calls.h"
#include "runtime/errors/module_strings.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

constexpr UINT kCorruptRecordText = 350;
constexpr UINT kNoSuchLevelText = 475;

// The position is the index into scalars_, and the getters below pass it to Scalar as a fixed
// number from 0 to 5. An entry that is moved or inserted shifts what they return. scalars_ must
// not be longer than this table, since the loops run to its size.
constexpr const WCHAR* kResultScalars[] = {
    u"RBT_ANALYSIS_RESULT_ANALYZED_TESTING_EFFORTS_IN_HOURS", u"RBT_ANALYSIS_RESULT_CUSTOMIZED_TESTING_EFFORTS_IN_HOURS",
    u"RBT_ANALYSIS_AGG_RND_EFFORTS_IN_HOURS",                 u"RBT_ANALYSIS_COUNT_IGNORED_REQS",
    u"RBT_ANALYSIS_COUNT_CUSTOM_REQS",                        u"RBT_ANALYSIS_COUNT_UNANALIZABLE_REQS"};
constexpr WCHAR kDistribution[] = u"RBT_ANALYSIS_NONCUSTOMIZED_TL_OR_TE_DISTRIBUTION";
// Rows and columns both run high, medium, low, so level 1 in the getters means high and level 3
// means low.
constexpr const WCHAR* kRiskRows[] = {u"RBT_RISK_HIGH", u"RBT_RISK_MEDIUM", u"RBT_RISK_LOW"};
constexpr const WCHAR* kFcColumns[] = {u"RBT_FC_HIGH", u"RBT_FC_MEDIUM", u"RBT_FC_LOW"};

constexpr WCHAR kSetupFilter[] = u"RBT_ANALYSIS_SETUP_FILTER";
constexpr WCHAR kSetupHours[] = u"RBT_ANALYSIS_SETUP_AVAILABLE_TIME_IN_HOURS";
constexpr WCHAR kSetupPolicy[] = u"RBT_ANALYSIS_SETUP_POLICY";

// The caller owns the string handed out and must free it with SysFreeString.
HRESULT HandOut(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  return S_OK;
}

// hours x percentage / 100 rounded half up, 1 for a result between 0 and 1. The product is taken
// in 64 bits (hours and percentages are stored without a range check); the quotient is kept in
// single precision and the result held within 32 bits.
LONG EffortHours(LONG hours, LONG percentage) {
  // 10 hours at 25 percent: the product is 250, x is 2.5, adding 0.5 gives 3.0, and the result is
  // 3.
  const LONGLONG product = static_cast<LONGLONG>(hours) * static_cast<LONGLONG>(percentage);
  const float x = static_cast<float>(static_cast<double>(product) * 0.01);
  // A small but real effort must not vanish: 1 hour at 30 percent gives 0.3 and counts as 1, while
  // exactly 0 stays 0.
  if (x > 0.0f && x < 1.0f) return 1;
  const double rounded = std::trunc(static_cast<double>(x) + 0.5);
  // The limits are tested before the cast, because converting a double outside the range of LONG
  // is undefined.
  if (rounded >= static_cast<double>(std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(rounded);
}

}  // namespace

// ---- the analysis result ----

CRBTAnalysisResultData::CRBTAnalysisResultData(CKxBaseField& owner)
    : CFrecField(owner, u"RQ_RBT_ANALYSIS_RESULT_DATA") {
  // A virtual call in a constructor stays within this class, so this fills its own arrays before
  // any Load.
  Clear();
}

// kRBTRecordUnset means "no result yet" and differs from 0, which is a valid result. IsAnalyzed
// depends on the difference.
void CRBTAnalysisResultData::Clear() {
  scalars_.fill(kRBTRecordUnset);
  matrix_.fill(kRBTRecordUnset);
}

// An empty stored text means no analysis has been made. Unlike the assessment record, this writes
// nothing to the item.
HRESULT CRBTAnalysisResultData::SetDefaults(IDispatch*, const CRemApiLinkXPtr&) {
  Clear();
  return S_OK;
}

// The text is nested three deep: the result record holds the distribution, that holds a record per
// risk level, and each of those holds a cell per FC level.
HRESULT CRBTAnalysisResultData::FromText(const WCHAR* text) {
  return Global::RBTRecordCall([&]() -> HRESULT {
    Clear();
    CFRec record(text ? text : u"");
    // Thrown rather than returned, so that RBTRecordCall passes on the message along with the
    // code.
    if (record.ReadRecord() != 1)
      throw CGenException(KxOLE_DATA_CORRUPTION, CBstrFromResourceId(kCorruptRecordText).GetString());
    for (size_t i = 0; i < scalars_.size(); ++i) scalars_[i] = Global::RBTNumber(record.GetValue(kResultScalars[i]));
    CFRec distribution;
    Global::OpenRequiredRecord(record, kDistribution, distribution);
    CFRec rows[3];
    // All three rows are opened before the first cell is stored, so an exception from opening one
    // leaves the whole matrix unset.
    for (size_t row = 0; row < 3; ++row) Global::OpenRequiredRecord(distribution, kRiskRows[row], rows[row]);
    // Cells lie row by row: medium risk (row 1) with low FC (column 2) is at 1 * 3 + 2 = 5.
    for (size_t row = 0; row < 3; ++row)
      for (size_t fc = 0; fc < 3; ++fc) matrix_[row * 3 + fc] = Global::RBTNumber(rows[row].GetValue(kFcColumns[fc]));
    return S_OK;
  });
}

// Built from the inside out, since each inner record goes into the outer one as finished text:
// cells, then rows, then the distribution. Unset values are written as the number kRBTRecordUnset.
HRESULT CRBTAnalysisResultData::ToText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return Global::RBTRecordCall([&]() -> HRESULT {
    CFRec distribution;
    for (size_t row = 0; row < 3; ++row) {
      CFRec cells;
      for (size_t fc = 0; fc < 3; ++fc) cells.AddLong(kFcColumns[fc], matrix_[row * 3 + fc]);
      distribution.AddItem(kRiskRows[row], cells.GetRecordString().GetString());
    }
    CFRec record;
    for (size_t i = 0; i < scalars_.size(); ++i) record.AddLong(kResultScalars[i], scalars_[i]);
    record.AddItem(kDistribution, distribution.GetRecordString().GetString());
    return HandOut(record.GetRecordString(), text);
  });
}

// One unset scalar or cell is enough for a false answer; zeros count as analyzed. A failed load
// gives VARIANT_FALSE and the error.
HRESULT CRBTAnalysisResultData::IsAnalyzed(IDispatch* item, const CRemApiLinkXPtr& link, VARIANT_BOOL* analyzed) {
  if (!analyzed) return E_POINTER;
  *analyzed = VARIANT_FALSE;
  const HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  bool all = true;
  for (LONG value : scalars_) all = all && value != kRBTRecordUnset;
  for (LONG value : matrix_) all = all && value != kRBTRecordUnset;
  *analyzed = all ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The index is not checked, so callers must keep it below the size of scalars_. The value is 0
// when the load fails and kRBTRecordUnset, with S_OK, when there is no analysis.
HRESULT CRBTAnalysisResultData::Scalar(size_t index, IDispatch* item, const CRemApiLinkXPtr& link, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  const HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  *value = scalars_[index];
  return S_OK;
}

// This getter and the five after it differ just in the position they pass; the entry at that
// position in kResultScalars tells which stored item is returned.
HRESULT CRBTAnalysisResultData::AnalysisResultAnalyzedDurationInHours(IDispatch* item, const CRemApiLinkXPtr& link,
                                                                      LONG* value) {
  return Scalar(0, item, link, value);
}
HRESULT CRBTAnalysisResultData::AnalysisResultCustomizedDurationInHours(IDispatch* item, const CRemApiLinkXPtr& link,
                                                                        LONG* value) {
  return Scalar(1, item, link, value);
}
HRESULT CRBTAnalysisResultData::AnalysisResultAggregatedRNDEffortsInHours(IDispatch* item, const CRemApiLinkXPtr& link,
                                                                          LONG* value) {
  return Scalar(2, item, link, value);
}
HRESULT CRBTAnalysisResultData::AnalysisResultCountIgnoredRequirements(IDispatch* item, const CRemApiLinkXPtr& link,
                                                                       LONG* value) {
  return Scalar(3, item, link, value);
}
HRESULT CRBTAnalysisResultData::AnalysisResultCountCustomizedRequirements(IDispatch* item, const CRemApiLinkXPtr& link,
                                                                          LONG* value) {
  return Scalar(4, item, link, value);
}
HRESULT CRBTAnalysisResultData::AnalysisResultCountUnanalyzableRequirements(IDispatch* item,
                                                                            const CRemApiLinkXPtr& link, LONG* value) {
  return Scalar(5, item, link, value);
}

// Levels count from 1 here but from 0 in the matrix: risk 2 and FC 3 give (2 - 1) * 3 + (3 - 1) =
// 5, medium risk with low FC.
HRESULT CRBTAnalysisResultData::AnalysisResultCountNonCustomizedRequirements(LONG riskLevel, LONG fcLevel,
                                                                             IDispatch* item,
                                                                             const CRemApiLinkXPtr& link, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  const HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  // Checked after the load, so a load error is reported first. A level outside 1 to 3 gives both
  // the unset value and an error.
  if (riskLevel < 1 || riskLevel > 3 || fcLevel < 1 || fcLevel > 3) {
    *value = kRBTRecordUnset;
    return Global::MakeKxError(KxOLE_INVALID_PARAM, kNoSuchLevelText, GUID_NULL, GUID_NULL);
  }
  *value = matrix_[static_cast<size_t>((riskLevel - 1) * 3 + (fcLevel - 1))];
  return S_OK;
}

// Load brings in the other scalars and the matrix, which Save writes back unchanged with the new
// hours.
HRESULT CRBTAnalysisResultData::SetAnalyzedDuration(LONG hours, IDispatch* item, const CRemApiLinkXPtr& link) {
  const HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  scalars_[0] = hours;
  return Save(item, link);
}

// ---- the analysis setup ----

CRBTAnalysisSetupData::CRBTAnalysisSetupData(CKxBaseField& owner) : CFrecField(owner, u"RQ_RBT_ANALYSIS_SETUP_DATA") {
  Clear();
}

// The hours become unset here but 0 in SetDefaults, so a setup that was never stored reads as 0
// hours after a Load.
void CRBTAnalysisSetupData::Clear() {
  filter_.Empty();
  hours_ = kRBTRecordUnset;
  policy_.Clear();
}

// Shared by SetDefaults and ResetPolicyToDefaults. The text is parsed into a local policy, so an
// exception on the way leaves policy_ as it was.
HRESULT CRBTAnalysisSetupData::LoadDefaultPolicy(const CRemApiLinkXPtr& link) {
  return Global::RBTRecordCall([&]() -> HRESULT {
    CBstr text;
    const HRESULT hr = Global::GetDefaultPolicyText(link, text);
    if (FAILED(hr)) return hr;
    CRBTTestingPolicy policy;
    policy.FromText(text.GetString());
    policy_ = policy;
    return S_OK;
  });
}

// The policy comes first as the step that can fail. The defaults are set in memory alone; the item
// keeps its empty field until a Save.
HRESULT CRBTAnalysisSetupData::SetDefaults(IDispatch*, const CRemApiLinkXPtr& link) {
  const HRESULT hr = LoadDefaultPolicy(link);
  if (FAILED(hr)) return hr;
  filter_.Empty();
  hours_ = 0;
  return S_OK;
}

HRESULT CRBTAnalysisSetupData::FromText(const WCHAR* text) {
  return Global::RBTRecordCall([&]() -> HRESULT {
    CFRec record(text ? text : u"");
    static_cast<void>(record.ReadRecord());
    const WCHAR* filter = record.GetValue(kSetupFilter);
    // A missing filter item reads as an empty filter, not as an error.
    filter_ = filter ? filter : u"";
    hours_ = Global::RBTNumber(record.GetValue(kSetupHours));
    // The opened record serves as a check of the policy item; its content isn't used, as policy_
    // parses the same item's text itself.
    CFRec policy;
    Global::OpenRequiredRecord(record, kSetupPolicy, policy);
    policy_.FromText(record.GetValue(kSetupPolicy));
    return S_OK;
  });
}

// The policy makes its own record text, which is stored as one item beside the filter and the
// hours.
HRESULT CRBTAnalysisSetupData::ToText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return Global::RBTRecordCall([&]() -> HRESULT {
    const CBstr policy = policy_.ToText();
    CFRec record;
    record.AddItem(kSetupFilter, filter_.GetString());
    record.AddLong(kSetupHours, hours_);
    record.AddItem(kSetupPolicy, policy.GetString());
    return HandOut(record.GetRecordString(), text);
  });
}

// The outer RBTRecordCall covers the policy lookup, which lies outside the frame within Load, so
// an exception from it still becomes an error result. The output is not written on failure.
HRESULT CRBTAnalysisSetupData::get_TestingPolicyMatrix(LONG riskLevel, LONG fcLevel, IDispatch* item,
                                                       const CRemApiLinkXPtr& link, LONG* level) {
  if (!level) return E_POINTER;
  return Global::RBTRecordCall([&]() -> HRESULT {
    const HRESULT hr = Load(item, link, false);
    if (FAILED(hr)) return hr;
    *level = policy_.Matrix(riskLevel, fcLevel);
    return S_OK;
  });
}

// The change must come after Load, which replaces the whole setup with the stored one. If
// SetMatrix throws, Save isn't reached and the field keeps its text.
HRESULT CRBTAnalysisSetupData::put_TestingPolicyMatrix(LONG riskLevel, LONG fcLevel, LONG level, IDispatch* item,
                                                       const CRemApiLinkXPtr& link) {
  return Global::RBTRecordCall([&]() -> HRESULT {
    const HRESULT hr = Load(item, link, false);
    if (FAILED(hr)) return hr;
    policy_.SetMatrix(riskLevel, fcLevel, level);
    return Save(item, link);
  });
}

HRESULT CRBTAnalysisSetupData::get_TestingLevelPercentage(LONG testingLevel, IDispatch* item,
                                                          const CRemApiLinkXPtr& link, LONG* percentage) {
  if (!percentage) return E_POINTER;
  return Global::RBTRecordCall([&]() -> HRESULT {
    const HRESULT hr = Load(item, link, false);
    if (FAILED(hr)) return hr;
    *percentage = policy_.Percentage(testingLevel);
    return S_OK;
  });
}

// The percentage is handed to the policy as given, and the whole setup is saved with it.
HRESULT CRBTAnalysisSetupData::put_TestingLevelPercentage(LONG testingLevel, LONG percentage, IDispatch* item,
                                                          const CRemApiLinkXPtr& link) {
  return Global::RBTRecordCall([&]() -> HRESULT {
    const HRESULT hr = Load(item, link, false);
    if (FAILED(hr)) return hr;
    policy_.SetPercentage(testingLevel, percentage);
    return Save(item, link);
  });
}

// These are the hours an FC level takes at 100 percent; get_TestingEffortInHoursFromPolicyMatrix
// scales them by the testing level's percentage.
HRESULT CRBTAnalysisSetupData::get_TestingEffortForFCLevel(LONG fcLevel, IDispatch* item, const CRemApiLinkXPtr& link,
                                                           LONG* hours) {
  if (!hours) return E_POINTER;
  return Global::RBTRecordCall([&]() -> HRESULT {
    const HRESULT hr = Load(item, link, false);
    if (FAILED(hr)) return hr;
    *hours = policy_.EffortHours(fcLevel);
    return S_OK;
  });
}

HRESULT CRBTAnalysisSetupData::put_TestingEffortForFCLevel(LONG fcLevel, LONG hours, IDispatch* item,
                                                           const CRemApiLinkXPtr& link) {
  return Global::RBTRecordCall([&]() -> HRESULT {
    const HRESULT hr = Load(item, link, false);
    if (FAILED(hr)) return hr;
    policy_.SetEffortHours(fcLevel, hours);
    return Save(item, link);
  });
}

// Gives 0 both when the load fails and when no setup has been stored, so the result code has to be
// looked at.
HRESULT CRBTAnalysisSetupData::get_AvailableTimeInHours(IDispatch* item, const CRemApiLinkXPtr& link, LONG* hours) {
  if (!hours) return E_POINTER;
  *hours = 0;
  const HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  *hours = hours_;
  return S_OK;
}

HRESULT CRBTAnalysisSetupData::put_AvailableTimeInHours(LONG hours, IDispatch* item, const CRemApiLinkXPtr& link) {
  const HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  hours_ = hours;
  return Save(item, link);
}

// An empty filter comes back as a null BSTR with S_OK, so callers must take null as "no filter".
HRESULT CRBTAnalysisSetupData::get_AnalysisFilter(IDispatch* item, const CRemApiLinkXPtr& link, BSTR* filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  const HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  if (!filter_.IsEmpty()) *filter = filter_.AllocSysString();
  return S_OK;
}

// Assigned after Load, as the Clear inside it would otherwise wipe the new filter.
HRESULT CRBTAnalysisSetupData::put_AnalysisFilter(BSTR filter, IDispatch* item, const CRemApiLinkXPtr& link) {
  const HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  filter_ = KxBstrText(filter);
  return Save(item, link);
}

// Chains three lookups: risk and FC level give a testing level, that gives a percentage, and the
// FC level gives its full hours. With 50 percent and 8 hours the result is 4.
HRESULT CRBTAnalysisSetupData::get_TestingEffortInHoursFromPolicyMatrix(LONG riskLevel, LONG fcLevel, IDispatch* item,
                                                                        const CRemApiLinkXPtr& link, LONG* hours) {
  if (!hours) return E_POINTER;
  return Global::RBTRecordCall([&]() -> HRESULT {
    const HRESULT hr = Load(item, link, false);
    if (FAILED(hr)) return hr;
    const LONG level = policy_.Matrix(riskLevel, fcLevel);
    const LONG percentage = policy_.Percentage(level);
    // This is the policy's own EffortHours, the full hours of the FC level; the function of the
    // same name at the top of the file then applies the percentage.
    const LONG effort = policy_.EffortHours(fcLevel);
    *hours = EffortHours(effort, percentage);
    return S_OK;
  });
}

// Replaces the policy alone. The filter and the hours are loaded first so that Save keeps them; a
// Load with reset would put those back to their defaults too.
HRESULT CRBTAnalysisSetupData::ResetPolicyToDefaults(IDispatch* item, const CRemApiLinkXPtr& link) {
  HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  hr = LoadDefaultPolicy(link);
  if (FAILED(hr)) return hr;
  return Save(item, link);
}

// The text is made anew from the loaded setup, not copied from the field, so a setup that was
// never stored yields the defaults with the project's policy instead of an empty text.
HRESULT CRBTAnalysisSetupData::SetupText(IDispatch* item, const CRemApiLinkXPtr& link, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  const HRESULT hr = Load(item, link, false);
  if (FAILED(hr)) return hr;
  return ToText(text);
}
