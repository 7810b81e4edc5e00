// A commit on one thread while another thread holds the connection's lock and reaches the
// customization through the project data: the commit asks the connection's action permission,
// which takes that lock too, so the commit must ask it before it enters the root's lock.
#include <cstdlib>
#include <future>
#include <mutex>

#include "connection/project_data.h"
#include "connection_seams_doubles.h"
#include "load_fixture.h"
#include "support/seam_guard.h"

namespace custtest {
namespace {

// The action-permission service as the connection serves it: it takes the connection's lock and
// reaches the customization through the project data (which gives it the link), then answers full
// permission.
class LockingActionPermission : public kxtest::FakeRoot,
                                public KxNotImplemented<IActionPermission2, IDispatchImpl<IActionPermission2>> {
 public:
  BEGIN_COM_MAP(LockingActionPermission)
    COM_INTERFACE_ENTRY(IActionPermission2)
    COM_INTERFACE_ENTRY(IActionPermission)
    COM_INTERFACE_ENTRY2(IDispatch, IActionPermission2)
  END_COM_MAP()
  HRESULT get_ActionPermissionType(BSTR, BSTR, LONG* type) override {
    std::lock_guard<std::mutex> connection(*connectionLock);
    std::lock_guard<std::mutex> link(linkLock);
    CComPtr<IProjectCustomization> root;
    const HRESULT hr = data->GetCustomization(*ownLink, &root);
    *type = 2;
    ++asked;
    return hr;
  }

  std::mutex* connectionLock = nullptr;
  ProjectDataRef data;
  CRemApiLinkXPtr* ownLink = nullptr;
  std::mutex linkLock;
  std::atomic<int> asked{0};
};

class LockingConnectionObject : public kxtest::FakeRoot, public IDispatchImpl<ITestActionPermissionHost> {
 public:
  BEGIN_COM_MAP(LockingConnectionObject)
    COM_INTERFACE_ENTRY(ITestActionPermissionHost)
    COM_INTERFACE_ENTRY2(IDispatch, ITestActionPermissionHost)
  END_COM_MAP()
  HRESULT get_ActionPermission(IDispatch** permission) override { return service.QueryInterface(permission); }

  CComPtr<LockingActionPermission> service = kxtest::MakeFake<LockingActionPermission>();
};

class CommitThreadsTest : public CustomizationTest {
 protected:
  void TearDown() override {
    if (ServerLink().Context()) ServerLink().Context()->SetConnection(nullptr);
    CustomizationTest::TearDown();
  }

  kxtest::SeamGuard<Global::CustomizationMaker> root_{&Global::SetCustomizationMaker, &Global::MakeCustomization};
  LinkConnectionDouble<LockingConnectionObject> connection_;
};

TEST_F(CommitThreadsTest, ACommitBesideAConnectionReachingTheCustomizationNeverDeadlocks) {
  SetClientType(u"Marvalis");
  ProjectDataRef data;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
  Server().Enqueue("GetProjectCustomizationData", RecordAnswer({}));
  CComPtr<IProjectCustomization> made;
  ASSERT_EQ(data->GetCustomization(ServerLink(), &made), S_OK);
  CCustomization* root = static_cast<CCustomization*>(made.p);
  Server().SetCallHandler("SetProjectCustomizationData", [](const kxtest::ServerCall&) { return RecordAnswer({}); });

  std::mutex connectionLock;
  CRemApiLinkXPtr serviceLink(ServerLink());
  CRemApiLinkXPtr otherLink(ServerLink());
  LockingActionPermission& service = *connection_.object->service;
  service.connectionLock = &connectionLock;
  service.data = data;
  service.ownLink = &serviceLink;
  ServerLink().Context()->SetConnection(&connection_);
  CComPtr<ICustomizationWorkflow> workflow;
  ASSERT_EQ(root->get_Workflow(&workflow), S_OK);

  constexpr int kCommits = 40;
  std::atomic<bool> done{false};
  // The connection's thread: under its lock, it reaches the customization through the project data.
  std::future<int> connectionThread = std::async(std::launch::async, [&] {
    int reached = 0;
    while (!done) {
      std::lock_guard<std::mutex> connection(connectionLock);
      CComPtr<IProjectCustomization> again;
      if (data->GetCustomization(otherLink, &again) == S_OK && again.p == root) ++reached;
    }
    return reached;
  });
  std::future<HRESULT> commitThread = std::async(std::launch::async, [&] {
    for (int i = 0; i < kCommits; ++i) {
      HRESULT hr = workflow->put_ProjectScriptsUpdated(VARIANT_TRUE);
      if (SUCCEEDED(hr)) hr = root->Commit();
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  });
  if (commitThread.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
    ADD_FAILURE() << "the commit did not end: the two threads wait for each other";
    std::abort();  // the deadlocked threads cannot be ended
  }
  done = true;
  EXPECT_EQ(commitThread.get(), S_OK);
  EXPECT_GT(connectionThread.get(), 0);
  EXPECT_EQ(Server().CallCount("SetProjectCustomizationData"), static_cast<size_t>(kCommits));
  // Every commit asked the three action rights.
  EXPECT_EQ(service.asked, 3 * kCommits);
  service.data = ProjectDataRef();
}

}  // namespace
}  // namespace custtest
