// A global UI context for tests: it records the forms asked to leave their active control and
// keeps the plain values; every other member does nothing. Install it with SetGlobalZnContext.
#pragma once

#include <string>
#include <vector>

#include "support/fake_object.h"
#include "ui/context/sealed_global_zn_context.h"

namespace kxtest {

// Setters store into the private fields and getters read them back, so a fresh object reports
// inactive, empty text and number 0 until a test sets something.
class GlobalContextDouble : public FakeRoot, public ISealedGlobalZnContext {
 public:
  BEGIN_COM_MAP(GlobalContextDouble)
    COM_INTERFACE_ENTRY(ISealedGlobalZnContext)
  END_COM_MAP()

  std::vector<QWidget*> exitedForms;

  bool GetActive() override { return active_; }
  void SetActive(bool active) override { active_ = active; }
  std::u16string GetContextText() override { return text_; }
  void SetContextText(std::u16string_view text) override { text_ = text; }
  // Returns 0 for each window and keeps none, so no hook record ever comes back later.
  int32_t AddHookWindow(QWidget*, UINT) override { return 0; }
  void TruncateHookWindows(int32_t) override {}
  // The record is overwritten with a default one, so the caller does not go on reading what it
  // held before the call.
  void GetLastHookWindow(KxHookWindowRecord& record) override { record = {}; }
  void GetFirstHookWindow(KxHookWindowRecord& record) override { record = {}; }
  void AttachApplication(QApplication*) override {}
  LRESULT SendMessageGuarded(QWidget*, UINT, WPARAM, LPARAM) override { return 0; }
  // Only the pointer is kept, in call order and with repeats; it is neither owned nor dereferenced
  // here.
  void ExitActiveControl(QWidget* form) override { exitedForms.push_back(form); }
  bool GetSiteAdmin() override { return false; }
  int32_t GetAttachedNumber() override { return attachedNumber_; }
  void SetAttachedNumber(int32_t number) override { attachedNumber_ = number; }
  HRESULT GetFirstAttached(IUnknown** attached) override { return NoAttached(attached); }
  HRESULT GetSecondAttached(IUnknown** attached) override { return NoAttached(attached); }
  void BeginWait() override {}
  void EndWait() override {}

 private:
  // Success with a null object means nothing is attached, so callers must test the pointer as well
  // as the HRESULT.
  static HRESULT NoAttached(IUnknown** attached) {
    if (!attached) return E_POINTER;
    *attached = nullptr;
    return S_OK;
  }

  bool active_ = false;
  std::u16string text_;
  int32_t attachedNumber_ = 0;
};

}  // namespace kxtest
