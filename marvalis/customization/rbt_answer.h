// CCustomizationRBTAnswer (coclass CustomizationRBTAnswer): one value of a risk-based testing
// criterion, with its text and weight. Made by its question, never by a client. A put marks the
// section through the mark it shares with it (rbt_mark.h), also after the answer was removed.
//
// Threads: the fields are guarded by the object's own lock.
#pragma once

#include "customization/rbt_mark.h"
#include "customization_rbt.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CFRec;

class CCustomizationRBTAnswer : public IDispatchImpl<ICustomizationRBTAnswer>,
                                public KxSupportErrorInfoOf<CCustomizationRBTAnswer>,
                                public CComObjectRootEx<CComMultiThreadModel>,
                                public CComCoClass<CCustomizationRBTAnswer>,
                                public ICustomizationRBTAnswerInternal {
  KX_COCLASS(CCustomizationRBTAnswer, CustomizationRBTAnswer)

  // The creation step: a new id, an empty text, weight 0.
  void Init(RBTMarkPtr mark);
  // Id, text and weight from an answer record ("RBT_ANSWER_ID", "RBT_ANSWER_TEXT",
  // "RBT_ANSWER_WEIGHT"; numbers read as the C library reads them).
  void LoadFromRecord(const CFRec& record);

  LONG Id();
  LONG Weight();
  CBstr Text();
  // The answer's record of the changes text.
  CBstr ChangesRecord();

  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_AnswerText(BSTR* pVal) override;
  HRESULT put_AnswerText(BSTR newVal) override;
  HRESULT get_AnswerWeight(LONG* pVal) override;
  HRESULT put_AnswerWeight(LONG newVal) override;

  HRESULT GetChangesText(BSTR* text) override;

 private:
  RBTMarkPtr mark_ = std::make_shared<CRBTMark>();
  LONG id_ = 0;
  CBstr text_;
  LONG weight_ = 0;
};
