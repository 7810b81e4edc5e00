// Making the objects that hang off an entity: its history, its attachment factory, its audit
// record and audit property factories, and the version data and version control objects of a
// versioned entity. Their classes belong to the subsystems that keep those data; each installs
// its maker when it is built. Until then asking an entity for one of them fails with E_NOTIMPL
// and "... is not available.".
//
// Every maker creates a new object, initialises it with the arguments given and hands out its
// IDispatch with one reference; a failure of either step is its answer and nothing is handed out.
#pragma once

#include "connection/project_data_ref.h"
#include "kx/windows.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/strings/cbstr.h"

class CKxBaseField;
class CRemApiLinkXPtr;

namespace Global {

// The history of one entity: the link, the table name and the entity's object key.
typedef HRESULT (*HistoryMaker)(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& objectKey,
                                IDispatch** history);
// The attachment factory of one entity: the owner's type code, object key, virtual flag and table
// name, the link, and the folder flag and text.
typedef HRESULT (*AttachmentFactoryMaker)(LONG ownerType, const CBstr& ownerKey, bool ownerVirtual,
                                          const CBstr& ownerTable, const CRemApiLinkXPtr& link, bool folder,
                                          const CBstr& folderText, IDispatch** factory);
// An audit record or audit property factory of one entity: its type code, object key and table
// name as the owner, and the link.
typedef HRESULT (*AuditFactoryMaker)(LONG ownerType, const CBstr& ownerKey, const CBstr& ownerTable,
                                     const CRemApiLinkXPtr& link, IDispatch** factory);
// The version data or version control object of a versioned entity: the link, the project data,
// the entity's data object (counted) and the prefix of its version-control columns ("RQ", "TS").
typedef HRESULT (*VersionObjectMaker)(const CRemApiLinkXPtr& link, const ProjectDataRef& project,
                                      const RefPtr<CKxBaseField>& entity, const CBstr& prefix, IDispatch** object);

// Each installs its maker (null removes it) and returns the one installed before.
HistoryMaker SetHistoryMaker(HistoryMaker maker);
AttachmentFactoryMaker SetAttachmentFactoryMaker(AttachmentFactoryMaker maker);
AuditFactoryMaker SetAuditRecordFactoryMaker(AuditFactoryMaker maker);
AuditFactoryMaker SetAuditPropertyFactoryMaker(AuditFactoryMaker maker);
VersionObjectMaker SetVersionDataMaker(VersionObjectMaker maker);
VersionObjectMaker SetVersionControlMaker(VersionObjectMaker maker);

// E_POINTER for a null out; E_NOTIMPL with "<object> is not available." while no maker is
// installed; else the maker's answer.
[[nodiscard]] HRESULT CreateHistory(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& objectKey,
                                    IDispatch** history);
[[nodiscard]] HRESULT CreateAttachmentFactory(LONG ownerType, const CBstr& ownerKey, bool ownerVirtual,
                                              const CBstr& ownerTable, const CRemApiLinkXPtr& link, bool folder,
                                              const CBstr& folderText, IDispatch** factory);
[[nodiscard]] HRESULT CreateAuditRecordFactory(LONG ownerType, const CBstr& ownerKey, const CBstr& ownerTable,
                                               const CRemApiLinkXPtr& link, IDispatch** factory);
[[nodiscard]] HRESULT CreateAuditPropertyFactory(LONG ownerType, const CBstr& ownerKey, const CBstr& ownerTable,
                                                 const CRemApiLinkXPtr& link, IDispatch** factory);
[[nodiscard]] HRESULT CreateVersionData(const CRemApiLinkXPtr& link, const ProjectDataRef& project,
                                        const RefPtr<CKxBaseField>& entity, const CBstr& prefix, IDispatch** object);
[[nodiscard]] HRESULT CreateVersionControl(const CRemApiLinkXPtr& link, const ProjectDataRef& project,
                                           const RefPtr<CKxBaseField>& entity, const CBstr& prefix,
                                           IDispatch** object);

}  // namespace Global
