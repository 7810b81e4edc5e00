// What the example clients share: owned BSTRs and printing each step's result.
#pragma once

#include <cstdio>
#include <string>

#include "kx/bstr.h"
#include "kx/codepage.h"
#include "kx/errorinfo.h"

namespace example {

inline std::string Utf8(const char16_t* text) { return text ? KxToUtf8(text) : std::string(); }

// A BSTR the example owns.
struct OwnedBstr {
  BSTR value = nullptr;
  OwnedBstr() = default;
  explicit OwnedBstr(const char16_t* text) : value(SysAllocString(text)) {}
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  ~OwnedBstr() { SysFreeString(value); }
  BSTR* Out() {
    SysFreeString(value);
    value = nullptr;
    return &value;
  }
};

// Prints the failure with the error information the transport left, and says whether it failed.
inline bool Failed(const char* step, HRESULT hr) {
  if (SUCCEEDED(hr)) {
    std::printf("%-22s ok\n", step);
    return false;
  }
  std::string description;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR text = nullptr;
    if (SUCCEEDED(info->GetDescription(&text))) description = Utf8(text);
    SysFreeString(text);
    info->Release();
  }
  std::fprintf(stderr, "%-22s failed: 0x%08X %s\n", step, static_cast<unsigned>(hr), description.c_str());
  return true;
}

}  // namespace example
