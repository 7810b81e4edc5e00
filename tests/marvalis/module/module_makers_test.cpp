// What the module entry installs for the layers below it and removes again at detach: here the
// maker of the owner-parent factories, which is the link's factory of the table.
#include <gtest/gtest.h>

#include "connection/alert_manager_maker.h"
#include "connection/further_service_makers.h"
#include "connection/project_object_makers.h"
#include "connection/server_link.h"
#include "customization/owner_parent_factory.h"
#include "defects/alerts/alert_manager.h"
#include "defects/alerts/rule_manager.h"
#include "defects/audit/history.h"
#include "framework/entity_service_makers.h"
#include "framework/factory_service.h"
#include "framework/factory_version_control.h"
#include "framework/statement_write_checks_maker.h"
#include "framework_factories.h"
#include "instances/factory_service_makers.h"
#include "instances/folders/folder_classes.h"
#include "kx/com/comptr.h"
#include "metadata/filter/filter_objects.h"
#include "metadata_query.h"
#include "module/module_entry.h"
#include "defects/attachments/single_file_storage.h"
#include "runtime/helpers/helper_services.h"
#include "requirements/undo_checkout.h"
#include "runtime/params/param_engine.h"
#include "support/error_text.h"
#include "testplan/params/param_engine_impl.h"

namespace {

// Sets the pattern for the tests below: the setter returns the value it replaces, so passing null
// both reads what attach installed and takes it out.
TEST(ModuleMakersTest, AttachInstallsTheTestPlansParameterEngineAndDetachRemovesIt) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  const ParamEngineFactory installed = Global::SetParamEngineFactory(nullptr);
  EXPECT_EQ(installed, &Global::MakeTestPlanParamEngine);
  // Put back before detaching; otherwise the slot would already be empty and the check after
  // detach would pass even if detach removed nothing.
  Global::SetParamEngineFactory(installed);
  Global::ModuleDetach();
  // Emptiness is seen here through the function that uses the factory, which returns null when
  // none is installed, and not by calling the setter again.
  EXPECT_EQ(Global::MakeParamEngine(), nullptr) << "TextParser answers that the engine is not available";
}

// After detach the test goes through the call that clients of the maker use, so it covers the
// refusal itself as well as the removal.
TEST(ModuleMakersTest, AttachInstallsTheLinksOwnerParentFactoryMakerAndDetachRemovesIt) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  const Global::OwnerParentFactoryMaker installed = Global::SetOwnerParentFactoryMaker(nullptr);
  EXPECT_EQ(installed, &Global::LinkOwnerParentFactory);
  Global::SetOwnerParentFactoryMaker(installed);
  Global::ModuleDetach();

  // The link stays empty: with no maker installed the call is refused with E_NOTIMPL and a
  // description, so no connected link is needed.
  CRemApiLinkXPtr link;
  CComPtr<IBaseFactory> factory;
  EXPECT_EQ(Global::MakeOwnerParentFactory(u"BUG", link, &factory), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The factory of the owner's entity kind is not available.");
  // A refused call must leave the caller's pointer null, so that nobody takes the error for a
  // usable factory.
  EXPECT_EQ(factory, nullptr);
}

// This setter and the requirement coverage one further down take the same function type, so the
// compiler would accept either maker in either slot; comparing with the exact function is what
// tells them apart.
TEST(ModuleMakersTest, AttachInstallsTheApplicationImpactFactoryMakerAndDetachRemovesIt) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  const Global::UnboundFactoryMaker installed = Global::SetApplicationImpactFactoryMaker(nullptr);
  EXPECT_EQ(installed, &Global::MakeApplicationImpactFactory);
  Global::SetApplicationImpactFactoryMaker(installed);
  Global::ModuleDetach();
  // Setting null once more returns what detach left behind, so a null result proves the removal,
  // and the slot stays empty for the tests that follow.
  EXPECT_EQ(Global::SetApplicationImpactFactoryMaker(nullptr), nullptr) << "removed at detach";
}

// The same exchange, restore and detach as above, for the maker of the extended storage, which
// must be the single-file one.
TEST(ModuleMakersTest, AttachInstallsTheSingleFileStorageMakerAndDetachRemovesIt) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  const Global::ExtendedStorageMaker installed = Global::SetExtendedStorageMaker(nullptr);
  EXPECT_EQ(installed, &Global::MakeSingleFileRepositoryStorage);
  Global::SetExtendedStorageMaker(installed);
  Global::ModuleDetach();
  EXPECT_EQ(Global::SetExtendedStorageMaker(nullptr), nullptr) << "removed at detach";
}

// Three slots are filled by one attach and are emptied and restored together, so each needs its
// own restore before detach and its own check afterwards.
TEST(ModuleMakersTest, AttachInstallsTheAuditAndHistoryMakersAndDetachRemovesThem) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  const Global::HistoryMaker history = Global::SetHistoryMaker(nullptr);
  const Global::AuditFactoryMaker records = Global::SetAuditRecordFactoryMaker(nullptr);
  const Global::AuditFactoryMaker properties = Global::SetAuditPropertyFactoryMaker(nullptr);
  EXPECT_EQ(history, &Global::MakeHistory);
  // The two audit makers share one type and are not compared with named functions: they must be
  // set and must differ, which catches one maker being installed in both slots.
  EXPECT_NE(records, nullptr);
  EXPECT_NE(properties, nullptr);
  EXPECT_NE(records, properties);
  Global::SetHistoryMaker(history);
  Global::SetAuditRecordFactoryMaker(records);
  Global::SetAuditPropertyFactoryMaker(properties);
  Global::ModuleDetach();
  EXPECT_EQ(Global::SetHistoryMaker(nullptr), nullptr) << "removed at detach";
  EXPECT_EQ(Global::SetAuditRecordFactoryMaker(nullptr), nullptr) << "removed at detach";
  EXPECT_EQ(Global::SetAuditPropertyFactoryMaker(nullptr), nullptr) << "removed at detach";
}

// Both slots hold the same function type, so each is compared with its own function; an exchange
// of the two would compile but fail here.
TEST(ModuleMakersTest, AttachInstallsTheFolderTreeManagerMakersAndDetachRemovesThem) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  const Global::HierarchyTreeManagerMaker application = Global::SetApplicationEntityTreeManagerMaker(nullptr);
  const Global::HierarchyTreeManagerMaker change = Global::SetChangeEntityTreeManagerMaker(nullptr);
  EXPECT_EQ(application, &Global::MakeApplicationEntityTreeManager);
  EXPECT_EQ(change, &Global::MakeChangeEntityTreeManager);
  Global::SetApplicationEntityTreeManagerMaker(application);
  Global::SetChangeEntityTreeManagerMaker(change);
  Global::ModuleDetach();
  EXPECT_EQ(Global::SetApplicationEntityTreeManagerMaker(nullptr), nullptr) << "removed at detach";
  EXPECT_EQ(Global::SetChangeEntityTreeManagerMaker(nullptr), nullptr) << "removed at detach";
}

// The installed function is compared by address and never called, so no factory is created and no
// link is needed.
TEST(ModuleMakersTest, AttachInstallsTheRequirementCoverageFactoryMakerAndDetachRemovesIt) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  const Global::UnboundFactoryMaker installed = Global::SetReqCoverageFactoryMaker(nullptr);
  EXPECT_EQ(installed, &Global::MakeReqCoverageFactory);
  Global::SetReqCoverageFactoryMaker(installed);
  Global::ModuleDetach();
  EXPECT_EQ(Global::SetReqCoverageFactoryMaker(nullptr), nullptr) << "removed at detach";
}

}  // namespace

namespace {

// Command and database manager are checked by creating them and asking for the expected interface,
// not by reading their makers; only the write checks use the exchange of the other tests.
TEST(ModuleMakersTest, AttachInstallsTheCommandAndDatabaseManagerMakersAndDetachRemovesThem) {
  CRemApiLinkXPtr link;
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  CComPtr<IDispatch> command;
  // Fatal, because the command is dereferenced right below; the manager is guarded in the same
  // way.
  ASSERT_EQ(Global::CreateCommand(link, true, true, &command), S_OK);
  CComPtr<ICommand2> asCommand;
  EXPECT_EQ(command->QueryInterface(KxIidOf<ICommand2>(), reinterpret_cast<void**>(&asCommand)), S_OK);
  CComPtr<IDispatch> manager;
  ASSERT_EQ(Global::CreateLinkObject(Global::LinkObjectKind::DBManager, link, &manager), S_OK);
  CComPtr<IDBManager> asManager;
  EXPECT_EQ(manager->QueryInterface(KxIidOf<IDBManager>(), reinterpret_cast<void**>(&asManager)), S_OK);
  // Must be restored like the others, or the refusal of the write checks at the end would say
  // nothing about detach.
  const Global::StatementWriteChecksMaker checks = Global::SetStatementWriteChecksMaker(nullptr);
  EXPECT_EQ(checks, &Global::MakeCustomizationStatementWriteChecks);
  Global::SetStatementWriteChecksMaker(checks);
  Global::ModuleDetach();

  // One pointer serves both refused calls, since neither is expected to put an object in it.
  CComPtr<IDispatch> none;
  EXPECT_EQ(Global::CreateCommand(link, true, false, &none), E_NOTIMPL);
  // Each description is taken straight after its call, so the text belongs to that refusal and not
  // to the next one.
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The command is not available.");
  EXPECT_EQ(Global::CreateLinkObject(Global::LinkObjectKind::DBManager, link, &none), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The database manager is not available.");
  std::unique_ptr<IStatementWriteChecks> made;
  EXPECT_EQ(Global::MakeStatementWriteChecks(link, made), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The statement permission checks are not available.");
}

}  // namespace

namespace {

// Reads the maker through its setter, but proves the removal through CreateDateConverter, which
// must refuse with its own description and leave the pointer null.
TEST(ModuleMakersTest, AttachInstallsTheDateConverterMakerAndDetachRemovesIt) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  const Global::DateConverterMaker installed = Global::SetDateConverterMaker(nullptr);
  EXPECT_EQ(installed, &Global::MakeDateConverter);
  Global::SetDateConverterMaker(installed);
  Global::ModuleDetach();

  CRemApiLinkXPtr link;
  CComPtr<_IDateConverter2> converter;
  EXPECT_EQ(Global::CreateDateConverter(nullptr, link, &converter), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The date converter is not available.");
  EXPECT_EQ(converter, nullptr);
}

}  // namespace

namespace {

// The alert manager has a setter of its own, while the rule manager's maker sits in a table of
// link object makers chosen by kind, the one that also serves the database manager above.
TEST(ModuleMakersTest, AttachInstallsTheAlertManagerAndRuleManagerMakersAndDetachRemovesThem) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  const Global::AlertManagerMaker alerts = Global::SetAlertManagerMaker(nullptr);
  const Global::LinkObjectMaker rules = Global::SetLinkObjectMaker(Global::LinkObjectKind::Rules, nullptr);
  EXPECT_EQ(alerts, &Global::MakeAlertManager);
  EXPECT_EQ(rules, &Global::MakeRuleManager);
  Global::SetAlertManagerMaker(alerts);
  // The kind must be the one it was read with; under another kind the rules slot would stay empty
  // and the check after detach would prove nothing.
  Global::SetLinkObjectMaker(Global::LinkObjectKind::Rules, rules);
  Global::ModuleDetach();

  CRemApiLinkXPtr link;
  CComPtr<IUnknown> manager;
  EXPECT_EQ(Global::CreateAlertManager(link, &manager), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The alert manager is not available.");
  CComPtr<IDispatch> none;
  EXPECT_EQ(Global::CreateLinkObject(Global::LinkObjectKind::Rules, link, &none), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The rule manager is not available.");
}

// What is installed here is an operation and not a maker of objects, but it follows the same rule:
// set by attach, null after detach.
TEST(ModuleMakersTest, AttachInstallsTheRequirementsUndoOfACheckOutAndDetachRemovesIt) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  const Global::UndoCheckOutOperation installed = Global::SetUndoCheckOutOperation(nullptr);
  EXPECT_EQ(installed, &Global::UndoCheckout);
  Global::SetUndoCheckOutOperation(installed);
  Global::ModuleDetach();
  EXPECT_EQ(Global::SetUndoCheckOutOperation(nullptr), nullptr) << "removed at detach";
}

}  // namespace
