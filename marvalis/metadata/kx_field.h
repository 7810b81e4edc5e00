// CKxField (coclass KxField): one field of an entity type as clients see it in a factory's field
// list: its name, its data type, its property object and the check of a value for it.
//
// The name is guarded by the object's lock; the type and the property object do not change after
// the object is made. The object keeps a copy of the link of the list that made it and reaches the
// project's system fields through it (project_system_fields.h).
#pragma once

#include "connection/kx_base.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata_field_objects.h"

class CKxField : public KxSupportErrorInfoOf<CKxField>,
                 public IDispatchImpl<IKxField>,
                 public CComObjectRootEx<CComMultiThreadModel>,
                 public CKxBase {
  KX_COCLASS(CKxField, KxField)

  // Makes the object ready before it is handed out: copies the link, keeps the name without the
  // white space at both ends and the type, and makes the property object. 1021 "Project is not
  // connected." without user session; 5010 "Invalid project data pointer." without a connected
  // project; both with error information.
  HRESULT Init(const CRemApiLinkXPtr& link, const CBstr& field, LONG dataType, bool relatedFields);

  HRESULT get_Name(BSTR* name) override;
  HRESULT get_Type(LONG* type) override;
  // The property object as IDispatch.
  HRESULT get_Property(IDispatch** property) override;
  // S_OK when the value may be stored in the field, else the check's error. With an entity, its
  // late-bound _GetRequired_(field) tells whether the field is required and the NodeID of its
  // _GetRoot_(field) gives the root id; without one, or when asking it fails, the field is not
  // required and the root id is -1.
  HRESULT IsValidValue(VARIANT value, IDispatch* entity) override;

 private:
  CBstr Name();
  void AskEntity(IDispatch* entity, const CBstr& name, bool& required, LONG& rootId);

  CBstr field_;  // guarded by the object's lock
  LONG type_ = 0;
  CComPtr<IFieldProperty2> property_;
};
