// CTestFolderBase: the data object of a test folder (table ALL_LISTS, type code 1), registered by
// the test plan for type 1. A folder is a tree node under its parent folder (AL_FATHER_ID, the
// project's test-folder factory), named by AL_DESCRIPTION, which is trimmed of white space at both
// ends whenever it is put; its children are its sub-folders and its tests. A folder has no
// entity extensions.
//
// Its refresh reaches its loaded tests and sub-folders (Global::RefreshAndNotifyChildren), both
// for a client's Refresh and for the refresh event (13) of its parent folder.
#pragma once

#include <vector>

#include "framework/kx_base_tree_field.h"

class CTestFolderBase : public CKxBaseTreeField {
 public:
  explicit CTestFolderBase(const CObjectTypeInfo* type) : CKxBaseTreeField(type) {}

  // Event 13 to a posted folder (key 0 or more): RefreshAndNotifyChildren; everything else, and
  // event 13 to a folder not posted yet, the generic answer.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;
  // AL_DESCRIPTION (any letter case) goes on as its text trimmed of white space at both ends.
  HRESULT PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                        const CRemApiLinkXPtr& link) override;
  CBstr OwnerIdFieldName() override { return CBstr(u"AL_FATHER_ID"); }
  CBstr OwnerTableName() override { return CBstr(u"ALL_LISTS"); }
  // The link's test-folder factory (cached by the link).
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;
  CBstr NameFieldName() override { return CBstr(u"AL_DESCRIPTION"); }
  // A test-folder factory and a test factory bound to this folder, in that order; one that could
  // not be made is a null entry.
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;

  // The fetch of the folder's fields: the request with TABLE_NAME "ALL_LISTS", sent as
  // "GetSimpleKeyEntity" (the function and table its factory lists folders with).
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;

  // The folder's refresh with its loaded tests and sub-folders (instances/folder_refresh.h).
  HRESULT RefreshAndNotifyChildren(const CRemApiLinkXPtr& link);
};

namespace Global {

// The creator of type 1's data objects, registered by InstallTestPlan.
HRESULT MakeTestFolderData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data);

}  // namespace Global
