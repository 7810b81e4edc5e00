// CCustomizationRBT (coclass CustomizationRBT): the customization's risk-based testing settings,
// loaded from the section text "RBT" and committed as the item "RBT": the questions of the three
// risk kinds (Business Criticality, Failure Probability, Functional Complexity) by ascending id,
// the testing policy and the risk mapping, the lower thresholds of each kind's levels 1 to 3 and
// the displayed time units. Every number reads -666666 until loaded; puts store any value, and
// only the levels that select a value are checked (5100 with 465 to 470 and 626).
//
// The settings are one snapshot (snapshot_section.h): a load parses into a new one, published with
// its digest only when the whole text was read; puts, additions and removals build the next one
// under the section's lock. The updated flag is a mark the section shares with its questions and
// answers (rbt_mark.h), so a change through them marks the section without reaching for the root.
// Taking a new link keeps the settings.
#pragma once

#include <array>
#include <map>

#include "customization/rbt_mark.h"
#include "customization/rbt_question.h"
#include "customization/rbt_risk_mapping.h"
#include "customization/rbt_testing_policy.h"
#include "customization/snapshot_section.h"
#include "customization_rbt.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CFRec;

// The settings of one load, as the section publishes them.
struct RBTSettings {
  typedef CComPtr<CCustomizationRBTQuestion> QuestionPtr;
  typedef std::map<LONG, QuestionPtr> QuestionMap;

  RBTSettings();

  std::array<QuestionMap, 3> questions;          // by risk kind - 1
  CRBTTestingPolicy policy;
  CRBTRiskMapping mapping;
  std::array<std::array<LONG, 3>, 3> thresholds;  // by risk kind - 1, then level - 1
  CBstr timeUnits;
};

class CCustomizationRBT : public IDispatchImpl<ICustomizationRBT2>,
                          public KxSupportErrorInfoOf<CCustomizationRBT>,
                          public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CCustomizationRBT>,
                          public ICustomizationRBTInternal,
                          public CSnapshotSection<RBTSettings> {
  KX_COCLASS(CCustomizationRBT, CustomizationRBT)

  CCustomizationRBT();

  // The section contract (the record item is "RBT"). The load clears the updated flag; an empty
  // text changes nothing.
  using CSnapshotSection::LoadSection;
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;
  // Reads a section text (DIGEST, and DATA holding "RBT_SETUP" and "RBT_Q_AND_A"): 5000 with 236
  // for a text without a record, with 351 for a missing nested record; the policy's and mapping's
  // own failures. A failure leaves settings, digest and flag as they were.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;

  // ICustomizationRBT
  HRESULT get_BIQuestions(IList** pVal) override;
  HRESULT get_BIQuestionByID(LONG ID, IDispatch** pVal) override;
  HRESULT AddBIQuestion(IDispatch** pVal) override;
  HRESULT DeleteBIQuestion(LONG ID) override;
  HRESULT get_FPQuestions(IList** pVal) override;
  HRESULT get_FPQuestionByID(LONG ID, IDispatch** pVal) override;
  HRESULT AddFPQuestion(IDispatch** pVal) override;
  HRESULT DeleteFPQuestion(LONG ID) override;
  HRESULT get_TestingPolicyMatrix(KxAPI_RBT_RISK_LEVELS RiskLevel, KxAPI_RBT_FC_LEVELS FCLevel,
                                  KxAPI_RBT_TESTING_LEVELS* pVal) override;
  HRESULT put_TestingPolicyMatrix(KxAPI_RBT_RISK_LEVELS RiskLevel, KxAPI_RBT_FC_LEVELS FCLevel,
                                  KxAPI_RBT_TESTING_LEVELS newVal) override;
  HRESULT get_TestingLevelPercentage(KxAPI_RBT_TESTING_LEVELS TestingLevel, LONG* pVal) override;
  HRESULT put_TestingLevelPercentage(KxAPI_RBT_TESTING_LEVELS TestingLevel, LONG newVal) override;
  // E_NOTIMPL: the hours are TestingEffortForFCLevel.
  HRESULT get_FPLevelTestingEffortInHours(KxAPI_RBT_FP_LEVELS FPLevel, LONG* pVal) override;
  HRESULT put_FPLevelTestingEffortInHours(KxAPI_RBT_FP_LEVELS FPLevel, LONG newVal) override;
  HRESULT get_BILevelRiskLowerThreshold(KxAPI_RBT_BI_LEVELS BILevel, LONG* pVal) override;
  HRESULT put_BILevelRiskLowerThreshold(KxAPI_RBT_BI_LEVELS BILevel, LONG newVal) override;
  HRESULT get_FPLevelRiskLowerThreshold(KxAPI_RBT_FP_LEVELS FPLevel, LONG* pVal) override;
  HRESULT put_FPLevelRiskLowerThreshold(KxAPI_RBT_FP_LEVELS FPLevel, LONG newVal) override;
  HRESULT get_DisplayedTimeUnits(BSTR* pVal) override;
  HRESULT put_DisplayedTimeUnits(BSTR newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT TranslateFPLevel(KxAPI_RBT_FP_LEVELS FPLevelEnum, BSTR* pVal) override;
  HRESULT TranslateBILevel(KxAPI_RBT_BI_LEVELS BILevelEnum, BSTR* pVal) override;
  HRESULT TranslateTestingLevel(KxAPI_RBT_TESTING_LEVELS TestingLevelEnum, BSTR* pVal) override;
  // Level 1 from the level-1 threshold up, level 2 from the level-2 threshold up, else 3.
  HRESULT CalcBILevelByAnswersWeight(LONG AnswersWeight, KxAPI_RBT_BI_LEVELS* pVal) override;
  HRESULT CalcFPLevelByAnswersWeight(LONG AnswersWeight, KxAPI_RBT_FP_LEVELS* pVal) override;
  // ICustomizationRBT2
  HRESULT get_FCQuestions(IList** pVal) override;
  HRESULT get_FCQuestionByID(LONG ID, IDispatch** pVal) override;
  HRESULT AddFCQuestion(IDispatch** pVal) override;
  HRESULT DeleteFCQuestion(LONG ID) override;
  HRESULT get_FCLevelRiskLowerThreshold(KxAPI_RBT_FC_LEVELS FCLevel, LONG* pVal) override;
  HRESULT put_FCLevelRiskLowerThreshold(KxAPI_RBT_FC_LEVELS FCLevel, LONG newVal) override;
  HRESULT TranslateFCLevel(KxAPI_RBT_FC_LEVELS FCLevelEnum, BSTR* pVal) override;
  HRESULT CalcFCLevelByAnswersWeight(LONG AnswersWeight, KxAPI_RBT_FC_LEVELS* pVal) override;
  HRESULT get_RiskCalculationMatrix(KxAPI_RBT_BI_LEVELS BILevel, KxAPI_RBT_FP_LEVELS FPLevel,
                                    KxAPI_RBT_RISK_LEVELS* pVal) override;
  HRESULT put_RiskCalculationMatrix(KxAPI_RBT_BI_LEVELS BILevel, KxAPI_RBT_FP_LEVELS FPLevel,
                                    KxAPI_RBT_RISK_LEVELS newVal) override;
  HRESULT TranslateFPLevelDBNameToEnum(BSTR FPLevel, KxAPI_RBT_FP_LEVELS* pVal) override;
  HRESULT TranslateBILevelDBNameToEnum(BSTR BILevel, KxAPI_RBT_BI_LEVELS* pVal) override;
  HRESULT get_TestingEffortForFCLevel(KxAPI_RBT_FC_LEVELS FCLevel, LONG* pVal) override;
  HRESULT put_TestingEffortForFCLevel(KxAPI_RBT_FC_LEVELS FCLevel, LONG newVal) override;

  // ICustomizationRBTInternal
  // The changes text, null when the section was not changed.
  HRESULT GetChangesText(BSTR* text) override;
  // A VT_BSTR text is loaded (an empty one: S_FALSE, nothing changes); any other type is
  // E_INVALIDARG and changes nothing.
  HRESULT LoadSection(VARIANT text) override;
  HRESULT SetUpdated(VARIANT_BOOL updated) override;
  // Questions without answers first (1680), then questions with duplicate answers (1681), each
  // walked Failure Probability, Business Criticality, Functional Complexity by ascending id.
  HRESULT ValidateForCommit(VARIANT_BOOL* valid) override;
  HRESULT GetTestingPolicyText(BSTR* text) override;

  // The whole settings as the commit sends them; empty when the section was not changed.
  CBstr ChangesText();

 private:
  typedef RBTSettings::QuestionPtr QuestionPtr;

  // Kinds are 1 (Business Criticality), 2 (Failure Probability), 3 (Functional Complexity).
  HRESULT QuestionList(const char* method, LONG kind, IList** list);
  HRESULT QuestionById(const char* method, LONG kind, LONG id, IDispatch** question);
  HRESULT AddQuestion(const char* method, LONG kind, IDispatch** question);
  HRESULT DeleteQuestion(const char* method, LONG kind, LONG id);
  HRESULT Threshold(const char* method, LONG kind, LONG level, UINT textId, LONG* value);
  HRESULT PutThreshold(const char* method, LONG kind, LONG level, UINT textId, LONG value);
  template <class Level>
  HRESULT LevelOfWeight(const char* method, LONG kind, LONG weight, Level* level);
  // Runs the change on a copy of the settings and publishes it, under the section's lock; a
  // change that throws publishes nothing. Marks the section.
  template <class Change>
  void Modify(Change&& change);
  QuestionPtr MakeQuestion();

  const RBTMarkPtr mark_ = std::make_shared<CRBTMark>();
};
