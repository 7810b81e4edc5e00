#include "module/module_entry.h"

#include "KxAPIOLELib_fwd.h"
#include "connection/action_permission.h"
#include "connection/customization_maker.h"
#include "connection/extension_data.h"
#include "connection/extension_provider_maker.h"
#include "connection/extensions_loader.h"
#include "connection/factory_by_type_name.h"
#include "connection/factory_getters.h"
#include "connection/further_service_makers.h"
#include "connection/object_type_lookup.h"
#include "connection/project_object_makers.h"
#include "connection/object_type_tables.h"
#include "connection/temporary_ids.h"
#include "connection/alert_manager_maker.h"
#include "customization/customization.h"
#include "customization/customization_subtype.h"
#include "customization/entity_owner_reader.h"
#include "customization/fields_definitions.h"
#include "customization/list_node_ids.h"
#include "customization/owner_parent_factory.h"
#include "customization/policy_makers.h"
#include "customization/template_policy_status.h"
#include "defects/alerts/alert_manager.h"
#include "defects/alerts/rule_manager.h"
#include "defects/audit/audit_makers.h"
#include "defects/attachments/attachment_factory.h"
#include "defects/attachments/single_file_storage.h"
#include "framework/client_path.h"
#include "framework/customization_permission_service.h"
#include "framework/entity_service_makers.h"
#include "framework/factory_service.h"
#include "framework/list.h"
#include "framework/project_extensions_load.h"
#include "framework/statement_write_checks_maker.h"
#include "instances/factory_service_makers.h"
#include "instances/folders/folder_classes.h"
#include "instances/stubs/stub_data_creators.h"
#include "metadata/db_manager.h"
#include "metadata/entity_subtype.h"
#include "metadata/filter/filter_objects.h"
#include "metadata/extension_service_provider.h"
#include "metadata/link_field_roots.h"
#include "metadata/object_type_manager.h"
#include "metadata/object_type_registry_lookup.h"
#include "metadata/object_type_tables.h"
#include "metadata/query/command.h"
#include "metadata/system_fields.h"
#include "module/built_lists.h"
#include "requirements/requirements_install.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/helpers/helper_services.h"
#include "testlab/test_lab_module.h"
#include "testplan/test_plan_module.h"

#include "runtime/com/method_boundary.h"
#include "runtime/constants/module_values.h"
#include "runtime/constants/project_map.h"
#include "runtime/log/log_writer.h"
#include "kx/com/comptr.h"

namespace Global {

HRESULT LinkOwnerParentFactory(const WCHAR* table, const CRemApiLinkXPtr& link, IBaseFactory** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!table) return E_INVALIDARG;
  CComPtr<IDispatch> made;
  const HRESULT hr = LinkFactories::GetFactoryByTypeName(&made, link, table);
  if (FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  return made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(factory));
}

void ModuleAttach(const WCHAR* modulePath) {
  KxRegisterObjectModelTranslator();
  CreateProjectMap();
  // The entity types are known before any client call; their fetch ranges are the built-in
  // defaults, so the registry does not wait for the configuration below.
  CreateObjectTypeManager();
  // The project data finds a type's table through the registry's face.
  SetObjectTypeTablesMaker(&MakeObjectTypeTables);
  // The server link's factory getters look entity types up in the registry, and the layers below
  // the factories reach a table's factory through the link's getter.
  SetObjectTypeLookup(&ObjectTypeRegistryLookup());
  SetFactoryByTypeNameGetter(&LinkFactories::FactoryByTypeName);
  // The permission checks reach an entity's parent through the factory of the parent's table.
  SetOwnerParentFactoryMaker(&LinkOwnerParentFactory);
  // The factory classes built here and their entities' data creators, every folder's list.
  InstallBuiltLists();
  // The requirements folder's undo of a check-out, which the versioned factories share.
  InstallRequirements();
  // The test plan's registrations beside its built classes.
  InstallTestPlan();
  // The test lab's registrations beside its built classes.
  InstallTestLab();
  // From here on Global::CreatePlainList (used below the framework) makes real lists.
  SetPlainListMaker(&MakeFrameworkPlainList);
  SetCountedPlainListMaker(&MakeFrameworkCountedPlainList);
  SetExtensionDataMaker(&MakeExtensionData);
  // Server links hand their extensions the metadata's service provider.
  SetExtensionServiceProviderMaker(&MakeMetadataExtensionServiceProvider);
  // ... whose permission and factory services are the framework's.
  SetCustomizationPermissionServiceMaker(&CreateCustomizationPermissionService);
  SetFactoryServiceMaker(&CreateFactoryService);
  // ... whose application impact factories are the extended factory of its row, and whose
  // requirement coverage factories the root row.
  SetApplicationImpactFactoryMaker(&MakeApplicationImpactFactory);
  SetReqCoverageFactoryMaker(&MakeReqCoverageFactory);
  // The data objects of the extension-defined entity kinds, made for any type code by class name.
  RegisterStubEntityDataCreators();
  // The connection's folder-tree managers of application and change entities.
  SetApplicationEntityTreeManagerMaker(&MakeApplicationEntityTreeManager);
  SetChangeEntityTreeManagerMaker(&MakeChangeEntityTreeManager);
  // Extended storage checks and makes the client folders it is given through the framework.
  SetClientPathPreparer(&PrepareClientFolder);
  // A connected project's extensions are loaded by the framework's loader.
  SetExtensionsLoader(&LoadProjectExtensions);
  // The project data builds each project's system fields through this maker.
  SetSystemFieldsMaker(&MakeSystemFields);
  // ... and each project's customization root through this one.
  SetCustomizationMaker(&MakeCustomization);
  // The action permission reads a target entity's owner through the permissions section.
  SetEntityOwnerReader(&ReadOwnerThroughPermissions);
  // A project disconnection starts the numbering of new list nodes again.
  Global::SetTemporaryItemIdReset(&Global::ResetListNodeIds);
  // Customization subtypes hand out the metadata's entity-subtype view.
  SetEntitySubtypeMaker(&MakeEntitySubtype);
  // ... and builds the system fields from the fields section of that root; the roots of their
  // tree and list fields come from the layers that hold them.
  SetFieldDefinitionsMaker(&OpenCustomizationFieldDefinitions);
  SetFieldRootsMaker(&MakeLinkFieldRoots);
  // The connection's template policy objects, and the fields' template question that asks them.
  SetPolicyStatusMaker(&MakePolicyStatus);
  SetTemplateManagerMaker(&MakeTemplateManager);
  SetTemplatePolicyStatusMaker(&MakeConnectionTemplatePolicyStatus);
  // The connection's command and database manager; the command's write checks ask the
  // customization's permission checks through the framework.
  SetCommandMaker(&MakeCommand);
  // The connection converts dates through a filter of its project.
  SetDateConverterMaker(&MakeDateConverter);
  SetLinkObjectMaker(LinkObjectKind::DBManager, &MakeDBManager);
  SetStatementWriteChecksMaker(&MakeCustomizationStatementWriteChecks);
  // The project's alert manager and the connection's notification rules.
  SetAlertManagerMaker(&MakeAlertManager);
  SetLinkObjectMaker(LinkObjectKind::Rules, &MakeRuleManager);
  // The audit factories and the history that entities and factories hand out.
  InstallAuditMakers();
  // Every owner entity's attachment factory.
  SetAttachmentFactoryMaker(&MakeAttachmentFactory);
  // The extended storages the object model hands out move one file at a time.
  SetExtendedStorageMaker(&MakeSingleFileRepositoryStorage);
  ModuleValues& values = GetModuleValues();
  ReadClientConfiguration(ModuleFolderOf(modulePath), values);
  // A log writer that cannot start leaves the module running untraced (CreateGlobalLog says so
  // on the debugger output).
  if (values.traceLog != 0) static_cast<void>(CreateGlobalLog(values.traceLog, values.logOutput));
}

void ModuleDetach() {
  RemoveRequirements();
  RemoveTestLab();
  RemoveTestPlan();
  RemoveBuiltLists();
  SetEntitySubtypeMaker(nullptr);
  SetObjectTypeTablesMaker(nullptr);
  SetOwnerParentFactoryMaker(nullptr);
  SetFactoryByTypeNameGetter(nullptr);
  SetObjectTypeLookup(nullptr);
  SetCustomizationMaker(nullptr);
  SetEntityOwnerReader(nullptr);
  Global::SetTemporaryItemIdReset(nullptr);
  SetFieldDefinitionsMaker(nullptr);
  SetFieldRootsMaker(nullptr);
  SetPolicyStatusMaker(nullptr);
  SetTemplateManagerMaker(nullptr);
  SetTemplatePolicyStatusMaker(nullptr);
  SetCommandMaker(nullptr);
  SetDateConverterMaker(nullptr);
  SetLinkObjectMaker(LinkObjectKind::DBManager, nullptr);
  SetStatementWriteChecksMaker(nullptr);
  SetAlertManagerMaker(nullptr);
  SetLinkObjectMaker(LinkObjectKind::Rules, nullptr);
  RemoveAuditMakers();
  SetAttachmentFactoryMaker(nullptr);
  SetExtendedStorageMaker(nullptr);
  SetSystemFieldsMaker(nullptr);
  SetPlainListMaker(nullptr);
  SetCountedPlainListMaker(nullptr);
  SetExtensionDataMaker(nullptr);
  SetExtensionServiceProviderMaker(nullptr);
  SetCustomizationPermissionServiceMaker(nullptr);
  SetFactoryServiceMaker(nullptr);
  SetApplicationImpactFactoryMaker(nullptr);
  SetReqCoverageFactoryMaker(nullptr);
  RemoveStubEntityDataCreators();
  SetApplicationEntityTreeManagerMaker(nullptr);
  SetChangeEntityTreeManagerMaker(nullptr);
  SetClientPathPreparer(nullptr);
  SetExtensionsLoader(nullptr);
  DestroyGlobalLog();
  DestroyProjectMap();
  DestroyObjectTypeManager();
}

}  // namespace Global
