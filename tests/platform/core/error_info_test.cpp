/*
 * Exercises COM error objects and the per-thread slot behind SetErrorInfo and GetErrorInfo.
 * MakeError fills an object through ICreateErrorInfo and hands back its IErrorInfo side, and
 * Description reads the text out again. The tests follow such objects through direct reads,
 * through the slot and across two threads. Whoever obtains an interface pointer releases it, and
 * the slot counts as one more holder.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "kx/errorinfo.h"

namespace {

// The caller owns the returned reference. QueryInterface adds it before the creating reference is
// dropped, so the object survives the Release.
IErrorInfo* MakeError(const char16_t* description) {
  ICreateErrorInfo* create = nullptr;
  EXPECT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(description));
  create->SetSource(const_cast<LPOLESTR>(u"Test.Source"));
  create->SetHelpContext(12);
  GUID guid = IID_IDispatch;
  create->SetGUID(guid);
  IErrorInfo* info = nullptr;
  EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  create->Release();
  return info;
}

// Copies the text before freeing the BSTR; a null BSTR reads as an empty string.
std::u16string Description(IErrorInfo* info) {
  BSTR text = nullptr;
  EXPECT_EQ(info->GetDescription(&text), S_OK);
  std::u16string result(text ? text : u"");
  SysFreeString(text);
  return result;
}

TEST(ErrorInfo, ObjectKeepsWhatWasSet) {
  IErrorInfo* info = MakeError(u"It failed.");
  EXPECT_EQ(Description(info), u"It failed.");
  BSTR source = nullptr;
  EXPECT_EQ(info->GetSource(&source), S_OK);
  EXPECT_EQ(std::u16string(source), u"Test.Source");
  SysFreeString(source);
  // The non-null start value shows that GetHelpFile writes null when no help file was set, rather
  // than leaving the variable alone.
  BSTR help = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(info->GetHelpFile(&help), S_OK);
  EXPECT_EQ(help, nullptr);
  DWORD context = 0;
  EXPECT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 12u);
  GUID guid{};
  EXPECT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, IID_IDispatch);
  ICreateErrorInfo* create = nullptr;
  EXPECT_EQ(info->QueryInterface(IID_ICreateErrorInfo, reinterpret_cast<void**>(&create)), S_OK);
  create->Release();
  void* none = nullptr;
  EXPECT_EQ(info->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
  // Zero shows that every reference taken above was given back.
  EXPECT_EQ(info->Release(), 0u);
}

TEST(ErrorInfo, SlotHandsOverAndEmpties) {
  IErrorInfo* info = MakeError(u"first");
  EXPECT_EQ(SetErrorInfo(0, info), S_OK);
  info->Release();  // the slot holds its own reference
  IErrorInfo* got = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &got), S_OK);
  ASSERT_EQ(got, info);
  EXPECT_EQ(Description(got), u"first");
  got->Release();
  // The first get took the object out of the slot, so the second finds nothing and nulls the
  // pointer.
  EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
  EXPECT_EQ(got, nullptr);
  // Setting replaces (and releases) the previous object; null empties the slot.
  IErrorInfo* a = MakeError(u"a");
  IErrorInfo* b = MakeError(u"b");
  SetErrorInfo(0, a);
  SetErrorInfo(0, b);
  a->Release();
  b->Release();
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
}

TEST(ErrorInfo, SlotIsPerThread) {
  IErrorInfo* mine = MakeError(u"main thread");
  SetErrorInfo(0, mine);
  mine->Release();
  // Keeps this text unless the other thread finds an error object.
  std::u16string seen_by_other = u"<none>";
  std::thread other([&] {
    IErrorInfo* got = nullptr;
    if (GetErrorInfo(0, &got) == S_OK) {
      seen_by_other = Description(got);
      got->Release();
    }
    IErrorInfo* left = MakeError(u"left behind");
    SetErrorInfo(0, left);  // released when the thread ends (ASan reports a leak otherwise)
    left->Release();
  });
  other.join();
  EXPECT_EQ(seen_by_other, u"<none>");
  // The other thread's SetErrorInfo must not have replaced this thread's object.
  IErrorInfo* got = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
  EXPECT_EQ(Description(got), u"main thread");
  got->Release();
}

}  // namespace
