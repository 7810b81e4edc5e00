// The warning mailbox: its fields and their out-parameter rules, the caller's references,
// warnings read from field records, the singleton through activation, the warning as the
// thread's COM error, and concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kx/bstr.h"
#include "kx/com/activation.h"
#include "kx/debugout.h"
#include "kx/errorinfo.h"
#include "runtime/records/cfrec.h"
#include "runtime/xml/warning_as_error.h"
#include "runtime/xml/warning_info.h"
#include "support/seam_guard.h"

namespace {

// An IUnknown that counts its references.
class CountedCaller : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != KxIidOf<IUnknown>()) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = this;
    // A successful QueryInterface hands out a reference of its own, as COM requires.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count; }
  // Never deletes at zero, because these objects live on the test's stack. The count starts at 1
  // for the test itself, so a reading of 1 means the mailbox holds nothing and 2 means it holds
  // one reference.
  ULONG Release() override { return --count; }
  std::atomic<ULONG> count{1};
};

// A plain mailbox object (not the process-wide one).
class Mailbox {
 public:
  Mailbox() {
    EXPECT_EQ(CComObject<CWarningInfo>::CreateInstance(&object_), S_OK);
    // CComObject's CreateInstance returns an object with no references yet; this one belongs to
    // the wrapper and the destructor gives it back.
    object_->AddRef();
  }
  ~Mailbox() { object_->Release(); }
  IWarningInfo* operator->() const { return object_; }

 private:
  CComObject<CWarningInfo>* object_ = nullptr;
};

struct Warning {
  LONG code;
  std::u16string description;
  // Kept apart because description is empty both for a null BSTR and for an empty one.
  bool nullDescription;
};

Warning Read(IWarningInfo* mailbox) {
  LONG code = -1;
  BSTR description = nullptr;
  EXPECT_EQ(mailbox->GetWarning(&code, &description), S_OK);
  Warning w{code, description ? std::u16string(description) : u"", description == nullptr};
  SysFreeString(description);
  return w;
}

bool Exists(IWarningInfo* mailbox) {
  // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a value left unwritten, or a plain C
  // true, fails the check below.
  VARIANT_BOOL exists = 1;
  EXPECT_EQ(mailbox->WarningExists(&exists), S_OK);
  EXPECT_TRUE(exists == VARIANT_TRUE || exists == VARIANT_FALSE);
  return exists == VARIANT_TRUE;
}

// The record text of a server answer that carries a warning.
std::u16string WarningRecord(const char16_t* code, const char16_t* description) {
  CFRec inner;
  if (code) inner.AddItem(u"CODE", code);
  if (description) inner.AddItem(u"DESCRIPTION", description);
  CFRec outer;
  outer.AddItem(u"RESULT", u"OK");
  outer.AddItem(u"WARNINGS", inner.GetRecordString());
  return outer.GetRecordString().GetString();
}

TEST(WarningInfoTest, NewMailboxHoldsNothing) {
  Mailbox mailbox;
  EXPECT_FALSE(Exists(mailbox.operator->()));
  const Warning w = Read(mailbox.operator->());
  EXPECT_EQ(w.code, 0);
  EXPECT_TRUE(w.nullDescription);
  IUnknown* caller = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(mailbox->GetCaller(&caller), S_OK);
  EXPECT_EQ(caller, nullptr);
}

TEST(WarningInfoTest, SetGetAndClear) {
  Mailbox mailbox;
  CountedCaller first;
  CountedCaller second;
  BSTR text = SysAllocString(u"Field changed");
  EXPECT_EQ(mailbox->SetWarning(12, text, &first), S_OK);
  SysFreeString(text);
  EXPECT_TRUE(Exists(mailbox.operator->()));
  Warning w = Read(mailbox.operator->());
  EXPECT_EQ(w.code, 12);
  EXPECT_EQ(w.description, u"Field changed");
  // One reference is the test's, the other was taken by SetWarning. The text was freed before it
  // was read, so the mailbox holds a copy.
  EXPECT_EQ(first.count, 2u);

  IUnknown* caller = nullptr;
  EXPECT_EQ(mailbox->GetCaller(&caller), S_OK);
  EXPECT_EQ(caller, &first);
  EXPECT_EQ(first.count, 3u) << "the receiver gets its own reference";
  caller->Release();

  // A new warning replaces the caller and releases the old one.
  EXPECT_EQ(mailbox->SetWarning(0, nullptr, &second), S_OK);
  EXPECT_EQ(first.count, 1u);
  // The caller is held even though code 0 and a null text make no warning.
  EXPECT_EQ(second.count, 2u);
  EXPECT_FALSE(Exists(mailbox.operator->())) << "code 0 is no warning";

  EXPECT_EQ(mailbox->ClearWarning(), S_OK);
  // ClearWarning must give the caller back here: mailbox is declared before the callers and so is
  // destroyed after them, and must not still hold one by then.
  EXPECT_EQ(second.count, 1u);
  w = Read(mailbox.operator->());
  EXPECT_EQ(w.code, 0);
  EXPECT_TRUE(w.nullDescription);
  // caller still has the address of first from above, so the null shows that GetCaller overwrites
  // it.
  EXPECT_EQ(mailbox->GetCaller(&caller), S_OK);
  EXPECT_EQ(caller, nullptr);
}

TEST(WarningInfoTest, DescriptionWithoutCodeIsNoWarning) {
  Mailbox mailbox;
  BSTR text = SysAllocString(u"only a text");
  EXPECT_EQ(mailbox->SetWarning(0, text, nullptr), S_OK);
  SysFreeString(text);
  EXPECT_FALSE(Exists(mailbox.operator->()));
  const Warning w = Read(mailbox.operator->());
  EXPECT_EQ(w.code, 0);
  EXPECT_EQ(w.description, u"only a text");
}

TEST(WarningInfoTest, NullOutPointers) {
  Mailbox mailbox;
  // With code 7 stored, a code of 0 read below can only come from the refused call and not from an
  // empty mailbox.
  mailbox->SetWarning(7, nullptr, nullptr);
  EXPECT_EQ(mailbox->WarningExists(nullptr), E_POINTER);
  EXPECT_EQ(mailbox->GetCaller(nullptr), E_POINTER);
  BSTR description = nullptr;
  EXPECT_EQ(mailbox->GetWarning(nullptr, &description), E_POINTER);
  EXPECT_EQ(description, nullptr);
  LONG code = 99;
  EXPECT_EQ(mailbox->GetWarning(&code, nullptr), E_POINTER);
  EXPECT_EQ(code, 0) << "the code is set to 0 before the second pointer is checked";
}

TEST(WarningInfoTest, WarningFromFieldRecords) {
  // stored tells whether the text counts as a warning at all. A WARNINGS record with either field
  // is enough: a missing CODE or one that is no number is stored as 0, and a missing DESCRIPTION
  // compares as empty text. Without a readable WARNINGS record the old warning stays.
  const struct {
    const char* name;
    std::u16string text;
    bool stored;
    LONG code;
    const char16_t* description;
  } cases[] = {
      {"CodeAndDescription", WarningRecord(u"12", u"Field changed"), true, 12, u"Field changed"},
      {"CodeOnly", WarningRecord(u"5", nullptr), true, 5, u""},
      {"DescriptionOnly", WarningRecord(nullptr, u"no code"), true, 0, u"no code"},
      {"NotANumber", WarningRecord(u"abc", u"t"), true, 0, u"t"},
      {"NoWarnings", u"{\r\nRESULT:OK\r\n}\r\n", false, 0, nullptr},
      {"WarningsNotARecord", u"{\r\nWARNINGS:plain\r\n}\r\n", false, 0, nullptr},
      {"Malformed", u"{\r\nWARNINGS:\\00000099\\abc", false, 0, nullptr},
      {"Empty", u"", false, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The callers outlive the mailbox, which releases the one it holds when it goes.
    CountedCaller old;
    CountedCaller caller;
    Mailbox mailbox;
    // Code 1 and the old caller mark the earlier state, so an untouched mailbox can be told from
    // one that was cleared or overwritten.
    mailbox->SetWarning(1, nullptr, &old);
    std::vector<std::u16string> lines;
    {
      // The sink is replaced only inside this block, so lines collects the debug output of the one
      // call and the sink no longer refers to it afterwards.
      kxtest::SeamGuard sink(&KxSetDebugOutputSink, [&lines](std::u16string_view t) { lines.emplace_back(t); });
      BSTR text = SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
      EXPECT_EQ(mailbox->SetWarningFromFrec(text, &caller), S_OK);
      SysFreeString(text);
    }
    const Warning w = Read(mailbox.operator->());
    IUnknown* held = nullptr;
    mailbox->GetCaller(&held);
    // GetCaller gave a reference, which is returned at once; held is only compared as an address
    // from here on.
    if (held) held->Release();
    if (c.stored) {
      EXPECT_EQ(w.code, c.code);
      EXPECT_EQ(w.description, c.description);
      EXPECT_EQ(held, &caller);
      // A stored warning is reported once, for the first case as: Found warning Number 12, Message
      // 'Field changed'. A text without a warning must stay silent.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], u"Found warning Number " + std::u16string(KxFromUtf8(std::to_string(c.code))) + u", Message '" +
                              c.description + u"'");
    } else {
      EXPECT_EQ(w.code, 1) << "the mailbox stays unchanged";
      EXPECT_EQ(held, &old);
      EXPECT_TRUE(lines.empty());
    }
  }
  EXPECT_EQ(Mailbox()->SetWarningFromFrec(nullptr, nullptr), S_OK);
}

// Registers the class in this process, as the module's object map does, for one test.
class RegisteredMailbox {
 public:
  RegisteredMailbox() {
    EXPECT_EQ(CWarningInfo::_ClassFactoryCreatorClass::CreateInstance(nullptr, KxIidOf<IUnknown>(),
                                                                     reinterpret_cast<void**>(&factory_)),
              S_OK);
    // REGCLS_MULTIPLEUSE lets this single registration serve repeated Create calls. The cookie is
    // what the destructor needs to withdraw it.
    EXPECT_EQ(CoRegisterClassObject(CLSID_WarningInfo, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_), S_OK);
  }
  ~RegisteredMailbox() {
    // Withdraws the class before giving up the factory. NoMailboxMeansNoError relies on no
    // registration being left over from another test.
    CoRevokeClassObject(cookie_);
    factory_->Release();
  }
  // The caller owns the returned reference and must release it; after a failed creation the result
  // is null.
  IWarningInfo* Create() {
    IWarningInfo* mailbox = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_WarningInfo, nullptr, CLSCTX_ALL, IID_IWarningInfo,
                               reinterpret_cast<void**>(&mailbox)),
              S_OK);
    return mailbox;
  }

 private:
  IUnknown* factory_ = nullptr;
  DWORD cookie_ = 0;
};

TEST(WarningInfoTest, EveryCreationGivesTheSameObject) {
  RegisteredMailbox registered;
  IWarningInfo* a = registered.Create();
  IWarningInfo* b = registered.Create();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  a->SetWarning(3, nullptr, nullptr);
  EXPECT_EQ(Read(b).code, 3);
  // The mailbox merely serves as a non-null outer object here; the request has to be refused
  // before aggregation matters.
  IUnknown* outer = reinterpret_cast<IUnknown*>(a);
  IUnknown* aggregated = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_WarningInfo, outer, CLSCTX_ALL, KxIidOf<IUnknown>(),
                             reinterpret_cast<void**>(&aggregated)),
            CLASS_E_NOAGGREGATION);
  a->Release();
  b->Release();
}

TEST(WarningInfoTest, WarningBecomesTheThreadsError) {
  RegisteredMailbox registered;
  IWarningInfo* mailbox = registered.Create();
  // Starts as a failure, so the S_OK below shows that the function writes the result even when
  // there is nothing to report.
  HRESULT result = E_FAIL;
  Global::GetWarningAsError(&result);
  EXPECT_EQ(result, S_OK) << "no warning, no error";

  const std::u16string record = WarningRecord(u"12", u"Field changed");
  BSTR text = SysAllocString(record.c_str());
  EXPECT_EQ(mailbox->SetWarningFromFrec(text, nullptr), S_OK);
  SysFreeString(text);
  // Empties the thread's error slot, so the error object found below can only come from
  // GetWarningAsError.
  SetErrorInfo(0, nullptr);
  Global::GetWarningAsError(&result);
  // Code 12 is 0x000C, which goes into the low 16 bits of 0x80040000.
  EXPECT_EQ(result, KX_HR(0x8004000Cu));
  IErrorInfo* info = nullptr;
  // GetErrorInfo passes ownership to the caller and clears the slot, hence the Release below.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  ASSERT_NE(info, nullptr);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_EQ(std::u16string(description ? description : u""), u"Field changed");
  SysFreeString(description);
  info->Release();
  EXPECT_TRUE(Exists(mailbox)) << "the warning stays in the mailbox";

  // The code's high bits are dropped: (code & 0xFFFF) | 0x80040000.
  mailbox->SetWarning(0x12345, nullptr, nullptr);
  Global::GetWarningAsError(&result);
  EXPECT_EQ(result, KX_HR(0x80042345u));
  mailbox->Release();
}

TEST(WarningInfoTest, NoMailboxMeansNoError) {
  HRESULT result = E_FAIL;
  // No RegisteredMailbox exists in this test, so the class cannot be created; that counts as no
  // warning and turns E_FAIL into S_OK. The null pointer below only has to be tolerated.
  Global::GetWarningAsError(&result);
  EXPECT_EQ(result, S_OK);
  Global::GetWarningAsError(nullptr);
}

TEST(WarningInfoTest, ConcurrentUseKeepsCodeAndTextTogether) {
  Mailbox mailbox;
  IWarningInfo* shared = mailbox.operator->();
  constexpr int kThreads = 4;
  CountedCaller callers[kThreads];
  std::atomic<bool> mismatch{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([shared, t, &callers, &mismatch] {
      for (int i = 1; i <= 2000; ++i) {
        // Codes of different threads never overlap: thread 0 uses 1 to 2000, thread 3 uses 30001
        // to 32000. Each text is derived from its code, so any pair read can be checked without
        // knowing who wrote it.
        const LONG code = t * 10000 + i;
        const std::u16string text = u"w" + KxFromUtf8(std::to_string(code));
        BSTR description = SysAllocString(text.c_str());
        // Every third call passes no caller, so held callers are replaced both by others and by
        // null.
        shared->SetWarning(code, description, (i % 3) ? &callers[t] : nullptr);
        SysFreeString(description);
        LONG read = 0;
        BSTR readText = nullptr;
        shared->GetWarning(&read, &readText);
        const std::u16string got = readText ? readText : u"";
        SysFreeString(readText);
        // Another thread may have written or cleared in between, so the code need not be this
        // thread's own. Only the pairing is tested, and 0 is skipped because it means cleared.
        if (read != 0 && got != u"w" + KxFromUtf8(std::to_string(read))) mismatch = true;
        IUnknown* caller = nullptr;
        shared->GetCaller(&caller);
        if (caller) caller->Release();
        if (i % 50 == 0) shared->ClearWarning();
      }
    });
  }
  // The threads use the callers and the flag by reference, so all must have ended before these are
  // read or go out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(mismatch) << "a code was read with another warning's text";
  // The callers are destroyed before the mailbox, so it must hold none of them when the test ends.
  shared->ClearWarning();
  for (const CountedCaller& caller : callers) EXPECT_EQ(caller.count, 1u) << "every reference taken was given back";
}

}  // namespace
