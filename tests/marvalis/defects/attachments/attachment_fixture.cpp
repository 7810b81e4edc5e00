/*
 * Builds the world the attachment tests run in: a project with attachment columns, a recording
 * owner under defect 42's key, and storage doubles in place of real storages. SetUp prepares the
 * makers and subscribes the owner before a test fetches the defect. Helpers then get factories
 * through the defect or straight from the maker, and attachments through AddItem or get_Item.
 * Those that return a pointer may hand back null after a failure, so the caller has to check it.
 * Storages can be made only after InstallStorageMaker.
 */
#include "attachment_fixture.h"

#include "connection/project_data.h"
#include "connection/user_session.h"
#include "framework/entity_service_makers.h"
#include "kx/com/combstr.h"
#include "runtime/helpers/helper_services.h"
#include "runtime/ids/extensible_id.h"
#include "support/counted.h"
#include "support/error_text.h"

namespace attachmenttest {

// Static because MakeStorage is a plain function with no fixture object at hand; what it collects
// would outlive a test if SetUp and TearDown did not clear it.
std::vector<CComPtr<StorageDouble>> AttachmentTest::made_;

namespace {

// The BSTR handed out is a fresh copy that the caller has to free.
HRESULT Give(const std::u16string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
  return S_OK;
}

HRESULT MakeStorage(_IKxServerLinkServices*, bool saveEnabled, IExtendedStorage** storage) {
  CComPtr<StorageDouble> made = kxtest::MakeFake<StorageDouble>();
  made->saveEnabled = saveEnabled;
  // One reference stays in made_ for the test to inspect; Detach hands the other to the caller.
  AttachmentTest::made_.push_back(made);
  *storage = made.Detach();
  return S_OK;
}

fieldtest::Definition Column(const char16_t* table, const char16_t* name, const char16_t* type = u"char") {
  return {{u"SF_TABLE_NAME", table}, {u"SF_COLUMN_NAME", name}, {u"SF_COLUMN_TYPE", type},
          {u"SF_IS_SYSTEM", u"Y"},  {u"SF_IS_ACTIVE", u"Y"},    {u"SF_IS_VIRTUAL", u"N"}};
}

}  // namespace

HRESULT StorageDouble::get_ClientPath(BSTR* path) { return Give(clientPath, path); }
// A null BSTR counts as an empty path, since a string must not be assigned from a null pointer.
HRESULT StorageDouble::put_ClientPath(BSTR path) {
  clientPath = path ? path : u"";
  return S_OK;
}
HRESULT StorageDouble::get_ServerPath(BSTR* path) { return Give(serverPath, path); }
HRESULT StorageDouble::put_ServerPath(BSTR path) {
  serverPath = path ? path : u"";
  return S_OK;
}

fieldtest::Definitions AttachmentTest::Fields() const {
  fieldtest::Definitions fields = BugTest::Fields();
  // The owner's own field, whose name comes back as the text of event 18.
  fields.push_back(Column(u"BUG", u"BG_ATTACHMENT"));
  for (const char16_t* name : {u"CR_REFERENCE", u"CR_REF_TYPE", u"CR_DESCRIPTION", u"CR_ENTITY", u"CR_KEY_1",
                               u"CROS_REF_CKOUT_PATH"}) {
    fields.push_back(Column(u"CROS_REF", name));
  }
  for (const char16_t* name : {u"CR_REF_ID", u"CR_REF_SUBTYPE", u"CR_FILE_SIZE"})
    fields.push_back(Column(u"CROS_REF", name, u"number"));
  fields.push_back(Column(u"CROS_REF", u"CR_LAST_MODIFIED", u"date"));
  return fields;
}

void AttachmentTest::SetUp() {
  made_.clear();
  BugTest::SetUp();
  // An ASSERT that fails in the base SetUp ends just that function, so without this check the code
  // below could use a project that was not set up.
  if (HasFatalFailure()) return;
  seams_.Install(&Global::SetAttachmentFactoryMaker, &Global::MakeAttachmentFactory);
  seams_.Install(&Global::SetExtendedStorageMaker, nullptr);
  ownerKey_ = BugKey(42);
  // The double answers for defect 42: a plain key keeps its first registration.
  ASSERT_EQ(project_->Subscribe(CEntityKey(2, CBstr(ownerKey_.c_str())), &owner_, CEntityKey()), S_OK);
  // Reached only if the ASSERT above held, so TearDown withdraws a subscription that exists.
  ownerSubscribed_ = true;
}

void AttachmentTest::TearDown() {
  // The project was given the address of a fixture member, which has to be withdrawn before the
  // fixture is destroyed.
  if (ownerSubscribed_ && !project_.IsNull()) project_->Unsubscribe(CEntityKey(2, CBstr(ownerKey_.c_str())), &owner_);
  if (!project_.IsNull()) {
    if (CDispCache* cache = project_->FindObjectCache(u"CROS_REF")) cache->Empty();
  }
  BugTest::TearDown();
  made_.clear();
}

void AttachmentTest::InstallStorageMaker() { Global::SetExtendedStorageMaker(&MakeStorage); }

std::u16string AttachmentTest::BugKey(LONG id) {
  CKxUserSession* session = ServerLink().UserSession();
  const CExtensibleID key(session->DomainName(), session->ProjectName(), id, CBstr(u"BUG"));
  const CBstr text = key.ToString();
  return std::u16string(text.GetString(), text.GetLength());
}

CComPtr<IAttachmentFactory> AttachmentTest::DefectAttachments() {
  CComPtr<IBug2> defect = Defect(42);
  CComPtr<IBaseFieldEx> owner;
  if (defect) {
    EXPECT_EQ(defect->QueryInterface(KxIidOf<IBaseFieldEx>(), reinterpret_cast<void**>(&owner)), S_OK);
  }
  CComPtr<IDispatch> made;
  if (owner) {
    EXPECT_EQ(owner->get_Attachments(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  }
  CComPtr<IAttachmentFactory> factory;
  if (made) {
    EXPECT_EQ(made->QueryInterface(KxIidOf<IAttachmentFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  }
  return factory;
}

CComPtr<IAttachmentFactory> AttachmentTest::FactoryOf(LONG ownerType, const char16_t* table, const std::u16string& key,
                                                      const char16_t* checkout) {
  CComPtr<IDispatch> made;
  // An empty folder also turns the checked-out flag off, because both arguments come from this one
  // value.
  const CBstr folder(checkout);
  EXPECT_EQ(Global::CreateAttachmentFactory(ownerType, CBstr(key.c_str()), false, CBstr(table), ServerLink(),
                                            !folder.IsEmpty(), folder, &made),
            S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IAttachmentFactory> factory;
  if (made) made->QueryInterface(KxIidOf<IAttachmentFactory>(), reinterpret_cast<void**>(&factory));
  return factory;
}

CComPtr<IAttachment3> AttachmentTest::NewAttachment(IAttachmentFactory* factory) {
  CComPtr<IDispatch> item;
  // VT_NULL carries no value, so the rest of the VARIANT can stay unset.
  VARIANT none;
  none.vt = VT_NULL;
  EXPECT_EQ(factory->AddItem(none, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IAttachment3> attachment;
  if (item) item->QueryInterface(KxIidOf<IAttachment3>(), reinterpret_cast<void**>(&attachment));
  return attachment;
}

CComPtr<IAttachment3> AttachmentTest::Stored(IAttachmentFactory* factory, LONG id, const FieldItems& fields) {
  // Kept so that the answer rebuilt here still holds the attachments stored earlier in the test.
  stored_.emplace_back(id, fields);
  const kxtest::WireAnswer answer = kxtest::TextAnswer(Reply(stored_));
  Server().SetCallHandler("GetAttachmentValue", [answer](const kxtest::ServerCall&) { return answer; });
  CComPtr<IDispatch> item;
  EXPECT_EQ(factory->get_Item(_variant_t(id), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IAttachment3> attachment;
  if (item) item->QueryInterface(KxIidOf<IAttachment3>(), reinterpret_cast<void**>(&attachment));
  _variant_t type;
  if (attachment) {
    // Reading one field makes the attachment load now, while this answer is in place.
    EXPECT_EQ(attachment->get_Field(CComBSTR(u"CR_REF_TYPE"), &type), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  }
  return attachment;
}

std::vector<std::u16string> AttachmentTest::OwnerEvents(LONG event) {
  std::vector<std::u16string> texts;
  for (const auto& [number, text] : owner_.events)
    if (number == event) texts.push_back(text);
  return texts;
}

CKxBaseAttachment& AttachmentTest::Data(IUnknown* attachment) {
  // The caller may pass any interface of the object, so the cast starts from its COM identity. The
  // reference returned is valid only while the caller holds the attachment.
  CComPtr<IUnknown> identity;
  EXPECT_EQ(attachment->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  auto* object = dynamic_cast<CAttachment*>(identity.p);
  EXPECT_NE(object, nullptr);
  auto* data = dynamic_cast<CKxBaseAttachment*>(object->Data());
  EXPECT_NE(data, nullptr);
  return *data;
}

void AttachmentTest::TellFactories(LONG event, const std::u16string& text) {
  // Addressed to the key from SetUp, even after event 9 has given a factory another one.
  CBstr told(text.c_str());
  CRemApiLinkXPtr link(ServerLink());
  project_->NotifyDependents(CEntityKey(2, CBstr(ownerKey_.c_str())), event, told, &link);
}

}  // namespace attachmenttest
