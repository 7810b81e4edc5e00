// The internal-operation state raised for one server-folder put belongs to the thread that puts:
// while it is held there, another thread of the same connection still meets the upload limit.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "attachment_transfer_fixture.h"
#include "connection/bypass_guard.h"
#include "connection/link_services.h"
#include "defects/attachments/attachment_transfer_rules.h"
#include "defects/attachments/storage_server_path.h"

namespace {

using attachmenttest::AttachmentTransferTest;
using attachmenttest::StorageDouble;

constexpr char16_t kBigFile[] = u"C:\\in\\big.bin";

// A storage whose server-folder put tells what its thread sees, then waits until the test
// releases it.
class HeldPutStorage : public StorageDouble {
 public:
  HRESULT put_ServerPath(BSTR path) override {
    raisedInside = Global::InternalOperationRaisedOnThread();
    checkInside = Global::CheckAttachmentUploadSize(CBstr(kBigFile), link, GUID_NULL);
    entered.set_value();
    release.wait();
    return StorageDouble::put_ServerPath(path);
  }

  CRemApiLinkXPtr link;
  bool raisedInside = false;
  HRESULT checkInside = E_FAIL;
  std::promise<void> entered;
  std::shared_future<void> release;
};

using AttachmentBypassThreadTest = AttachmentTransferTest;

TEST_F(AttachmentBypassThreadTest, AnotherThreadMeetsTheLimitWhileAPutHoldsTheInternalOperation) {
  WriteLocal(kBigFile, std::string(2048, 'x'));
  CComPtr<HeldPutStorage> storage = kxtest::MakeFake<HeldPutStorage>();
  storage->link = CRemApiLinkXPtr(ServerLink());
  std::promise<void> release;
  storage->release = release.get_future().share();
  std::future<void> entered = storage->entered.get_future();
  CRemApiLinkXPtr putterLink(ServerLink());
  std::thread putter([&] { Global::PutAttachmentServerPath(*storage, CBstr(u"R:\\repo\\attach"), putterLink); });
  entered.wait();

  EXPECT_EQ(Global::CheckAttachmentUploadSize(CBstr(kBigFile), ServerLink(), GUID_NULL), attachmenttest::kTooLarge);
  EXPECT_FALSE(Global::InternalOperationRaisedOnThread());
  CComPtr<_IKxServerLinkServices> services;
  ASSERT_EQ(Global::CreateLinkServices(ServerLink(), &services), S_OK);
  LONG flag = -1;
  EXPECT_EQ(services->ContextFlag(&flag), S_OK);
  EXPECT_EQ(flag, 0);

  release.set_value();
  putter.join();
  EXPECT_TRUE(storage->raisedInside);
  EXPECT_EQ(storage->checkInside, S_OK) << "the putting thread itself is let through";
  EXPECT_EQ(storage->serverPath, u"R:\\repo\\attach");
}

}  // namespace
