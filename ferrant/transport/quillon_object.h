// IQuillonObject: the internal interface through which the worker, ping and invoker threads of
// a call act on behalf of their transport object without holding it as an API object. Holders
// keep a counted reference. The interface is not published; its id is derived like the other
// unpublished ids of the project, only so that QueryInterface can answer it.
//
// Notices never raise: each sink is called inside its own guard and a sink that fails is
// skipped. They reach the sinks on the thread that calls them, without the object's call lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kx/types.h"
#include "kx/unknwn.h"

struct IConnectionPoint;
class QuillonObjectProperties;
class TQuillonStatistics;
class TCertCallbacks;

struct IQuillonObject : public IUnknown {
  static constexpr bool kKxOutsideTypeLibrary = true;  // no coclass lists it
  // The sink, or every sink of the event connection point when sink is null, gets
  // OnProgress(current, total, message).
  virtual void DoOnProgress(std::u16string_view message, int current, IUnknown* sink, int total) = 0;
  // Unless the object is already disconnected: the code becomes the last result code, the
  // disconnect codes mark the object disconnected, then the sink (or every sink) gets
  // OnDataAvailable(code).
  virtual void DoFuncFinished(HRESULT code, IUnknown* sink) = 0;
  virtual void DoFuncSuccess(IUnknown* sink) = 0;
  virtual void DoOnServerProgress(int time, std::u16string_view message, IUnknown* sink) = 0;
  virtual void DoOnMessage(std::u16string_view message) = 0;
  // Marks the object disconnected; its last result code becomes the disconnect code of its later
  // session checks.
  virtual void DoOnDisconnected() = 0;

  virtual QuillonObjectProperties& GetProperties() = 0;
  virtual TQuillonStatistics& GetStatistics() = 0;
  // The point whose sinks get the notices, referenced (the caller releases it). The workers send
  // the request-reporter notices to those of its sinks that support that interface.
  virtual IConnectionPoint* GetEventConnectionPoint() = 0;
  virtual TCertCallbacks& GetCertCallbacks() = 0;
  // The window given through the site-administration API, null when none; the parent of the HTTP
  // component's dialogs.
  virtual HWND GetOwnerWindow() = 0;

  // The cookies a response sets go into the object's cookie store.
  virtual void SetCookieFromHeadersToStore(const std::vector<std::u16string>& headerLines) = 0;
  // The cookie text to send with the next request.
  virtual std::u16string GetCookieFromStore() = 0;
};

KX_DECLARE_IID(IQuillonObject, "E92B2D78-1A9B-5B02-9221-801DB5F716DE");
