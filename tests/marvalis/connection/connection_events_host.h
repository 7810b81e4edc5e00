// A stand-in for the connection in the event tests: an object with the connection's three event
// sources, its relay of the transport's notices and its lock, composed as the connection is.
#pragma once

#include <string>
#include <vector>

#include "connection/connection_events.h"
#include "connection_events.h"
#include "kx/com/comptr.h"
#include "kx/com/dispatch_sink.h"
#include "kx/com/object.h"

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

}  // namespace kxtest
