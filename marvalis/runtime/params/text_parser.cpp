/*
 * Passes each parameter operation through Forward, which supplies the method boundary and the
 * check for an engine, to the engine made when the object was constructed. The object itself keeps
 * only the text: put_Text stores and parses it, EvaluateText replaces it with the engine's result,
 * and get_Text hands it out. The object lock guards that text, while the plain forwards rely on
 * the engine's own lock.
 */
#include "runtime/params/text_parser.h"

#include "kx/bstr.h"
#include "runtime/com/method_boundary.h"

namespace {

constexpr WCHAR kNoEngine[] = u"The parameter engine is not available.";

}  // namespace

// A missing engine is no construction failure, since failing here would stop the object from being
// made. engine_ is set only here, so a maker attached later does not reach an existing object.
HRESULT CTextParser::FinalConstruct() {
  engine_ = Global::MakeParamEngine();
  if (!engine_) return S_OK;
  return engine_->Initialize(kOwnerType, kStripOwnerPrefix, -1, u"&lt;&lt;&lt;", u"&gt;&gt;&gt;", u"?", u"Text");
}

template <class Operation>
HRESULT CTextParser::Forward(const char* method, Operation&& operation, REFIID iid) {
  return KxMethod(this, method, iid, [&]() -> HRESULT {
    if (!engine_) return KxMethodError(E_NOTIMPL, kNoEngine);
    return operation(*engine_);
  });
}

HRESULT CTextParser::get_Count(LONG* count) {
  return Forward("get_Count", [&](IParamEngine& engine) { return engine.Count(count); });
}

HRESULT CTextParser::get_ParamValue(VARIANT vParam, BSTR* value) {
  return Forward("get_ParamValue", [&](IParamEngine& engine) { return engine.GetParamValue(vParam, value); });
}

HRESULT CTextParser::put_ParamValue(VARIANT vParam, BSTR value) {
  return Forward("put_ParamValue", [&](IParamEngine& engine) { return engine.PutParamValue(vParam, value); });
}

HRESULT CTextParser::ClearParam(VARIANT vParam) {
  return Forward("ClearParam", [&](IParamEngine& engine) { return engine.ClearParam(vParam); });
}

HRESULT CTextParser::get_Type(VARIANT vParam, LONG* type) {
  return Forward("get_Type", [&](IParamEngine& engine) { return engine.Type(vParam, type); });
}

HRESULT CTextParser::get_ParamType(VARIANT vParam, BSTR* type) {
  return Forward("get_ParamType", [&](IParamEngine& engine) { return engine.GetParamType(vParam, type); });
}

HRESULT CTextParser::get_ParamExist(BSTR name, VARIANT_BOOL* exists) {
  return Forward("get_ParamExist", [&](IParamEngine& engine) { return engine.ParamExist(name, exists); });
}

HRESULT CTextParser::get_ParamName(LONG position, BSTR* name) {
  return Forward("get_ParamName", [&](IParamEngine& engine) { return engine.ParamName(position, name); });
}

HRESULT CTextParser::Initialize(BSTR StartClose, BSTR EndClose, BSTR TypeClose, LONG MaxLen, BSTR DefaultType) {
  return Forward("Initialize", [&](IParamEngine& engine) {
    // A null BSTR is a valid empty string in COM, so nulls become empty texts before they reach
    // the engine.
    return engine.Initialize(kOwnerType, kStripOwnerPrefix, MaxLen, StartClose ? StartClose : u"",
                             EndClose ? EndClose : u"", TypeClose ? TypeClose : u"", DefaultType ? DefaultType : u"");
  });
}

HRESULT CTextParser::put_Text(BSTR text) {
  return Forward("put_Text", [&](IParamEngine& engine) {
    // The lock spans the store and the parse, so two callers cannot leave the text of one beside
    // the parameters of the other. The text is stored first and stays stored even when Parse
    // fails.
    ObjectLock lock(this);
    text_ = CBstr(text ? text : u"");
    return engine.Parse(text_.GetString());
  });
}

HRESULT CTextParser::get_Text(BSTR* text) {
  // Goes straight to the boundary instead of through Forward, because reading the text needs no
  // engine.
  return KxMethod(this, "get_Text", [&]() -> HRESULT {
    ObjectLock lock(this);
    return Global::CopyBstrOut(text_, text);
  });
}

HRESULT CTextParser::EvaluateText() {
  return Forward("EvaluateText", [&](IParamEngine& engine) {
    ObjectLock lock(this);
    BSTR text = text_.AllocSysString();
    // A null BSTR is an allocation failure only when there was text to copy; for an empty text it
    // is accepted.
    if (!text && !text_.IsEmpty()) return E_OUTOFMEMORY;
    const HRESULT hr = engine.Evaluate(&text);
    // S_FALSE counts as success here, so a text with unresolved parameters is stored too. On
    // failure the old text stays. SysStringLen gives the BSTR's stored length, which does not
    // depend on a terminator.
    if (SUCCEEDED(hr)) text_ = CBstr(text ? text : u"", text ? static_cast<int>(SysStringLen(text)) : 0);
    SysFreeString(text);
    return hr;
  });
}

// This and BaseValue pass the internal interface's id, so their errors are reported for that
// interface rather than ITextParser.
HRESULT CTextParser::SetParamType(VARIANT vParam, BSTR type) {
  return Forward("SetParamType", [&](IParamEngine& engine) { return engine.PutParamType(vParam, type); },
                 KxIidOf<_ITextParserInternal>());
}

HRESULT CTextParser::BaseValue(VARIANT vParam, VARIANT_BOOL* hasBase, BSTR* value) {
  return Forward("BaseValue", [&](IParamEngine& engine) { return engine.BaseValue(vParam, hasBase, value); },
                 KxIidOf<_ITextParserInternal>());
}
