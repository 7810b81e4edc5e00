// The fixture of the attachment tests: the defect tests' logged-in project (defect 42 of the link's
// defect factory) with the CROS_REF fields, the attachment factory maker installed, an owner double
// subscribed under defect 42's key before the defect is made (it records events 4, 5, 18, 23 and
// refuses when told to), an extended-storage double for the tests that install its maker, and
// helpers over the scripted server.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bug_fixture.h"
#include "defects/attachments/attachment_factory.h"
#include "defects_attachments.h"
#include "framework_seams_doubles.h"
#include "support/fake_object.h"

namespace attachmenttest {

using kxtest::FieldItems;

// The owner entity as the attachments and their factory reach it through the subscriptions.
class OwnerDouble : public CBase {
 public:
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) override {
    events.emplace_back(payload.event, std::u16string(payload.text.GetString(), payload.text.GetLength()));
    return refuse ? -1 : 1;
  }
  bool refuse = false;
  std::vector<std::pair<LONG, std::u16string>> events;
};

// An extended storage: its two folders.
class StorageDouble : public kxtest::FakeRoot,
                      public KxNotImplemented<IExtendedStorage, IDispatchImpl<IExtendedStorage>> {
 public:
  BEGIN_COM_MAP(StorageDouble)
    COM_INTERFACE_ENTRY(IExtendedStorage)
    COM_INTERFACE_ENTRY2(IDispatch, IExtendedStorage)
  END_COM_MAP()
  HRESULT get_ClientPath(BSTR* path) override;
  HRESULT put_ClientPath(BSTR path) override;
  HRESULT get_ServerPath(BSTR* path) override;
  HRESULT put_ServerPath(BSTR path) override;

  std::u16string clientPath;
  std::u16string serverPath;
  bool saveEnabled = false;
};

class AttachmentTest : public bugtest::BugTest {
 public:
  // The storages the installed maker made, in order.
  static std::vector<CComPtr<StorageDouble>> made_;

 protected:
  fieldtest::Definitions Fields() const override;
  void SetUp() override;
  void TearDown() override;

  // Installs the storage maker: each storage made is kept in made_.
  void InstallStorageMaker();
  // The key text of BUG `id` (an extensible id of the session's project).
  std::u16string BugKey(LONG id);
  // Attachments of defect 42 (made through the defect), as IAttachmentFactory.
  CComPtr<IAttachmentFactory> DefectAttachments();
  // A factory the maker makes for an owner of the table with the key.
  CComPtr<IAttachmentFactory> FactoryOf(LONG ownerType, const char16_t* table, const std::u16string& key,
                                        const char16_t* checkout = u"");
  // AddItem(Null) of a factory.
  CComPtr<IAttachment3> NewAttachment(IAttachmentFactory* factory);
  // Item(id) of a factory, read at once: "GetAttachmentValue" answers every stored attachment of the
  // test with its fields.
  CComPtr<IAttachment3> Stored(IAttachmentFactory* factory, LONG id, const FieldItems& fields);
  // The owner double's events of the number.
  std::vector<std::u16string> OwnerEvents(LONG event);
  static CKxBaseAttachment& Data(IUnknown* attachment);
  // Delivers an owner event to the owner's dependents (its attachment factories).
  void TellFactories(LONG event, const std::u16string& text);

  OwnerDouble owner_;
  std::u16string ownerKey_;

 private:
  bool ownerSubscribed_ = false;
  std::vector<std::pair<LONG, FieldItems>> stored_;
};

}  // namespace attachmenttest
