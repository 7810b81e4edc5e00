// The test's step parameters (CKxBaseTest::GetParams).
#include "kx/com/combstr.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/strings/bstr_text.h"
#include "testplan/parameter_factories.h"
#include "testplan/params/step_params.h"
#include "testplan/test_data.h"

namespace {

constexpr LONG kTestParamsOwner = 10;

}  // namespace

// The collection is made once and kept in stepParams_, so later calls hand out the same object,
// but a successful call has loaded its content anew. The entity lock is held throughout, which
// keeps two callers from making two collections.
HRESULT CKxBaseTest::GetParams(IDispatch** params, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!params) return E_POINTER;
  *params = nullptr;
  LockGuard guard(*this);
  if (!stepParams_) {
    CComPtr<CStepParams> made;
    const HRESULT hr = Global::MakeStepParams(link, &made);
    if (FAILED(hr)) return hr;
    stepParams_ = static_cast<IStepParams*>(made.p);
  }
  auto* object = dynamic_cast<CStepParams*>(stepParams_.p);
  if (!object) return E_UNEXPECTED;
  CComBSTR data;
  HRESULT hr = GetFieldString(CBstr(u"TS_STEP_PARAMS_DATA"), &data, item, link);
  if (FAILED(hr)) return hr;
  const CBstr text = KxBstrText(data);
  // Text found in the field is parsed as it stands. An empty field or the marker "Empty2", in
  // whatever case, leads to a load by owner type 10 and the test's id instead.
  if (!text.IsEmpty() && text.CompareNoCase(u"Empty2") != 0) {
    hr = object->LoadFromText(kTestParamsOwner, NumericId(), -1, text);
  } else {
    // A plain id loads with version -1 and false; a versioned id passes its own version number and
    // true.
    const auto* versioned = dynamic_cast<const CVersionedID*>(Ids().ExtensibleId());
    hr = object->Load(kTestParamsOwner, NumericId(), -1, -1, versioned ? versioned->GetVersion() : -1, versioned != nullptr);
  }
  if (FAILED(hr)) return hr;
  return stepParams_.CopyTo(params);
}

HRESULT CKxBaseTest::GetParameterValueFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  LONG baseTest = -1;
  HRESULT hr = ReadNumber(CBstr(u"TS_BASE_TEST_ID"), &baseTest, nullptr, link);
  if (FAILED(hr)) return hr;
  _variant_t key;
  bool isNew = false;
  {
    // Key and new flag are read under one lock, so that both describe the same state of the test.
    LockGuard guard(*this);
    key = _variant_t(GetObjectKey().GetString());
    isNew = IsVirtual();
  }
  CComPtr<CParameterValueFactory> made;
  hr = KxCreate<CParameterValueFactory>(&made);
  if (FAILED(hr)) return hr;
  // The factory's lock is taken outside the entity's.
  hr = made->InitForOwner(isNew, baseTest, key, -1, kTestParamsOwner, link);
  if (FAILED(hr)) return hr;
  return made->GetUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(factory));
}
