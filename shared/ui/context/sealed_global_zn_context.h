// ISealedGlobalZnContext: what the shared units may ask of the global UI context that a host
// installs (the context class itself belongs to the installer's units). Our own binary interface
// on IUnknown, members in slot order; windows are widgets, messages window-message numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/types.h"
#include "kx/unknwn.h"

class QApplication;
class QWidget;

// An entry of the context's table of windows that receive keyboard shortcuts; all zero when the
// table has no such entry.
struct KxHookWindowRecord {
  HANDLE hook = nullptr;
  QWidget* window = nullptr;
  UINT message = 0;
  int32_t previousPosition = 0;  // the entry's 1-based position - 1
};

struct ISealedGlobalZnContext : IUnknown {
  virtual bool GetActive() = 0;
  virtual void SetActive(bool active) = 0;
  virtual std::u16string GetContextText() = 0;
  virtual void SetContextText(std::u16string_view text) = 0;
  // Appends (window, message) to the table; the new number of entries.
  virtual int32_t AddHookWindow(QWidget* window, UINT message) = 0;
  // Keeps the first position - 1 entries; nothing when the position is above the count.
  virtual void TruncateHookWindows(int32_t position) = 0;
  virtual void GetLastHookWindow(KxHookWindowRecord& record) = 0;
  virtual void GetFirstHookWindow(KxHookWindowRecord& record) = 0;
  virtual void AttachApplication(QApplication* application) = 0;
  // Sends the message and raises again here what its handling raised.
  virtual LRESULT SendMessageGuarded(QWidget* window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Leaves the form's active control (the active window's when the form is null), so that pending
  // edits are validated; their failures reach the caller.
  virtual void ExitActiveControl(QWidget* form) = 0;
  virtual bool GetSiteAdmin() = 0;
  virtual int32_t GetAttachedNumber() = 0;
  virtual void SetAttachedNumber(int32_t number) = 0;
  // The attached objects as counted references (null when none).
  virtual HRESULT GetFirstAttached(IUnknown** attached) = 0;
  virtual HRESULT GetSecondAttached(IUnknown** attached) = 0;
  virtual void BeginWait() = 0;
  virtual void EndWait() = 0;
};
KX_DECLARE_IID(ISealedGlobalZnContext, "0935F7CA-F211-4F7E-8980-F1E38EA3BDDF");
