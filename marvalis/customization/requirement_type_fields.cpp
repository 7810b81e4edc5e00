// The typed fields of a requirement type and the direct-coverage flag that RQ_REQ_STATUS follows.
#include "KxAPIOLELib_fwd.h"
#include "kx/com/combstr.h"
#include "connection/server_link_calls.h"
#include "customization/customization_fields_access.h"
#include "customization/requirement_type.h"
#include "customization/type_records.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

typedef std::lock_guard<std::mutex> Guard;

const LONG kNoAdd = 1421;               // ITEM_E_NO_ADD
const LONG kNoRemove = 1422;            // ITEM_E_NO_REMOVE
const LONG kCoverageRemoval = 7201;     // KxOLE_FAIL_TO_REMOVE_TYPE_COVERAGE
const WCHAR* const kRequirementTable = u"REQ";

CBstr FieldText(const WCHAR* value) { return CBstr(value ? value : u""); }

// Compares exactly, letter case included.
bool Is(const CBstr& name, const WCHAR* wanted) {
  return std::u16string_view(name.GetString() ? name.GetString() : u"") == wanted;
}

}  // namespace

// Gives the caller a refreshed copy of the field map. Map and stamp are copied under one guard so
// that they belong together, and the refresh then runs on the copy without the lock.
HRESULT CCustomizationReqType::CheckedFields(TypedFieldMap& fields) {
  CBstr kept;
  {
    Guard guard(lock_);
    fields = fields_;
    kept = stamp_;
  }
  CBstr fresh;
  HRESULT hr = Global::RefreshTypedFields(ProjectKey(), kept, fields, fresh);
  if (FAILED(hr)) return hr;
  // An empty new stamp leaves the kept one in place.
  if (!fresh.IsEmpty()) {
    Guard guard(lock_);
    stamp_ = fresh;
  }
  return S_OK;
}

HRESULT CCustomizationReqType::get_Fields(IList** fields) {
  return KxMethod(this, "get_Fields", [&]() -> HRESULT {
    if (!fields) return E_POINTER;
    *fields = nullptr;
    TypedFieldMap current;
    HRESULT hr = CheckedFields(current);
    if (FAILED(hr)) return hr;
    // The list is built from the snapshot, so the lock is not held while it is made.
    return Global::TypedFieldList(current, fields);
  });
}

HRESULT CCustomizationReqType::get_Field(BSTR fieldName, ICustomizationTypedField** field) {
  return KxMethod(this, "get_Field", [&]() -> HRESULT {
    if (!field) return E_POINTER;
    *field = nullptr;
    TypedFieldMap current;
    HRESULT hr = CheckedFields(current);
    if (FAILED(hr)) return hr;
    return Global::FindTypedField(current, fieldName, field);
  });
}

// A name can end in three ways: already present is an error, removed since the last load brings
// the old object back, and anything else creates a new field. Creation calls into the
// customization, so it runs between two guarded blocks.
HRESULT CCustomizationReqType::AddField(BSTR fieldName, ICustomizationTypedField** field) {
  return KxMethod(this, "AddField", [&]() -> HRESULT {
    if (field) *field = nullptr;
    const CBstr name = FieldText(fieldName);
    const auto fieldNameExists = [&]() {
      return KxMethodError(Global::KxCodeToHResult(KxOLE_INVALID_PARAM), u"The specified field name already exists.");
    };
    LONG id = 0;
    CComPtr<CCustomizationTypedField> added;
    {
      Guard guard(lock_);
      if (fields_.count(name)) return fieldNameExists();
      // This test is why put_HasDirectCoverage sets the flag before it adds the field.
      if (Is(name, kStatusField) && !hasDirectCoverage_) {
        return KxMethodError(Global::KxCodeToHResult(kNoAdd),
                             u"To add the Status field, you must enable coverage for the type.");
      }
      // Moving the entry back takes it out of removedFields_, so ChangesRecord no longer lists its
      // id under "Delete". This path skips the lookup in the project's fields.
      auto removed = removedFields_.find(name);
      if (removed != removedFields_.end()) {
        added = removed->second;
        removedFields_.erase(removed);
        fields_[name] = added;
      }
      id = id_;
    }
    if (!added) {
      CComPtr<ICustomizationFields> fields;
      // A new typed field needs a customization field of that name in the REQ table; otherwise the
      // name is refused and nothing has changed.
      if (!Global::FindCustomizationFields(ProjectKey(), fields) ||
          !Global::CustomizationFieldExists(fields, CBstr(kRequirementTable), name)) {
        return E_INVALIDARG;
      }
      HRESULT hr = CCustomizationTypedField::Create(Link(), ProjectKey(), added);
      if (SUCCEEDED(hr)) hr = added->InitializeFor(Global::DecimalText(id), CBstr(kRequirementTable), name);
      if (FAILED(hr)) return hr;
      Guard guard(lock_);
      if (fields_.count(name)) return fieldNameExists();  // added on another thread meanwhile
      fields_[name] = added;
    }
    // The out pointer is optional. When given, it receives its own reference besides the one held
    // by the map.
    if (field) {
      *field = added;
      (*field)->AddRef();
    }
    return S_OK;
  });
}

// Finds the field under the lock, questions it without the lock, then locks again to apply the
// rules and remove it.
HRESULT CCustomizationReqType::RemoveField(BSTR fieldName) {
  return KxMethod(this, "RemoveField", [&]() -> HRESULT {
    const CBstr name = FieldText(fieldName);
    CComPtr<CCustomizationTypedField> typed;
    {
      Guard guard(lock_);
      auto found = fields_.find(name);
      if (found != fields_.end()) typed = found->second;
    }
    if (!typed) {
      return KxMethodError(Global::KxCodeToHResult(KxOLE_INVALID_PARAM), u"The specified field does not exist.");
    }
    CComPtr<IDispatch> customizationField;
    typed->get_Field(&customizationField);
    // Without a customization field the typed field does not count as an active system field, so
    // the rules below do not hold it back.
    const bool activeSystemField = customizationField &&
                                   Global::CustomizationFieldIsSystem(customizationField) &&
                                   Global::CustomizationFieldIsActive(customizationField);
    Guard guard(lock_);
    if (activeSystemField) {
      // Active system fields stay, with two exceptions: RQ_REQ_STATUS may go once coverage is off,
      // and RQ_REQ_TYPE may go at any time. The coverage flag is read under this second guard, so
      // it is current when the field is erased.
      if (Is(name, kStatusField)) {
        if (hasDirectCoverage_) {
          return KxMethodError(Global::KxCodeToHResult(kNoRemove),
                               u"To remove the Status field, you must clear the Test Coverage check box.");
        }
      } else if (!Is(name, kTypeField)) {
        return KxMethodError(Global::KxCodeToHResult(kNoRemove), u"You cannot remove system fields.");
      }
    }
    auto found = fields_.find(name);
    // Comparing the objects also catches a field that was removed and replaced by another under
    // the same name.
    if (found == fields_.end() || found->second != typed) return S_OK;  // removed on another thread meanwhile
    // Kept aside for two users: ChangesRecord takes the id to delete from here, and AddField can
    // restore the object.
    removedFields_[name] = typed;
    fields_.erase(found);
    return S_OK;
  });
}

HRESULT CCustomizationReqType::ValidateCoverageOff(LONG id) {
  CFRec request;
  request.AddLong(u"TPR_TYPE_ID", id);
  CComBSTR reply;
  Global::ServerCalls(Link()).GenericFRecCall(CComBSTR(u"ValidateHasDirectCoverage"),
                                              CComBSTR(request.GetRecordString().GetString()), &reply);
  CFRec answer(static_cast<BSTR>(reply) ? static_cast<const WCHAR*>(static_cast<BSTR>(reply)) : u"");
  // A null reply is read as empty text. Without exactly one record the answer is unusable, and
  // failing here keeps coverage on.
  if (answer.ReadRecord() != 1) return E_FAIL;
  // A count of 0 lets the change through; 3, for instance, gives error 7201.
  if (answer.GetLongValue(u"NUM_OF_REQS") > 0) {
    return KxMethodError(Global::KxCodeToHResult(kCoverageRemoval),
                         u"There are requirements of that type with coverage");
  }
  return S_OK;
}

// Uses the public methods so that their checks and the removed-field bookkeeping apply. Both take
// lock_, so the caller must not hold it.
HRESULT CCustomizationReqType::FollowCoverage(bool on) {
  CComBSTR status(kStatusField);
  if (on) {
    CComPtr<ICustomizationTypedField> added;
    return AddField(status, &added);
  }
  return RemoveField(status);
}

HRESULT CCustomizationReqType::put_HasDirectCoverage(VARIANT_BOOL has) {
  return KxMethod(this, "put_HasDirectCoverage", [&]() -> HRESULT {
    const bool on = has != VARIANT_FALSE;
    LONG id = 0;
    bool current = false;
    {
      Guard guard(lock_);
      id = id_;
      current = hasDirectCoverage_;
    }
    // The server is asked only when a stored type goes from on to off, and before anything is
    // changed, so a refusal needs no undoing.
    if (id >= 0 && current && !on) {
      HRESULT hr = ValidateCoverageOff(id);
      if (FAILED(hr)) return hr;
    }
    if (on == current) return S_OK;
    {
      Guard guard(lock_);
      // AddField accepts the status field only with the flag on, and RemoveField releases an
      // active system one only with it off, so the flag has to change first.
      hasDirectCoverage_ = on;
    }
    // A new type just keeps the flag; its status field is left alone, and InitializeCopy has
    // already marked the type as updated.
    if (id < 0) return S_OK;
    // The field operation reads the new flag; a failure puts the old one back.
    HRESULT hr = FollowCoverage(on);
    Guard guard(lock_);
    if (FAILED(hr)) {
      hasDirectCoverage_ = current;
      return hr;
    }
    // Reached only after the field operation succeeded, so a change that was put back does not
    // mark the type.
    updated_ = true;
    return S_OK;
  });
}
