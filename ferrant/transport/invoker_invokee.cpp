/*
 * Turns queued notices into calls on the transport object, made on the invoker thread: message
 * bytes are converted from UTF-8 first, failure codes are passed on unchanged.
 */
#include "transport/invoker_invokee.h"

#include "kx/codepage.h"
#include "kx/debugout.h"

void NotifyClient(IQuillonObject* owner, const std::string& text) {
  OutputDebugStringW(u"AsyncInvoker::NotifyClient> started");
  owner->DoOnMessage(KxFromUtf8(text));
  OutputDebugStringW(u"AsyncInvoker::NotifyClient> completed");
}

void NotifyClientAboutError(IQuillonObject* owner, HRESULT code) {
  OutputDebugStringW(u"AsyncInvoker::NotifyClientAboutError> started");
  owner->DoFuncFinished(code, nullptr);
  OutputDebugStringW(u"AsyncInvoker::NotifyClientAboutError> completed");
}
