// CParamCollection: the parameter collection of TextParser and of step parameters. Beside the
// parser's items it keeps a name index (lower-case keys, ordered by ordinal compare, equal keys
// side by side; the part after the first "~" when owner prefixes are stripped) rebuilt on first
// use after a change, and the critical section the callers hold around every operation (Lock).
// The members below are the COM members that ITextParser and IStepParams share, with their results.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kx/com/threading_model.h"
#include "kx/windows.h"
#include "testplan/params/param_parser.h"

class CParamCollection : public CParamParser {
 public:
  using Guard = CComCritSecLock<CComAutoCriticalSection>;

  // The caller holds this lock around every operation.
  CComAutoCriticalSection& Lock() { return lock_; }

  void Initialize(LONG ownerType, bool stripOwnerPrefix, LONG maxLength, std::u16string openingMarker,
                  std::u16string closingMarker, std::u16string separator, std::u16string defaultType);

  // The item of a name (a BSTR, without case) or of a 0-based position in index order; null and
  // E_INVALIDARG for an unknown name, a bad position or an argument that is neither.
  HRESULT Lookup(const VARIANT& param, ParamItem** item);

  HRESULT GetParamValue(const VARIANT& param, BSTR* value);
  // The value is checked (Global::CheckParamText) before it is set.
  HRESULT PutParamValue(const VARIANT& param, const WCHAR* value);
  HRESULT ClearParam(const VARIANT& param);
  HRESULT Type(const VARIANT& param, LONG* type);
  HRESULT GetParamType(const VARIANT& param, BSTR* type);
  HRESULT PutParamType(const VARIANT& param, const WCHAR* type);
  HRESULT ParamExist(const WCHAR* name, VARIANT_BOOL* exists);
  HRESULT ParamName(LONG position, BSTR* name);
  HRESULT BaseValue(const VARIANT& param, VARIANT_BOOL* hasBase, BSTR* value);

 protected:
  void ItemsChanged() override { indexStale_ = true; }

 private:
  std::u16string IndexKey(const ParamItem& item) const;
  const std::vector<std::pair<std::u16string, size_t>>& Index();

  CComAutoCriticalSection lock_;
  bool stripOwnerPrefix_ = false;
  bool indexStale_ = true;
  std::vector<std::pair<std::u16string, size_t>> index_;  // key, item position
};
