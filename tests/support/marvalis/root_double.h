// A customization root double as the project data holds it. ProjectRootDouble<Com> is a
// project's root whose customization is the COM face `Com` a test writes (its `com`), made with
// one reference. HandOutRootOnce installs a customization maker that hands such a root to the
// next project that makes its root; ProjectWithRootDouble enters a project key in a fresh project
// map with that root, so that the sections reaching their root by project key
// (CProjectData::GetCustomizationByKey) find it.
//
//   auto* root = new kxtest::ProjectRootDouble<MyRootCom>();
//   kxtest::ProjectWithRootDouble project;
//   project.Enter(key, root, link, seams);   // the project data holds the root now
#pragma once

#include <gtest/gtest.h>

#include "connection/customization_maker.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "kx/com/comptr.h"
#include "support/counted.h"
#include "support/fake_object.h"
#include "support/seam_guard.h"

namespace kxtest {

template <class Com>
class ProjectRootDouble : public Counted<IProjectCustomization> {
 public:
  HRESULT Initialize(const CRemApiLinkXPtr&) override { return S_OK; }
  HRESULT LoadFirst() override { return S_OK; }
  void SetServerLink(const CRemApiLinkXPtr&) override {}
  HRESULT GetDispatch(IDispatch** customization) override {
    if (!customization) return E_POINTER;
    return com.QueryInterface(customization);
  }
  // One customization object for every connection: the double answers no user of its own.
  HRESULT GetDispatchForLink(const CRemApiLinkXPtr&, IDispatch** customization) override {
    return GetDispatch(customization);
  }
  HRESULT GetPermissions(IDispatch**) override { return E_NOTIMPL; }
  void CloseProject() override {}

  CComPtr<Com> com = MakeFake<Com>();
};

// The maker, in `seams`, hands `root` and its reference to the next project that makes its root;
// it fails (E_FAIL) for every project after that one.
void HandOutRootOnce(IProjectCustomization* root, SeamGuards& seams);

// A fresh project map with a key entered and its root made from a double: the project data holds
// the root, this object one more reference. Leave (or the end of the object) drops both and the map.
class ProjectWithRootDouble {
 public:
  ProjectWithRootDouble() = default;
  ProjectWithRootDouble(const ProjectWithRootDouble&) = delete;
  ProjectWithRootDouble& operator=(const ProjectWithRootDouble&) = delete;
  ~ProjectWithRootDouble() { Leave(); }

  // A failed step is a fatal test failure.
  void Enter(const CBstr& key, IProjectCustomization* root, const CRemApiLinkXPtr& link, SeamGuards& seams);
  void Leave();

 private:
  bool entered_ = false;
  ProjectDataRef project_;
  IProjectCustomization* reference_ = nullptr;
};

}  // namespace kxtest
