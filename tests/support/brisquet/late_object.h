// The flat API's fake object model: dispatch objects reached only through IDispatch, whose members
// are handlers by name (case ignored), as the library drives the real object model late-bound.
//
//   auto journal = std::make_shared<kxtest::LateJournal>();
//   CComPtr<kxtest::LateObject> command = kxtest::LateObject::Make(u"Command", journal);
//   command->OnPut(u"CommandText", [&](kxtest::LateCall& call) { text = call.Text(0); });
//   command->OnMethod(u"Execute", [](kxtest::LateCall&) { return _variant_t(); });
//   command->Fail(u"Execute", 0x80040010, u"ORA-00942");   // DISP_E_EXCEPTION with this scode
//   EXPECT_EQ(journal->Calls(), (std::vector<std::string>{"Command.CommandText=x", "Command.Execute()"}));
//
// Every call is recorded in the shared journal as "<object>.<member>(<args>)" for a method,
// "<object>.<member>[<args>]" for a property read ("[]" left out without arguments) and
// "<object>.<member>[<args>]=<value>" for a property write; arguments as VariantText, those passed
// by reference as the value they point to on the way in. A member without a handler of the kind
// asked for answers DISP_E_MEMBERNOTFOUND (DISP_E_UNKNOWNNAME when the name has none at all).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kx/comutil.h"
#include "kx/oaidl.h"
#include "support/fake_object.h"

namespace kxtest {

// The calls of one test's fake objects, in the order they were made; thread-safe.
class LateJournal {
 public:
  void Add(std::string call);
  std::vector<std::string> Calls() const;
  // The calls whose text starts with `prefix` (e.g. "Connection.InitConnection").
  std::vector<std::string> Matching(const std::string& prefix) const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
};

// One call as a handler sees it: arguments in call order (a property write's value last).
class LateCall {
 public:
  explicit LateCall(std::vector<VARIANT*> args) : args_(std::move(args)) {}
  size_t Count() const { return args_.size(); }
  // The argument's value, a by-reference one read through its pointer.
  _variant_t Arg(size_t index) const;
  std::u16string Text(size_t index) const;
  long Int(size_t index) const;
  // Writes a by-reference argument back (VT_BYREF|VT_I4 or VT_BYREF|VT_BSTR or VT_BYREF|VT_VARIANT);
  // an argument not passed by reference fails the test.
  void SetRef(size_t index, const _variant_t& value) const;

 private:
  VARIANT* At(size_t index) const;
  std::vector<VARIANT*> args_;
};

// A failure a handler raises: the call answers DISP_E_EXCEPTION with this scode and description.
struct LateFailure {
  HRESULT scode;
  std::u16string description;
};

class LateObject : public FakeRoot, public IDispatch {
 public:
  using Handler = std::function<_variant_t(LateCall&)>;
  using PutHandler = std::function<void(LateCall&)>;

  BEGIN_COM_MAP(LateObject)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_FUNC_BLIND(0, QueryExtension)
  END_COM_MAP()

  // A new object named `name` in the journal's texts.
  static CComPtr<LateObject> Make(std::u16string name, std::shared_ptr<LateJournal> journal);

  LateObject& OnMethod(const std::u16string& member, Handler handler);
  LateObject& OnGet(const std::u16string& member, Handler handler);
  LateObject& OnPut(const std::u16string& member, PutHandler handler);
  // A property read answering `value` (a copy each time).
  LateObject& Value(const std::u16string& member, _variant_t value);
  // Every later call of `member`, of any kind, fails with `scode` and `description`.
  LateObject& Fail(const std::u16string& member, HRESULT scode, std::u16string description);
  // Removes a scripted failure.
  LateObject& Heal(const std::u16string& member);
  // QueryInterface of `iid` hands out `extension` (an object of its own, as the object model's
  // entities answer their typed interfaces besides the dispatch one).
  LateObject& Extend(const IID& iid, CComPtr<IUnknown> extension);

  const std::u16string& Name() const { return name_; }
  LateJournal& Journal() const { return *journal_; }
  // The object's reference count, read without changing it.
  ULONG References();

  // IDispatch
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID reserved, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argument_error) override;

 private:
  struct Member {
    std::u16string name;
    Handler method;
    Handler get;
    PutHandler put;
    bool fails = false;
    LateFailure failure;
  };
  Member& Slot(const std::u16string& member);
  static HRESULT QueryExtension(void* self, REFIID iid, void** out, DWORD_PTR);
  std::string CallText(const Member& member, WORD kind, const std::vector<VARIANT*>& args) const;

  std::u16string name_;
  std::shared_ptr<LateJournal> journal_;
  std::mutex lock_;
  std::map<std::u16string, DISPID> ids_;  // upper-cased name -> id
  std::vector<Member> members_;           // id - 1
  std::vector<std::pair<IID, CComPtr<IUnknown>>> extensions_;
};

}  // namespace kxtest
