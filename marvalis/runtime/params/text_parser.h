// CTextParser (coclass TextParser): parameters written between markers in a text of the caller's
// own, through the test plan's parameter engine (param_engine.h). A new object's engine is set up
// for HTML-escaped markers: "&lt;&lt;&lt;" and "&gt;&gt;&gt;", separator "?", default type "Text",
// no length limit; Initialize replaces these. ParamValue (put), ClearParam, Type, ParamType,
// ParamExist and the two internal operations return exactly the engine's HRESULT.
//
// Without an attached engine the object is made all the same, and every member that needs the
// engine fails with E_NOTIMPL and the error text "The parameter engine is not available."
#pragma once

#include <memory>

#include "kx/com/coclass.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime_text_parser.h"
#include "runtime/params/param_engine.h"
#include "runtime/strings/cbstr.h"

class CTextParser : public IDispatchImpl<ITextParser>,
                    public _ITextParserInternal,
                    public KxSupportErrorInfoOf<CTextParser>,
                    public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CTextParser> {
  KX_COCLASS(CTextParser, TextParser)

  // The owner type and prefix setting of a caller's own text.
  static constexpr LONG kOwnerType = 94;
  static constexpr LONG kStripOwnerPrefix = 0;

  HRESULT FinalConstruct();

  // ITextParser
  HRESULT get_Count(LONG* count) override;
  HRESULT get_ParamValue(VARIANT vParam, BSTR* value) override;
  HRESULT put_ParamValue(VARIANT vParam, BSTR value) override;
  HRESULT ClearParam(VARIANT vParam) override;
  HRESULT get_Type(VARIANT vParam, LONG* type) override;
  HRESULT get_ParamType(VARIANT vParam, BSTR* type) override;
  HRESULT get_ParamExist(BSTR name, VARIANT_BOOL* exists) override;
  HRESULT get_ParamName(LONG position, BSTR* name) override;
  HRESULT Initialize(BSTR StartClose, BSTR EndClose, BSTR TypeClose, LONG MaxLen, BSTR DefaultType) override;
  HRESULT put_Text(BSTR text) override;
  HRESULT get_Text(BSTR* text) override;
  HRESULT EvaluateText() override;

  // _ITextParserInternal
  HRESULT SetParamType(VARIANT vParam, BSTR type) override;
  HRESULT BaseValue(VARIANT vParam, VARIANT_BOOL* hasBase, BSTR* value) override;

 private:
  // Inside the method boundary (log record named method, errors for iid): the engine's result,
  // or the "not available" error when there is no engine.
  template <class Operation>
  HRESULT Forward(const char* method, Operation&& operation, REFIID iid = KxIidOf<ITextParser>());

  std::unique_ptr<IParamEngine> engine_;
  CBstr text_;
};
