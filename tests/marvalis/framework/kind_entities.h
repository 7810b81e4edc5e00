// Test entity classes of the entity kinds, with the per-class values the kinds leave to their
// classes (owner-id, owner-table, name and owner-type fields, owner and child factories), their
// COM object (IDispatch only, as the simple-key test entity's), a tree node double that answers
// its path, and a factory double that hands out the items a test gives it and records the ids it
// was asked for.
#pragma once

#include <functional>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/kx_base_child_field.h"
#include "framework/kx_base_dependent_field.h"
#include "framework/kx_base_owned_field.h"
#include "framework/kx_base_tree_field.h"
#include "framework/kx_public_entity_key_base.h"
#include "framework_entities.h"
#include "framework_entities_doubles.h"
#include "framework_seams.h"
#include "framework_seams_doubles.h"
#include "kx/com/comptr.h"
#include "kx/oaidl.h"
#include "metadata_field_objects.h"
#include "metadata_field_objects_doubles.h"
#include "support/fake_object.h"

namespace kindtest {

// A tree node that answers its path (or pathFailure, with error information) and nothing else.
class NodeDouble : public kxtest::FakeRoot,
                   public KxNotImplemented<ISysTreeNode2, KxNotImplemented<IDispatch, ISysTreeNode2>> {
 public:
  BEGIN_COM_MAP(NodeDouble)
    COM_INTERFACE_ENTRY(ISysTreeNode2)
    COM_INTERFACE_ENTRY(ISysTreeNode)
    COM_INTERFACE_ENTRY2(IDispatch, ISysTreeNode2)
  END_COM_MAP()
  HRESULT get_Path(BSTR* path) override;

  std::u16string path;
  HRESULT pathFailure = S_OK;
};
CComPtr<NodeDouble> MakeNode(const std::u16string& path);

// An owner entity that records the fields read of it (fieldFailure: every read fails so).
class OwnerDouble : public kxtest::FakeRoot,
                    public KxNotImplemented<IBaseField, KxNotImplemented<IDispatch, IBaseField>> {
 public:
  BEGIN_COM_MAP(OwnerDouble)
    COM_INTERFACE_ENTRY(IBaseField)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseField)
  END_COM_MAP()
  HRESULT get_Field(BSTR name, VARIANT* value) override;

  std::vector<std::u16string> fieldsRead;
  HRESULT fieldFailure = S_OK;
};

// A field object of a factory's field list: its name only.
class FieldDouble : public kxtest::FakeRoot, public KxNotImplemented<IKxField, KxNotImplemented<IDispatch, IKxField>> {
 public:
  BEGIN_COM_MAP(FieldDouble)
    COM_INTERFACE_ENTRY(IKxField)
    COM_INTERFACE_ENTRY2(IDispatch, IKxField)
  END_COM_MAP()
  HRESULT get_Name(BSTR* name) override;
  std::u16string name;
};

// A factory that answers Item from its items (by the id's text) and NewList with its list items.
class FactoryDouble : public kxtest::FakeRoot,
                      public KxNotImplemented<IBaseFactory, KxNotImplemented<IDispatch, IBaseFactory>> {
 public:
  BEGIN_COM_MAP(FactoryDouble)
    COM_INTERFACE_ENTRY(IBaseFactory)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseFactory)
  END_COM_MAP()
  HRESULT get_Item(VARIANT id, IDispatch** item) override;
  // A list of field objects of fieldNames.
  HRESULT get_Fields(IList** fields) override;
  HRESULT NewList(BSTR filter, IList** list) override;

  std::map<std::u16string, CComPtr<IDispatch>> items;
  std::vector<CComPtr<IDispatch>> listItems;
  std::vector<std::u16string> fieldNames;
  // What Item and NewList were asked for: the id's text and type, the filter.
  std::vector<std::u16string> idsAsked;
  std::vector<VARTYPE> idTypesAsked;
  std::vector<std::u16string> filtersAsked;
};

// What the test entity classes share: their owner factory is the one the test sets.
struct KindScript {
  CComPtr<IBaseFactory> ownerFactory;
  std::vector<CComPtr<IBaseFactory>> childFactories;
  // Runs, when set, whenever a folder's name field is asked for (a test throws from it).
  std::function<void()> onNameField;
};

// Pages of a dashboard folder: owned, owner-id field DP_FOLDER_ID of DASHBOARD_FOLDERS.
class PageData : public CKxBaseOwnedField {
 public:
  PageData(const CObjectTypeInfo* type, KindScript& script) : CKxBaseOwnedField(type), script_(script) {}
  CBstr OwnerIdFieldName() override { return CBstr(u"DP_FOLDER_ID"); }
  CBstr OwnerTableName() override { return CBstr(u"DASHBOARD_FOLDERS"); }
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;

 private:
  KindScript& script_;
};

// Folders: a child kind (leaf) and a tree kind, owner-id field AL_FATHER_ID of ALL_LISTS, name
// field AL_DESCRIPTION.
class FolderData : public CKxBaseChildField {
 public:
  FolderData(const CObjectTypeInfo* type, KindScript& script) : CKxBaseChildField(type), script_(script) {}
  CBstr OwnerIdFieldName() override { return CBstr(u"AL_FATHER_ID"); }
  CBstr OwnerTableName() override { return CBstr(u"ALL_LISTS"); }
  CBstr NameFieldName() override {
    if (script_.onNameField) script_.onNameField();
    return CBstr(u"AL_DESCRIPTION");
  }
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;

 private:
  KindScript& script_;
};

class TreeFolderData : public CKxBaseTreeField {
 public:
  TreeFolderData(const CObjectTypeInfo* type, KindScript& script) : CKxBaseTreeField(type), script_(script) {}
  CBstr OwnerIdFieldName() override { return CBstr(u"AL_FATHER_ID"); }
  CBstr OwnerTableName() override { return CBstr(u"ALL_LISTS"); }
  CBstr NameFieldName() override { return CBstr(u"AL_DESCRIPTION"); }
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;

 private:
  KindScript& script_;
};

// Criteria of any entity: dependent, owner-id field TCR_OWNER_ID, owner-type field TCR_OWNER_TYPE
// (when ownerTypeField is set).
class CriterionData : public CKxBaseDependentField {
 public:
  CriterionData(const CObjectTypeInfo* type, bool ownerTypeField)
      : CKxBaseDependentField(type), ownerTypeField_(ownerTypeField) {}
  CBstr OwnerIdFieldName() override { return CBstr(u"TCR_OWNER_ID"); }
  CBstr OwnerTypeFieldName() override { return ownerTypeField_ ? CBstr(u"TCR_OWNER_TYPE") : CBstr(); }

 private:
  bool ownerTypeField_;
};

// Public keys of entities: owner-id field PEK_OWNER_ID.
class PublicKeyData : public CKxPublicEntityKeyBase {
 public:
  explicit PublicKeyData(const CObjectTypeInfo* type) : CKxPublicEntityKeyBase(type) {}
  CBstr OwnerIdFieldName() override { return CBstr(u"PEK_OWNER_ID"); }
};

// The COM object of a test entity: IDispatch only; owns its data object and begins its last
// release before any of it is destroyed.
class KindEntity : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(KindEntity)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  void Bind(std::unique_ptr<CKxBaseField> data) {
    data_ = std::move(data);
    data_->SetControllingUnknown(GetUnknown());
  }
  CKxBaseField& Data() { return *data_; }
  void FinalRelease() {
    if (data_) data_->BeginLastRelease();
  }

 private:
  std::unique_ptr<CKxBaseField> data_;
};

}  // namespace kindtest
