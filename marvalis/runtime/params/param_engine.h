// The parameter engine behind TextParser (and the test plan's StepParams): the collection that
// finds the parameters written between markers in a text, keeps their values and evaluates the
// text. The engine belongs to the test plan; it attaches itself here with SetParamEngineFactory.
// Every operation of an engine holds the engine's own lock for its whole run.
#pragma once

#include <memory>

#include "kx/windows.h"

class IParamEngine {
 public:
  virtual ~IParamEngine() = default;

  // Empties the collection and stores its settings: owner type (94 for a caller's own text),
  // whether an owner prefix is stripped, the maximum name length (-1: none), the opening and
  // closing markers, the type separator and the default type.
  virtual HRESULT Initialize(LONG ownerType, LONG stripOwnerPrefix, LONG maxLength, const WCHAR* openingMarker,
                             const WCHAR* closingMarker, const WCHAR* separator, const WCHAR* defaultType) = 0;

  // The operations behind the members of ITextParser, with their arguments and results.
  virtual HRESULT Count(LONG* count) = 0;
  virtual HRESULT GetParamValue(const VARIANT& param, BSTR* value) = 0;
  virtual HRESULT PutParamValue(const VARIANT& param, BSTR value) = 0;
  virtual HRESULT ClearParam(const VARIANT& param) = 0;
  virtual HRESULT Type(const VARIANT& param, LONG* type) = 0;
  virtual HRESULT GetParamType(const VARIANT& param, BSTR* type) = 0;
  virtual HRESULT PutParamType(const VARIANT& param, BSTR type) = 0;
  virtual HRESULT ParamExist(BSTR name, VARIANT_BOOL* exists) = 0;
  virtual HRESULT ParamName(LONG position, BSTR* name) = 0;
  virtual HRESULT BaseValue(const VARIANT& param, VARIANT_BOOL* hasBase, BSTR* value) = 0;

  // Parses a caller's text (no owner prefix; parameters no longer in the text are dropped).
  virtual HRESULT Parse(const WCHAR* text) = 0;
  // Puts the values in place of the parameters of `text`: S_OK when every one was resolved,
  // S_FALSE otherwise; `text` is replaced by the evaluated text.
  virtual HRESULT Evaluate(BSTR* text) = 0;
};

using ParamEngineFactory = std::unique_ptr<IParamEngine> (*)();

namespace Global {

// Attaches the engine maker (null detaches it); returns the previous one. TextParser objects made
// afterwards get an engine of their own from it.
ParamEngineFactory SetParamEngineFactory(ParamEngineFactory factory);
// A new engine, or null when no engine is attached.
std::unique_ptr<IParamEngine> MakeParamEngine();

}  // namespace Global
