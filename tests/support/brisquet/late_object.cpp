/*
 * Implements an IDispatch object whose members are handlers registered by name, with a journal of
 * the calls it receives. GetIDsOfNames turns a name into an id, and Invoke uses that id to find
 * the member, journals the call, runs the handler and passes back its answer or failure. Handlers
 * read their arguments through LateCall and report errors by throwing LateFailure, which Invoke
 * turns into a COM exception. One lock guards the member table and another the journal's entries;
 * neither is held while a handler runs.
 */
#include "support/brisquet/late_object.h"

#include <gtest/gtest.h>

#include <utility>

#include "kx/bstr.h"
#include "kx/codepage.h"
#include "kx/variant.h"
#include "support/com_text.h"

namespace kxtest {

namespace {

// Only a to z are folded, so other letters in member names must match exactly.
std::u16string Upper(const std::u16string& text) {
  std::u16string upper = text;
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return upper;
}

std::string ArgsText(const std::vector<VARIANT*>& args, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i) text += ", ";
    _variant_t value;
    // Follows by-reference arguments to the value they point at. The journal entry is made before
    // the handler runs, so it shows what the caller passed in, not what came back.
    VariantCopyInd(&value, args[i]);
    text += KxToUtf8(VariantText(value));
  }
  return text;
}

}  // namespace

void LateJournal::Add(std::string call) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> LateJournal::Calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

std::vector<std::string> LateJournal::Matching(const std::string& prefix) const {
  std::vector<std::string> found;
  // Works on the copy from Calls(), which takes the lock itself. Holding lock_ here as well would
  // deadlock, as std::mutex is not recursive.
  for (const std::string& call : Calls()) {
    if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
  }
  return found;
}

void LateJournal::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.clear();
}

VARIANT* LateCall::At(size_t index) const {
  // Reaches the client as DISP_E_EXCEPTION with this code as its scode, because Invoke catches it.
  if (index >= args_.size()) throw LateFailure{DISP_E_BADPARAMCOUNT, u"argument missing"};
  return args_[index];
}

_variant_t LateCall::Arg(size_t index) const {
  _variant_t value;
  VariantCopyInd(&value, At(index));
  return value;
}

std::u16string LateCall::Text(size_t index) const {
  _variant_t value = Arg(index);
  // Empty and null read as "" here, while other values are converted, so the number 7 reads as
  // "7".
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return {};
  _variant_t text;
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) throw LateFailure{DISP_E_TYPEMISMATCH, u"not a text"};
  return kxtest::Text(text.bstrVal);
}

long LateCall::Int(size_t index) const {
  _variant_t value = Arg(index);
  _variant_t number;
  // Text such as "12" converts to 12 and an empty variant to 0, while null fails as a type
  // mismatch.
  if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) throw LateFailure{DISP_E_TYPEMISMATCH, u"not a number"};
  return number.lVal;
}

void LateCall::SetRef(size_t index, const _variant_t& value) const {
  // Takes the caller's own VARIANT and not Arg's copy, since the write has to go through its
  // pointer.
  VARIANT* arg = At(index);
  switch (arg->vt) {
    case VT_BYREF | VT_I4: {
      _variant_t number;
      if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) throw LateFailure{DISP_E_TYPEMISMATCH, u"not a number"};
      *arg->plVal = number.lVal;
      return;
    }
    case VT_BYREF | VT_BSTR: {
      _variant_t text;
      // Converts before the old string is freed, so a failed conversion leaves the caller's string
      // as it was.
      if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) throw LateFailure{DISP_E_TYPEMISMATCH, u"not a text"};
      // For a by-reference BSTR the callee frees the old string, and the caller owns the new one.
      SysFreeString(*arg->pbstrVal);
      *arg->pbstrVal = SysAllocStringLen(text.bstrVal, SysStringLen(text.bstrVal));
      return;
    }
    case VT_BYREF | VT_VARIANT:
      VariantCopy(arg->pvarVal, &value);
      return;
    default:
      // Marks the test as failed as well as throwing, so the mismatch shows even if the calling
      // code swallows the error.
      ADD_FAILURE() << "argument " << index << " is not passed by reference (vt " << arg->vt << ")";
      throw LateFailure{DISP_E_TYPEMISMATCH, u"not by reference"};
  }
}

CComPtr<LateObject> LateObject::Make(std::u16string name, std::shared_ptr<LateJournal> journal) {
  return MakeFake<LateObject>([&](LateObject& object) {
    object.name_ = std::move(name);
    // A null journal is replaced by a private one, so Invoke can write to journal_ without a
    // check.
    object.journal_ = journal ? std::move(journal) : std::make_shared<LateJournal>();
  });
}

// Finds or creates the entry for a name; the caller must hold lock_. An id is the entry's position
// plus 1, so the first member gets 1, and entries must never be removed or reordered. The journal
// uses the spelling of the first registration.
LateObject::Member& LateObject::Slot(const std::u16string& member) {
  const std::u16string key = Upper(member);
  auto found = ids_.find(key);
  if (found != ids_.end()) return members_[static_cast<size_t>(found->second - 1)];
  members_.push_back(Member{member, {}, {}, {}, false, {}});
  ids_.emplace(key, static_cast<DISPID>(members_.size()));
  return members_.back();
}

LateObject& LateObject::OnMethod(const std::u16string& member, Handler handler) {
  std::lock_guard<std::mutex> guard(lock_);
  Slot(member).method = std::move(handler);
  return *this;
}

LateObject& LateObject::OnGet(const std::u16string& member, Handler handler) {
  std::lock_guard<std::mutex> guard(lock_);
  Slot(member).get = std::move(handler);
  return *this;
}

LateObject& LateObject::OnPut(const std::u16string& member, PutHandler handler) {
  std::lock_guard<std::mutex> guard(lock_);
  Slot(member).put = std::move(handler);
  return *this;
}

LateObject& LateObject::Value(const std::u16string& member, _variant_t value) {
  // Takes no lock of its own because OnGet does. Only reading is set up, so a write still needs
  // OnPut.
  return OnGet(member, [value](LateCall&) { return value; });
}

LateObject& LateObject::Fail(const std::u16string& member, HRESULT scode, std::u16string description) {
  std::lock_guard<std::mutex> guard(lock_);
  Member& slot = Slot(member);
  // The handlers stay in place behind the flag, so Heal brings back the earlier behaviour. Naming
  // a new member also creates it, which makes its name resolvable.
  slot.fails = true;
  slot.failure = LateFailure{scode, std::move(description)};
  return *this;
}

LateObject& LateObject::Heal(const std::u16string& member) {
  std::lock_guard<std::mutex> guard(lock_);
  Slot(member).fails = false;
  return *this;
}

LateObject& LateObject::Extend(const IID& iid, CComPtr<IUnknown> extension) {
  std::lock_guard<std::mutex> guard(lock_);
  extensions_.emplace_back(iid, std::move(extension));
  return *this;
}

HRESULT LateObject::QueryExtension(void* self, REFIID iid, void** out, DWORD_PTR) {
  LateObject* object = static_cast<LateObject*>(self);
  std::lock_guard<std::mutex> guard(object->lock_);
  for (const auto& [known, extension] : object->extensions_) {
    // Runs with lock_ held, so an extension's QueryInterface must not call back into methods of
    // this object that take the lock. The first entry for an interface wins.
    if (known == iid) return extension->QueryInterface(iid, out);
  }
  return S_FALSE;
}

ULONG LateObject::References() {
  IDispatch* self = this;
  self->AddRef();
  // Release returns the count that is left, so the pair reads it without changing it. A sole owner
  // sees 1.
  return self->Release();
}

HRESULT LateObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT LateObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT LateObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(lock_);
  auto found = ids_.find(Upper(names[0] ? names[0] : u""));
  ids[0] = found == ids_.end() ? DISPID_UNKNOWN : found->second;
  // Names after the first are argument names, which are not supported. The member's id is still
  // filled in, but the result is DISP_E_UNKNOWNNAME.
  for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return found == ids_.end() || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

std::string LateObject::CallText(const Member& member, WORD kind, const std::vector<VARIANT*>& args) const {
  std::string text = KxToUtf8(name_) + "." + KxToUtf8(member.name);
  if (kind == DISPATCH_METHOD) return text + "(" + ArgsText(args, args.size()) + ")";
  if (kind == DISPATCH_PROPERTYGET) return args.empty() ? text : text + "[" + ArgsText(args, args.size()) + "]";
  // In a property put the last argument is the new value and those before it are indexes, so
  // writing 5 to Field "a" of Run7 gives "Run7.Field[a]=5".
  const size_t indexes = args.empty() ? 0 : args.size() - 1;
  if (indexes) text += "[" + ArgsText(args, indexes) + "]";
  _variant_t value;
  if (!args.empty()) VariantCopyInd(&value, args.back());
  return text + "=" + KxToUtf8(VariantText(value));
}

HRESULT LateObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT*) {
  std::vector<VARIANT*> args;
  if (params) {
    // DISPPARAMS holds its arguments last to first. Walking it backwards gives handlers the order
    // the caller wrote, with a put's new value at the end.
    for (UINT i = params->cArgs; i > 0; --i) args.push_back(&params->rgvarg[i - 1]);
  }
  Member member;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (id < 1 || static_cast<size_t>(id) > members_.size()) return DISP_E_MEMBERNOTFOUND;
    // Copied so that the handler runs without the lock and may itself call this object or register
    // members on it.
    member = members_[static_cast<size_t>(id - 1)];
  }
  // A put flag wins. Clients that cannot tell a method from a property send both flags; they get
  // the method if one is registered and the getter otherwise. A plain method call never falls back
  // to the getter.
  WORD kind = DISPATCH_PROPERTYGET;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    kind = DISPATCH_PROPERTYPUT;
  } else if ((flags & DISPATCH_METHOD) && (member.method || !(flags & DISPATCH_PROPERTYGET))) {
    kind = DISPATCH_METHOD;
  }
  // Written before the outcome is known, so scripted failures and members without a matching
  // handler are journalled too. An id out of range has already returned and leaves no entry.
  journal_->Add(CallText(member, kind, args));
  try {
    // A scripted failure comes before the handler, which therefore has no side effects.
    if (member.fails) throw member.failure;
    LateCall call(args);
    _variant_t answer;
    if (kind == DISPATCH_PROPERTYPUT) {
      if (!member.put) return DISP_E_MEMBERNOTFOUND;
      member.put(call);
    } else if (kind == DISPATCH_METHOD) {
      if (!member.method) return DISP_E_MEMBERNOTFOUND;
      answer = member.method(call);
    } else {
      if (!member.get) return DISP_E_MEMBERNOTFOUND;
      answer = member.get(call);
    }
    if (result) {
      // Releases what the caller's VARIANT held, so it must be initialised. Detach then hands over
      // the answer without a copy, and after a put the answer is empty.
      VariantClear(result);
      *result = answer.Detach();
    }
    return S_OK;
  } catch (const LateFailure& failure) {
    // A caller may pass no EXCEPINFO and then learns only DISP_E_EXCEPTION. Otherwise it owns both
    // strings and must free them.
    if (exception) {
      *exception = EXCEPINFO{};
      exception->scode = failure.scode;
      exception->bstrDescription = SysAllocStringLen(failure.description.data(),
                                                     static_cast<UINT>(failure.description.size()));
      exception->bstrSource = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    }
    return DISP_E_EXCEPTION;
  }
}

}  // namespace kxtest
