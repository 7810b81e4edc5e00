/*
 * Keeps one slot per kind of object that hangs off an entity and forwards each creation call to
 * the maker installed there. The Set functions fill a slot and hand back its previous content; the
 * Create functions pass their arguments on unchanged and return the slot's answer. The slots are
 * the only state here, and they let this code create objects without knowing their classes.
 */
#include "framework/entity_service_makers.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

// The slots are constant-initialised, so they are ready before any dynamic initialiser runs and a
// maker may be installed from a static object of another source file. The template arguments after
// the interface repeat the maker's parameters without the out pointer.
constinit CMakerSlot<IDispatch, const CRemApiLinkXPtr&, const CBstr&, const CBstr&> g_history(
    u"The history is not available.");
constinit CMakerSlot<IDispatch, LONG, const CBstr&, bool, const CBstr&, const CRemApiLinkXPtr&, bool, const CBstr&>
    g_attachments(u"The attachment factory is not available.");
constinit CMakerSlot<IDispatch, LONG, const CBstr&, const CBstr&, const CRemApiLinkXPtr&> g_auditRecords(
    u"The audit record factory is not available.");
// Has the same signature as the audit record slot, so the compiler does not notice when the two
// are mixed up; only the message text tells them apart.
constinit CMakerSlot<IDispatch, LONG, const CBstr&, const CBstr&, const CRemApiLinkXPtr&> g_auditProperties(
    u"The audit property factory is not available.");
constinit CMakerSlot<IDispatch, const CRemApiLinkXPtr&, const ProjectDataRef&, const RefPtr<CKxBaseField>&,
                     const CBstr&>
    g_versionData(
    u"The version data is not available.");
// Shares its maker type with the version data slot, so a maker installed in the wrong one of the
// two still compiles.
constinit CMakerSlot<IDispatch, const CRemApiLinkXPtr&, const ProjectDataRef&, const RefPtr<CKxBaseField>&,
                     const CBstr&>
    g_versionControl(
    u"The version control is not available.");

}  // namespace

// A caller that replaces a maker for a while can pass the returned one back in to restore it.
HistoryMaker SetHistoryMaker(HistoryMaker maker) { return g_history.Install(maker); }
AttachmentFactoryMaker SetAttachmentFactoryMaker(AttachmentFactoryMaker maker) {
  return g_attachments.Install(maker);
}
AuditFactoryMaker SetAuditRecordFactoryMaker(AuditFactoryMaker maker) { return g_auditRecords.Install(maker); }
AuditFactoryMaker SetAuditPropertyFactoryMaker(AuditFactoryMaker maker) { return g_auditProperties.Install(maker); }
VersionObjectMaker SetVersionDataMaker(VersionObjectMaker maker) { return g_versionData.Install(maker); }
VersionObjectMaker SetVersionControlMaker(VersionObjectMaker maker) { return g_versionControl.Install(maker); }

HRESULT CreateHistory(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& objectKey, IDispatch** history) {
  return g_history.Make(link, table, objectKey, history);
}

// The two flags have the same type: ownerVirtual belongs to the owner, folder goes with
// folderText. Swapping them compiles, so the order must follow AttachmentFactoryMaker.
HRESULT CreateAttachmentFactory(LONG ownerType, const CBstr& ownerKey, bool ownerVirtual, const CBstr& ownerTable,
                                const CRemApiLinkXPtr& link, bool folder, const CBstr& folderText,
                                IDispatch** factory) {
  return g_attachments.Make(ownerType, ownerKey, ownerVirtual, ownerTable, link, folder, folderText, factory);
}

// The key comes before the table here, while CreateHistory takes the table first; both are CBstr,
// so the compiler does not catch a swap.
HRESULT CreateAuditRecordFactory(LONG ownerType, const CBstr& ownerKey, const CBstr& ownerTable,
                                 const CRemApiLinkXPtr& link, IDispatch** factory) {
  return g_auditRecords.Make(ownerType, ownerKey, ownerTable, link, factory);
}

HRESULT CreateAuditPropertyFactory(LONG ownerType, const CBstr& ownerKey, const CBstr& ownerTable,
                                   const CRemApiLinkXPtr& link, IDispatch** factory) {
  return g_auditProperties.Make(ownerType, ownerKey, ownerTable, link, factory);
}

HRESULT CreateVersionData(const CRemApiLinkXPtr& link, const ProjectDataRef& project,
                          const RefPtr<CKxBaseField>& entity, const CBstr& prefix, IDispatch** object) {
  return g_versionData.Make(link, project, entity, prefix, object);
}

HRESULT CreateVersionControl(const CRemApiLinkXPtr& link, const ProjectDataRef& project,
                             const RefPtr<CKxBaseField>& entity, const CBstr& prefix, IDispatch** object) {
  return g_versionControl.Make(link, project, entity, prefix, object);
}

}  // namespace Global
