// The structured values a requirement keeps as field-record texts in its text fields, re-read from
// the field at every operation and written back whole through the unchecked setter, so that a
// change reaches the server with the requirement's next post:
//   CRBTAnalysisResultData  "RQ_RBT_ANALYSIS_RESULT_DATA": the server's counts and efforts of an
//                           analysis (15 numbers, -66666 unset);
//   CRBTAnalysisSetupData   "RQ_RBT_ANALYSIS_SETUP_DATA": filter, available hours and testing policy;
//   CRBTAssessmentData      "RQ_RBT_ASSESSMENT_DATA": the chosen answer of each criterion of the
//                           project's risk customization, per kind (0 business criticality,
//                           1 failure probability, 2 functional complexity; 3 is the risk).
// A record is a member of the requirement's data object (not counted) and keeps no lock of its
// own: its callers hold the requirement's entity lock, a Load and its Save inside one hold.
// Failures come back as HRESULTs with error information: the policy's and the mapping's
// CGenException and a COM exception become the error they carry (Global::MakeKxError).
#pragma once

#include <array>
#include <map>

#include "customization/rbt_testing_policy.h"
#include "customization_rbt.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"

class CKxBaseField;
class CRemApiLinkXPtr;

// A record kept in one text field of its owner.
class CFrecField {
 public:
  CFrecField(CKxBaseField& owner, const WCHAR* fieldName);
  virtual ~CFrecField();
  CFrecField(const CFrecField&) = delete;
  CFrecField& operator=(const CFrecField&) = delete;

  // Clear; then SetDefaults when `reset`, else the owner's field read (get_Field) as text: a
  // non-empty text goes to FromText, an empty one to SetDefaults. Success marks the record
  // loaded; a failure leaves the mark as it was.
  virtual HRESULT Load(IDispatch* item, const CRemApiLinkXPtr& link, bool reset);
  // E_FAIL before a successful Load; else ToText written to the owner's field as a text through
  // the unchecked setter (_put_Field), so the post carries it.
  virtual HRESULT Save(IDispatch* item, const CRemApiLinkXPtr& link);
  virtual HRESULT SetDefaults(IDispatch* item, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT FromText(const WCHAR* text) = 0;
  virtual HRESULT ToText(BSTR* text) = 0;
  virtual void Clear() = 0;

  bool Loaded() const { return loaded_; }
  const CBstr& FieldName() const { return fieldName_; }

 protected:
  // The owner's field through get_Field.
  HRESULT ReadField(const WCHAR* name, VARIANT* value, IDispatch* item, const CRemApiLinkXPtr& link);
  // The owner's field through the unchecked setter.
  HRESULT PutField(const WCHAR* name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link);

  CKxBaseField& owner_;
  CBstr fieldName_;
  bool loaded_ = false;
};

// The value every analysis number has before the server gave one.
inline constexpr LONG kRBTRecordUnset = -66666;

class CRBTAnalysisResultData : public CFrecField {
 public:
  explicit CRBTAnalysisResultData(CKxBaseField& owner);

  HRESULT SetDefaults(IDispatch* item, const CRemApiLinkXPtr& link) override;
  // 5020 with text 350 for a text without a record; 5000 with text 351 naming a missing nested
  // record (the numbers read before it stay).
  HRESULT FromText(const WCHAR* text) override;
  HRESULT ToText(BSTR* text) override;
  void Clear() override;

  // VARIANT_TRUE when no number is unset.
  HRESULT IsAnalyzed(IDispatch* item, const CRemApiLinkXPtr& link, VARIANT_BOOL* analyzed);
  // The six numbers in their stored order: analysed effort, customized effort, aggregated R&D
  // effort (hours), ignored, customized and unanalyzable requirements. Each output is cleared to
  // 0 first and gets the stored number as it is (-66666 when unset).
  HRESULT AnalysisResultAnalyzedDurationInHours(IDispatch* item, const CRemApiLinkXPtr& link, LONG* value);
  HRESULT AnalysisResultCustomizedDurationInHours(IDispatch* item, const CRemApiLinkXPtr& link, LONG* value);
  HRESULT AnalysisResultAggregatedRNDEffortsInHours(IDispatch* item, const CRemApiLinkXPtr& link, LONG* value);
  HRESULT AnalysisResultCountIgnoredRequirements(IDispatch* item, const CRemApiLinkXPtr& link, LONG* value);
  HRESULT AnalysisResultCountCustomizedRequirements(IDispatch* item, const CRemApiLinkXPtr& link, LONG* value);
  HRESULT AnalysisResultCountUnanalyzableRequirements(IDispatch* item, const CRemApiLinkXPtr& link, LONG* value);
  // The count of non-customized requirements of a risk level and a Functional Complexity level;
  // a level outside 1 to 3: -66666 and 5100 with text 475.
  HRESULT AnalysisResultCountNonCustomizedRequirements(LONG riskLevel, LONG fcLevel, IDispatch* item,
                                                       const CRemApiLinkXPtr& link, LONG* value);
  // Sets the analysed effort and saves.
  HRESULT SetAnalyzedDuration(LONG hours, IDispatch* item, const CRemApiLinkXPtr& link);

 private:
  HRESULT Scalar(size_t index, IDispatch* item, const CRemApiLinkXPtr& link, LONG* value);

  std::array<LONG, 6> scalars_{};
  std::array<LONG, 9> matrix_{};  // [risk level][FC level], the high-risk row first
};

class CRBTAnalysisSetupData : public CFrecField {
 public:
  explicit CRBTAnalysisSetupData(CKxBaseField& owner);

  // The project's default testing policy (the customization's), an empty filter and 0 hours; on
  // failure nothing changes.
  HRESULT SetDefaults(IDispatch* item, const CRemApiLinkXPtr& link) override;
  HRESULT FromText(const WCHAR* text) override;
  // The policy's text first: a matrix cell that is no testing level fails with 5100/469 and
  // gives no text.
  HRESULT ToText(BSTR* text) override;
  void Clear() override;

  HRESULT get_TestingPolicyMatrix(LONG riskLevel, LONG fcLevel, IDispatch* item, const CRemApiLinkXPtr& link,
                                  LONG* level);
  HRESULT put_TestingPolicyMatrix(LONG riskLevel, LONG fcLevel, LONG level, IDispatch* item,
                                  const CRemApiLinkXPtr& link);
  HRESULT get_TestingLevelPercentage(LONG testingLevel, IDispatch* item, const CRemApiLinkXPtr& link, LONG* percentage);
  HRESULT put_TestingLevelPercentage(LONG testingLevel, LONG percentage, IDispatch* item, const CRemApiLinkXPtr& link);
  HRESULT get_TestingEffortForFCLevel(LONG fcLevel, IDispatch* item, const CRemApiLinkXPtr& link, LONG* hours);
  HRESULT put_TestingEffortForFCLevel(LONG fcLevel, LONG hours, IDispatch* item, const CRemApiLinkXPtr& link);
  HRESULT get_AvailableTimeInHours(IDispatch* item, const CRemApiLinkXPtr& link, LONG* hours);
  HRESULT put_AvailableTimeInHours(LONG hours, IDispatch* item, const CRemApiLinkXPtr& link);
  // A new text, null for an empty filter.
  HRESULT get_AnalysisFilter(IDispatch* item, const CRemApiLinkXPtr& link, BSTR* filter);
  HRESULT put_AnalysisFilter(BSTR filter, IDispatch* item, const CRemApiLinkXPtr& link);
  // The hours of the cell's testing level: effort hours of the FC level x the level's percentage
  // / 100, rounded half up; 1 for a result between 0 and 1. The product is taken in 64 bits and
  // the result held within 32 bits.
  HRESULT get_TestingEffortInHoursFromPolicyMatrix(LONG riskLevel, LONG fcLevel, IDispatch* item,
                                                   const CRemApiLinkXPtr& link, LONG* hours);
  // The project's default policy, saved.
  HRESULT ResetPolicyToDefaults(IDispatch* item, const CRemApiLinkXPtr& link);
  // The record's text as the analysis requests send it.
  HRESULT SetupText(IDispatch* item, const CRemApiLinkXPtr& link, BSTR* text);

  const CRBTTestingPolicy& Policy() const { return policy_; }

 private:
  // The policy text of the customization's risk-based testing section, read into the policy.
  HRESULT LoadDefaultPolicy(const CRemApiLinkXPtr& link);

  CBstr filter_;
  LONG hours_ = kRBTRecordUnset;
  CRBTTestingPolicy policy_;
};

class CRBTAssessmentData : public CFrecField {
 public:
  explicit CRBTAssessmentData(CKxBaseField& owner);
  ~CRBTAssessmentData() override;

  // Takes the customization's risk-based testing section first (kept for the record's life).
  HRESULT Load(IDispatch* item, const CRemApiLinkXPtr& link, bool reset) override;
  // Empties the three assessed fields, in kind order; the first failure is answered.
  HRESULT SetDefaults(IDispatch* item, const CRemApiLinkXPtr& link) override;
  // E_FAIL for a text without a record or a malformed answers record (the pairs read before
  // stay); a pair naming a question or answer the customization lacks is dropped.
  HRESULT FromText(const WCHAR* text) override;
  HRESULT ToText(BSTR* text) override;
  void Clear() override;

  // The chosen answer; -1 and S_FALSE for an existing question not answered; the customization's
  // error for an unknown question.
  HRESULT get_ChosenAnswerForQuestion(LONG kind, LONG question, IDispatch* item, const CRemApiLinkXPtr& link,
                                      LONG* answer);
  // -1 removes the answer; any other answer must exist for the question. Saved.
  HRESULT put_ChosenAnswerForQuestion(LONG kind, LONG question, LONG answer, IDispatch* item,
                                      const CRemApiLinkXPtr& link);
  // The kind's level from the summed weights of the chosen answers, its name stored in the
  // kind's assessed field; with fewer answers than questions the field is emptied and S_FALSE
  // answered.
  HRESULT AssessLevel(LONG kind, IDispatch* item, const CRemApiLinkXPtr& link);
  // The effective field of the kind (0 to 3) set to its custom value when the use-custom flag is
  // exactly "Y", else to its assessed value, where it differs.
  HRESULT UpdateEffectiveLevel(LONG kind, IDispatch* item, const CRemApiLinkXPtr& link);
  // "RQ_RBT_RISK" from the effective business criticality and failure probability (named with the
  // business-criticality level names); emptied when either is empty.
  HRESULT CalculateRisk(IDispatch* item, const CRemApiLinkXPtr& link);

 private:
  HRESULT EnsureCustomization(const CRemApiLinkXPtr& link);
  // S_OK when the question exists for the kind (and, unless answer is null, the answer for it).
  HRESULT FindQuestion(LONG kind, LONG question, CComPtr<ICustomizationRBTQuestion>& found);
  HRESULT FindAnswer(ICustomizationRBTQuestion* question, LONG answer, CComPtr<ICustomizationRBTAnswer>& found);
  LONG QuestionCount(LONG kind);

  std::array<std::map<LONG, LONG>, 3> answers_;
  CComPtr<ICustomizationRBT2> rbt_;
};
