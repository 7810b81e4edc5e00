// A stand-in for the connection in the event tests: an object with the connection's three event
// sources, its relay of the transport's notices and its lock, composed as the connection is.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/connection_events.h"
#include "connection_events.h"
#include "kx/com/comptr.h"
#include "kx/com/dispatch_sink.h"
#include "kx/com/object.h"
#include "runtime/constants/module_values.h"

namespace kxtest {

class EventsHost : public IConnectionPointContainerImpl<EventsHost>,
                   public CProxy_DIProgressEvents<EventsHost>,
                   public CProxy_DIZelEvents<EventsHost>,
                   public CProxy_DIRequestReporterEvents<EventsHost>,
                   public CConnectionNotifyRelay<EventsHost>,
                   public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(EventsHost)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IKxProgressNotify)
    COM_INTERFACE_ENTRY(IRequestReporter)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(EventsHost)
    CONNECTION_POINT_ENTRY(DIID__DIProgressEvents)
    CONNECTION_POINT_ENTRY(DIID__DIZelEvents)
    CONNECTION_POINT_ENTRY(DIID__DIRequestReporterEvents)
  END_CONNECTION_POINT_MAP()

  // A new host with one reference.
  static CComPtr<IConnectionPointContainer> Create(EventsHost** raw) {
    CComObject<EventsHost>* object = nullptr;
    if (FAILED(CComObject<EventsHost>::CreateInstance(&object))) return nullptr;
    CComPtr<IConnectionPointContainer> held(static_cast<IConnectionPointContainer*>(object));
    *raw = object;
    return held;
  }
};

// A test over one host with its two transport-facing interfaces and the progress switch on
// (restored afterwards).
class EventsHostTest : public testing::Test {
 protected:
  void SetUp() override {
    container_ = EventsHost::Create(&host_);
    ASSERT_TRUE(container_);
    notify_ = container_.try_as<IKxProgressNotify>();
    reporter_ = container_.try_as<IRequestReporter>();
    ASSERT_TRUE(notify_);
    ASSERT_TRUE(reporter_);
    savedSwitch_ = Global::GetModuleValues().showProgress.load();
    Global::GetModuleValues().showProgress = 1;
  }
  void TearDown() override { Global::GetModuleValues().showProgress = savedSwitch_; }

  EventsHost* host_ = nullptr;
  CComPtr<IConnectionPointContainer> container_;
  CComPtr<IKxProgressNotify> notify_;
  CComPtr<IRequestReporter> reporter_;
  LONG savedSwitch_ = 1;
};

}  // namespace kxtest
