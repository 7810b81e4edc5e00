#include "runtime/params/text_parser.h"

#include "kx/bstr.h"

namespace {

constexpr WCHAR kNoEngine[] = u"The parameter engine is not available.";

}  // namespace

HRESULT CTextParser::FinalConstruct() {
  engine_ = Global::MakeParamEngine();
  if (!engine_) return S_OK;
  return engine_->Initialize(kOwnerType, kStripOwnerPrefix, -1, u"&lt;&lt;&lt;", u"&gt;&gt;&gt;", u"?", u"Text");
}

template <class Operation>
HRESULT CTextParser::Forward(Operation&& operation) {
  if (!engine_) return KxErrorAtBoundaryForClass(E_NOTIMPL, kNoEngine, CLSID_TextParser, IID_ITextParser);
  return operation(*engine_);
}

HRESULT CTextParser::get_Count(LONG* count) {
  return Forward([&](IParamEngine& engine) { return engine.Count(count); });
}

HRESULT CTextParser::get_ParamValue(VARIANT vParam, BSTR* value) {
  return Forward([&](IParamEngine& engine) { return engine.GetParamValue(vParam, value); });
}

HRESULT CTextParser::put_ParamValue(VARIANT vParam, BSTR value) {
  return Forward([&](IParamEngine& engine) { return engine.PutParamValue(vParam, value); });
}

HRESULT CTextParser::ClearParam(VARIANT vParam) {
  return Forward([&](IParamEngine& engine) { return engine.ClearParam(vParam); });
}

HRESULT CTextParser::get_Type(VARIANT vParam, LONG* type) {
  return Forward([&](IParamEngine& engine) { return engine.Type(vParam, type); });
}

HRESULT CTextParser::get_ParamType(VARIANT vParam, BSTR* type) {
  return Forward([&](IParamEngine& engine) { return engine.GetParamType(vParam, type); });
}

HRESULT CTextParser::get_ParamExist(BSTR name, VARIANT_BOOL* exists) {
  return Forward([&](IParamEngine& engine) { return engine.ParamExist(name, exists); });
}

HRESULT CTextParser::get_ParamName(LONG position, BSTR* name) {
  return Forward([&](IParamEngine& engine) { return engine.ParamName(position, name); });
}

HRESULT CTextParser::Initialize(BSTR StartClose, BSTR EndClose, BSTR TypeClose, LONG MaxLen, BSTR DefaultType) {
  return Forward([&](IParamEngine& engine) {
    return engine.Initialize(kOwnerType, kStripOwnerPrefix, MaxLen, StartClose ? StartClose : u"",
                             EndClose ? EndClose : u"", TypeClose ? TypeClose : u"", DefaultType ? DefaultType : u"");
  });
}

HRESULT CTextParser::put_Text(BSTR text) {
  return Forward([&](IParamEngine& engine) {
    ObjectLock lock(this);
    text_ = CBstr(text ? text : u"");
    return engine.Parse(text_.GetString());
  });
}

HRESULT CTextParser::get_Text(BSTR* text) {
  ObjectLock lock(this);
  return Global::CopyBstrOut(text_, text);
}

HRESULT CTextParser::EvaluateText() {
  return Forward([&](IParamEngine& engine) {
    ObjectLock lock(this);
    BSTR text = text_.AllocSysString();
    if (!text && !text_.IsEmpty()) return E_OUTOFMEMORY;
    const HRESULT hr = engine.Evaluate(&text);
    if (SUCCEEDED(hr)) text_ = CBstr(text ? text : u"", text ? static_cast<int>(SysStringLen(text)) : 0);
    SysFreeString(text);
    return hr;
  });
}

HRESULT CTextParser::SetParamType(VARIANT vParam, BSTR type) {
  return Forward([&](IParamEngine& engine) { return engine.PutParamType(vParam, type); });
}

HRESULT CTextParser::BaseValue(VARIANT vParam, VARIANT_BOOL* hasBase, BSTR* value) {
  return Forward([&](IParamEngine& engine) { return engine.BaseValue(vParam, hasBase, value); });
}
