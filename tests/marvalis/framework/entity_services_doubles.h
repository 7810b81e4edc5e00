// Doubles of the objects that hang off an entity and of the connection the entity's mail asks:
// each maker double records what it was given and makes a plain object; the connection object
// answers the late-bound AsyncMailEnabled.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "entity_post_fixture.h"
#include "framework/entity_service_makers.h"
#include "framework_entity_services.h"
#include "framework_entity_services_doubles.h"
#include "idlgen/not_implemented.h"
#include "support/fake_object.h"
#include "support/seam_guard.h"

namespace auxtest {

// A plain object handed out by a maker double; counts the live ones.
class MadeObject : public kxtest::FakeRoot,
                   public KxNotImplemented<IVersionData, KxNotImplemented<IDispatch, IVersionData>> {
 public:
  BEGIN_COM_MAP(MadeObject)
    COM_INTERFACE_ENTRY(IVersionData)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  MadeObject() { ++live; }
  ~MadeObject() { --live; }
  HRESULT get_VersionNumber(LONG* number) override {
    *number = 17;
    return S_OK;
  }

  std::u16string arguments;  // what the maker was given
  static inline std::atomic<int> live{0};
};

// What the maker doubles saw and answer; one set per test (the makers are plain functions).
struct MakerLog {
  std::vector<std::u16string> calls;  // one line of arguments per call
  HRESULT result = S_OK;               // a failure is answered without making anything
};
extern MakerLog g_makers;

// Installs every maker double for the scope, and puts the makers before back after.
class InstalledMakers {
 public:
  InstalledMakers();
 private:
  kxtest::SeamGuards seams_;
};

// The connection object's IDispatch: "AsyncMailEnabled" is the only name it knows.
class MailConnectionObject : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(MailConnectionObject)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO* exception,
                 UINT*) override;

  VARIANT_BOOL asyncMail = VARIANT_FALSE;
  HRESULT failure = S_OK;  // a failing read
};

class MailConnection : public posttest::RecordingConnection {
 public:
  HRESULT ConnectionObject(IDispatch** out) override {
    *out = object.p;
    object.p->AddRef();
    return S_OK;
  }
  CComPtr<MailConnectionObject> object = kxtest::MakeFake<MailConnectionObject>();
};

}  // namespace auxtest
