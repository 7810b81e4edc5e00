// The levels of the stub data classes above the field level, each on the one below it and asking
// the extension objects for its level interface (KxBaseFieldStubTemplate, field_stub_template.h):
//   KxBaseSimpleKeyFieldStubTemplate<T>  key fields and owner key fields of a new entity's post;
//   KxBaseOwnedFieldStubTemplate<T>      the owner-id field (kept after its first good answer) and
//                                        the owner's factory;
//   KxBaseDependentFieldStubTemplate<T>  the owner-type field (asked once) and the owner table
//                                        (kept after its first good answer);
//   KxBaseChildFieldStubTemplate<T>      the name field (asked once) and the parent table
//                                        (IChildParentTableExtension of the child-level object,
//                                        kept after its first good answer);
//   KxBaseTreeFieldStubTemplate<T>       the factories of the node's children.
// "A good answer" is a success other than 1; the name field takes any success. Key texts are cut at
// ';' (empty pieces kept, a trailing one dropped) after the own part; an answer that fails or is 1
// leaves the own part alone. A level no extension serves is never called through: its texts stay
// unknown (empty, the owner-type field null), its factories answer E_NOTIMPL.
#pragma once

#include <vector>

#include "instances/stubs/field_stub_template.h"
#include "kx/com/comptr.h"

struct IBaseFactory;

template <class T>
class KxBaseSimpleKeyFieldStubTemplate : public KxBaseFieldStubTemplate<T> {
 public:
  explicit KxBaseSimpleKeyFieldStubTemplate(const CObjectTypeInfo* type) : KxBaseFieldStubTemplate<T>(type) {}

  HRESULT BuildKeyRecord(CKeyRecord& key) override;
  // An odd last piece of the extension's text has no request item: dropped and logged.
  HRESULT BuildOwnerKeyRecord(COwnerKeyRecord& ownerKey) override;
  ISimpleKeyFieldStubExtension* SimpleKeyExtension() const { return simpleKey_; }

 protected:
  int QueryStubLevels() override;

 private:
  ISimpleKeyFieldStubExtension* simpleKey_ = nullptr;
};

template <class T>
class KxBaseOwnedFieldStubTemplate : public KxBaseSimpleKeyFieldStubTemplate<T> {
 public:
  explicit KxBaseOwnedFieldStubTemplate(const CObjectTypeInfo* type) : KxBaseSimpleKeyFieldStubTemplate<T>(type) {}

  CBstr OwnerIdFieldName() override;
  // The extension's object asked for IBaseFactory; E_NOINTERFACE when it answers without one.
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  IOwnedFieldStubExtension* OwnedExtension() const { return owned_; }

 protected:
  int QueryStubLevels() override;

 private:
  IOwnedFieldStubExtension* owned_ = nullptr;
  CBstr ownerIdField_;
};

template <class T>
class KxBaseDependentFieldStubTemplate : public KxBaseOwnedFieldStubTemplate<T> {
 public:
  explicit KxBaseDependentFieldStubTemplate(const CObjectTypeInfo* type) : KxBaseOwnedFieldStubTemplate<T>(type) {}

  CBstr OwnerTypeFieldName() override;
  CBstr OwnerTableName() override;
  IDependentFieldStubExtension* DependentExtension() const { return dependent_; }

 protected:
  int QueryStubLevels() override;

 private:
  IDependentFieldStubExtension* dependent_ = nullptr;
  bool ownerTypeFieldAsked_ = false;
  CBstr ownerTypeField_;
  CBstr ownerTable_;
};

template <class T>
class KxBaseChildFieldStubTemplate : public KxBaseOwnedFieldStubTemplate<T> {
 public:
  explicit KxBaseChildFieldStubTemplate(const CObjectTypeInfo* type) : KxBaseOwnedFieldStubTemplate<T>(type) {}

  CBstr NameFieldName() override;
  CBstr OwnerTableName() override;
  IChildFieldStubExtension* ChildExtension() const { return child_; }
  // Whether the name field has been asked of the child level (once per data object).
  bool NameFieldAsked() const { return nameFieldAsked_; }

 protected:
  int QueryStubLevels() override;
  // Called after the child level's query with the entity's table, the entity type of the asset
  // services of the child and tree kinds. Nothing here.
  virtual void OnChildLevelQueried(const CBstr& /*table*/) {}

 private:
  IChildFieldStubExtension* child_ = nullptr;
  bool nameFieldAsked_ = false;
  CBstr nameField_;
  CBstr parentTable_;
};

template <class T>
class KxBaseTreeFieldStubTemplate : public KxBaseChildFieldStubTemplate<T> {
 public:
  explicit KxBaseTreeFieldStubTemplate(const CObjectTypeInfo* type) : KxBaseChildFieldStubTemplate<T>(type) {}

  // Raises a _com_error for any failure (E_NOTIMPL without a tree-level extension); no partial
  // list.
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;
  ITreeFieldStubExtension* TreeExtension() const { return tree_; }

 protected:
  int QueryStubLevels() override;

 private:
  ITreeFieldStubExtension* tree_ = nullptr;
};
