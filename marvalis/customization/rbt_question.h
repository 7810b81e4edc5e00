// CCustomizationRBTQuestion (coclass CustomizationRBTQuestion): one criterion of the risk-based
// testing settings, with its text, description, display order, risk kind and answers (by
// ascending id). Made by its section, never by a client. A change marks the section through the
// mark it shares with it (rbt_mark.h), also after the question was removed.
//
// Failures: 5100 with 466 for an answer id the question lacks, 470 for a risk kind outside 1 to 3.
//
// Threads: the fields and the answer map are guarded by the object's own lock, never held while
// an answer is called.
#pragma once

#include <map>
#include <vector>

#include "customization/rbt_answer.h"
#include "customization/rbt_mark.h"
#include "customization_rbt.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CFRec;

class CCustomizationRBTQuestion : public IDispatchImpl<ICustomizationRBTQuestion>,
                                  public KxSupportErrorInfoOf<CCustomizationRBTQuestion>,
                                  public CComObjectRootEx<CComMultiThreadModel>,
                                  public CComCoClass<CCustomizationRBTQuestion>,
                                  public ICustomizationRBTQuestionInternal {
  KX_COCLASS(CCustomizationRBTQuestion, CustomizationRBTQuestion)

  typedef CComPtr<CCustomizationRBTAnswer> AnswerPtr;

  // The creation step: a new id, empty texts, order and risk kind 0, no answers.
  void Init(RBTMarkPtr mark);
  // Id, order, risk kind, text and description from a question record, then one answer per record
  // of "RBT_QUESTION_ANSWERS" (the second of two with one id is dropped). Throws what making an
  // answer throws.
  void LoadFromRecord(const CFRec& record);

  LONG Id();
  LONG Order();
  CBstr Text();
  // The answers by ascending id.
  std::vector<AnswerPtr> AnswersById();
  // The question's record of the changes text, its answers by ascending id.
  CBstr ChangesRecord();

  HRESULT get_ID(LONG* pVal) override;
  // A new list, descending by weight; equal weights by ascending id.
  HRESULT get_Answers(IList** pVal) override;
  HRESULT get_AnswerByID(LONG ID, IDispatch** pVal) override;
  HRESULT AddAnswer(IDispatch** pVal) override;
  HRESULT DeleteAnswer(LONG ID) override;
  HRESULT get_QuestionText(BSTR* pVal) override;
  HRESULT put_QuestionText(BSTR newVal) override;
  HRESULT get_QuestionDescription(BSTR* pVal) override;
  HRESULT put_QuestionDescription(BSTR newVal) override;
  HRESULT get_QuestionOrder(LONG* pVal) override;
  HRESULT put_QuestionOrder(LONG newVal) override;

  HRESULT GetChangesText(BSTR* text) override;
  HRESULT SetRiskKind(LONG kind) override;
  HRESULT GetAnswerCount(LONG* count) override;
  // Answers in ascending id order, each compared with every other (lstrcmpiW): the id of the
  // first answer found as another's duplicate, -1 when there is none.
  HRESULT FindDuplicateAnswer(LONG* answerId) override;

 private:
  HRESULT MakeAnswer(AnswerPtr& answer);

  RBTMarkPtr mark_ = std::make_shared<CRBTMark>();
  LONG id_ = 0;
  CBstr text_;
  CBstr description_;
  LONG order_ = 0;
  LONG riskKind_ = 0;
  std::map<LONG, AnswerPtr> answers_;
};
