// The generated members of the two API classes reach the one hook, through the method table and,
// for the dual site-administration interfaces, by late binding: the right row, the in parameters
// packed in order (the file name apart), and the answer values written back to the outs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ferrant_api_server_calls.h"
#include "kx/com/comvariant.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/com_text.h"

namespace {

// "W:text", "I:5", "B:1", "L:7", "V:<vt>" for an argument as the hook would send it.
std::u16string Describe(const TKxArg& arg) {
  // Widens the decimal digits one by one, which is enough because digits and the minus sign are
  // ASCII. An integer of -3 becomes I:-3, and a true boolean reads B:1 although VARIANT_TRUE
  // itself is -1.
  auto number = [&](char16_t tag) {
    std::string digits = std::to_string(arg.Number());
    return std::u16string{tag, u':'} + std::u16string(digits.begin(), digits.end());
  };
  switch (arg.Kind()) {
    case TKxValueKind::WideString:
      return u"W:" + arg.Text();
    case TKxValueKind::Integer:
      return number(u'I');
    case TKxValueKind::Boolean:
      return number(u'B');
    case TKxValueKind::Int64:
      return number(u'L');
    case TKxValueKind::Variant: {
      // Only the type number of a variant is described, not its value: a LONG gives V:3 (VT_I4)
      // and an empty variant V:0 (VT_EMPTY).
      std::string vt = std::to_string(arg.Value().vt);
      return u"V:" + std::u16string(vt.begin(), vt.end());
    }
    case TKxValueKind::AnsiString:
      return u"A:" + arg.Text();
  }
  return u"?";
}

// What the hook saw of the last call, and what it answers.
struct Recorder {
  // Stands in for the real hook: it notes the row, the arguments, the out kinds and the file name,
  // then clears the outs, writes the prepared answers and returns the prepared result. Each call
  // replaces the notes of the one before, apart from the running count.
  HRESULT Record(const TServerFunctionRow& row, const TServerCall& call) {
    ++calls;
    lastRow = &row;
    arguments.clear();
    for (const TServerIn& in : call.Arguments) arguments.push_back(Describe(in.ToArg()));
    outKinds.clear();
    for (const TServerOut& out : call.Outs) outKinds.push_back(out.Kind());
    fileName = call.FileName ? kxtest::MarkedText(call.FileName) : u"<none>";
    // All outs are cleared before any answer is written, so an out without an answer comes back
    // cleared. A null target ends the call here with E_POINTER, before the prepared result is
    // considered.
    for (const TServerOut& out : call.Outs) {
      if (out.IsNull()) return E_POINTER;
      out.Clear();
    }
    // Stops at the shorter of the two lists. With one answer for four outs only the first is
    // written, and surplus answers are ignored.
    for (size_t i = 0; i < call.Outs.size() && i < answers.size(); ++i) {
      HRESULT hr = call.Outs[i].Assign(answers[i]);
      if (FAILED(hr)) return hr;
    }
    // The outs are already written when a prepared failure is returned, so a test can combine
    // answers with a failing result.
    return result;
  }

  int calls = 0;
  // Kept as a pointer so that a test can check where the row lives and not merely what it says.
  const TServerFunctionRow* lastRow = nullptr;
  std::vector<std::u16string> arguments;
  std::vector<TKxValueKind> outKinds;
  std::u16string fileName;
  std::vector<CComVariant> answers;
  HRESULT result = S_OK;
  std::u16string local;  // the last hand-written member called
};

// Defines an override that only notes its own name and fails. The variable arguments are the bare
// parameter types, and the name is turned into a char16_t literal, so LOCAL(Login, BSTR, BSTR*)
// stores u"Login". E_NOTIMPL sets these members apart from generated ones, which return what
// Record gives.
#define LOCAL(name, ...)                  \
  HRESULT name(__VA_ARGS__) override {    \
    rec.local = u## #name;                \
    return E_NOTIMPL;                     \
  }

// The base supplies the generated members and routes them to CallServerRow. The class adds that
// hook, a minimal IUnknown and the members the base leaves to be written by hand.
class TestRemApi final : public KxServerCalls<IKxServerApi4, IKxServerApi4> {
 public:
  HRESULT CallServerRow(const TServerFunctionRow& row, const TServerCall& call) override { return rec.Record(row, call); }
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The tests create these objects on the stack, so the counts are constant and Release never
  // deletes.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  // Each entry overrides a virtual of the interface, so a name or parameter type that does not
  // match one fails to compile.
  LOCAL(KxapiRelease)
  LOCAL(KxapiInit, BSTR)
  LOCAL(KxapiInitEx, BSTR, BSTR*)
  LOCAL(PingToServer, BSTR, BSTR*)
  LOCAL(Login, BSTR, BSTR*)
  LOCAL(Logout)
  LOCAL(CancelRequest)
  LOCAL(GenericFRecCall, BSTR, BSTR, BSTR*)
  LOCAL(GenericStreamDownloadCall, BSTR, BSTR, BSTR, BSTR*)
  LOCAL(GenericStreamUploadCall, BSTR, BSTR, BSTR, BSTR*)
  LOCAL(SetLoginMode, VARIANT_BOOL, INT)
  LOCAL(Clone, IKxServerApi**)
  LOCAL(GenericStreamDownloadCallWithAlternativeTimeout, BSTR, BSTR, BSTR, BSTR, BSTR*)
  LOCAL(SetServerCredentials, BSTR, BSTR)
  LOCAL(SetProxyCredentials, BSTR, INT, BSTR, BSTR)
  LOCAL(ApplyClientCert, VARIANT)
  LOCAL(ApplyCookie, VARIANT)
  LOCAL(SetExecutionMode, KxAPI_EXECUTION_MODES)
  LOCAL(UseInstanceCache)
  LOCAL(SetProxyCredentialsEx, BSTR, BSTR)
  LOCAL(SetProxy, BSTR, INT)
  LOCAL(GetClientCert, VARIANT*)
  LOCAL(SetClientCertKeys, VARIANT, VARIANT)
  LOCAL(GetClientCertKeys, VARIANT*, VARIANT*)
  LOCAL(SetBasicAuthHeaderModeKey, INT)
  LOCAL(GetBasicAuthHeaderModeKey, INT*)

  IKxServerApi4* Api() { return this; }
  Recorder rec;
};

// Like TestRemApi, but with IDispatchImpl as the implementation base, which adds GetIDsOfNames and
// Invoke. One object can thus be called both through the method table and by late binding.
class TestDomApi final : public KxServerCalls<IDomApi4, IDispatchImpl<IDomApi4>> {
 public:
  HRESULT CallServerRow(const TServerFunctionRow& row, const TServerCall& call) override { return rec.Record(row, call); }
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  LOCAL(KxapiInit, BSTR)
  LOCAL(KxapiRelease)
  LOCAL(PingToServer, BSTR, BSTR*)
  LOCAL(DSApi_Connect, BSTR, BSTR*)
  LOCAL(Login, BSTR, BSTR*)
  LOCAL(Logout)
  LOCAL(GenericFRecCall, BSTR, BSTR, BSTR*)
  LOCAL(GenericStreamDownloadCall, BSTR, BSTR, BSTR, BSTR*)
  LOCAL(GenericStreamUploadCall, BSTR, BSTR, BSTR, BSTR*)
  LOCAL(KxapiInitEx, BSTR, BSTR*)
  LOCAL(GenericStreamDownloadCallWithAlternativeTimeout, BSTR, BSTR, BSTR, BSTR, BSTR*)
  LOCAL(SetCookie, VARIANT)
  LOCAL(SetOwnerHWND, ULONG)
  LOCAL(SetExecutionMode, KxAPI_EXECUTION_MODES)

  IDomApi4* Api() { return this; }
  // Gives the late-bound view of the same object that Api returns, so calls through either end up
  // in the same recorder.
  IDispatch* Dispatch() { return this; }
  Recorder rec;
};

#undef LOCAL

// Frees the BSTRs a test hands in.
struct Strings {
  // The returned BSTR stays valid until the Strings object is destroyed. Growth of the vector
  // moves only the pointers, so BSTRs handed out earlier are unaffected.
  BSTR operator()(const char16_t* text) { return owned.emplace_back(SysAllocString(text)); }
  ~Strings() {
    for (BSTR b : owned) SysFreeString(b);
  }
  std::vector<BSTR> owned;
};

// Covers the state before any call, when there is no row to name.
std::u16string RowName(const Recorder& rec) { return rec.lastRow ? rec.lastRow->Member : u"<none>"; }

// One call and what the hook must have seen of it. The call takes the interface and the string
// owner as parameters, so each case can run on a fresh object.
struct PackCase {
  const char* name;
  std::function<HRESULT(IKxServerApi4*, Strings&)> call;
  const char16_t* row;
  std::vector<std::u16string> arguments;
  std::vector<TKxValueKind> outKinds;
  const char16_t* fileName;
};

TEST(ServerCalls, ProjectApiMembersPackTheirParametersInOrder) {
  using K = TKxValueKind;
  // These outs are shared by all cases through reference capture. No answers are prepared in this
  // test, so no out receives a text that would have to be freed.
  BSTR out1 = nullptr, out2 = nullptr, out3 = nullptr;
  LONG l1 = 0, l2 = 0;
  VARIANT v1;
  VariantInit(&v1);
  VARIANT_BOOL flag = VARIANT_FALSE;
  INT i1 = 0, i2 = 0;
  const PackCase cases[] = {
      {"rule A", [&](IKxServerApi4* a, Strings& s) { return a->PostBug(s(u"rec"), &out1); }, u"PostBug", {u"W:rec"},
       {K::WideString}, u"<none>"},
      {"rule B", [&](IKxServerApi4* a, Strings& s) { return a->ConnectAsAdmin(s(u"pw")); }, u"ConnectAsAdmin",
       {u"W:pw"}, {}, u"<none>"},
      {"null text is empty", [&](IKxServerApi4* a, Strings&) { return a->GetBugValue(nullptr, &out1); }, u"GetBugValue",
       {u"W:"}, {K::WideString}, u"<none>"},
      {"no parameters", [&](IKxServerApi4* a, Strings&) { return a->DisconnectProject(); }, u"DisconnectProject", {}, {},
       u"<none>"},
      {"integers", [&](IKxServerApi4* a, Strings&) { return a->GetSimilarBugsById(12, -3, &out1); },
       u"GetSimilarBugsById", {u"I:12", u"I:-3"}, {K::WideString}, u"<none>"},
      {"mixed kinds",
       [&](IKxServerApi4* a, Strings& s) {
         // The four in parameters are expected as W, I, B and W in this order. The outs l1, l2,
         // out1 and out2 follow in declaration order as two integers and two texts.
         return a->RunQuery(s(u"select"), 50, VARIANT_TRUE, s(u"p"), &l1, &l2, &out1, &out2);
       },
       u"RunQuery", {u"W:select", u"I:50", u"B:1", u"W:p"}, {K::Integer, K::Integer, K::WideString, K::WideString},
       u"<none>"},
      {"false boolean",
       [&](IKxServerApi4* a, Strings& s) {
         // VARIANT_FALSE must arrive as B:0 and not be dropped, which would shift the user text
         // after it.
         return a->GetFolderInfoExt(s(u"f"), s(u"c"), s(u"s"), VARIANT_FALSE, s(u"u"), &out1, &out2, &out3, &flag, &l1);
       },
       u"GetFolderInfoExt", {u"W:f", u"W:c", u"W:s", u"B:0", u"W:u"},
       {K::WideString, K::WideString, K::WideString, K::Boolean, K::Integer}, u"<none>"},
      {"variant in",
       [&](IKxServerApi4* a, Strings& s) {
         // A variant holding a LONG is expected as V:3, so the hook gets the variant with its type
         // and not a converted text.
         CComVariant data(LONG(5));
         return a->SetAttachmentStream(s(u"r"), data);
       },
       u"SetAttachmentStream", {u"W:r", u"V:3"}, {}, u"<none>"},
      {"variant and integer outs",
       [&](IKxServerApi4* a, Strings& s) {
         // A default CComVariant is VT_EMPTY and must still take its place in the list, as V:0.
         CComVariant stream;
         return a->Upload(VARIANT_TRUE, s(u"dir"), s(u"req"), stream, &out1, &i1, &i2);
       },
       u"Upload", {u"B:1", u"W:dir", u"W:req", u"V:0"}, {K::WideString, K::Integer, K::Integer}, u"<none>"},
      {"download keeps the file apart",
       [&](IKxServerApi4* a, Strings& s) { return a->DownloadRepositoryFiles(s(u"req"), s(u"C:\\f.zip"), &out1); },
       u"DownloadRepositoryFiles", {u"W:req"}, {K::WideString}, u"C:\\f.zip"},
      {"upload keeps the file apart",
       [&](IKxServerApi4* a, Strings& s) { return a->UploadRepositoryFiles(s(u"req"), s(u"up.bin"), &out1); },
       u"UploadRepositoryFiles", {u"W:req"}, {K::WideString}, u"up.bin"},
      {"discarded answer has no out",
       [&](IKxServerApi4* a, Strings& s) { return a->SSPRSendMail(s(u"mail")); }, u"SSPRSendMail", {u"W:mail"}, {},
       u"<none>"},
      {"last member of the interface",
       [&](IKxServerApi4* a, Strings& s) { return a->UpdateClientPerformanceData(s(u"perf"), &out1); },
       u"UpdateClientPerformanceData", {u"W:perf"}, {K::WideString}, u"<none>"},
      {"variant out", [&](IKxServerApi4* a, Strings& s) { return a->GetAttachmentStream(s(u"q"), &v1); },
       u"GetAttachmentStream", {u"W:q"}, {K::Variant}, u"<none>"},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object per case keeps the call count at one and prevents a row left from an earlier
    // case from satisfying the checks.
    TestRemApi api;
    Strings strings;
    ASSERT_EQ(c.call(api.Api(), strings), S_OK);
    EXPECT_EQ(api.rec.calls, 1);
    EXPECT_EQ(RowName(api.rec), c.row);
    EXPECT_EQ(api.rec.arguments, c.arguments);
    EXPECT_EQ(api.rec.outKinds, c.outKinds);
    EXPECT_EQ(api.rec.fileName, c.fileName);
    // The row handed over is the generated one for the member, not a copy.
    EXPECT_GE(api.rec.lastRow, KxServerRowsOf<IKxServerApi>().data());
    // Together with the lower bound this checks that the address lies inside the generated table,
    // from its first row up to but not including its end. A copied row would have the right name
    // but lie elsewhere.
    EXPECT_LT(api.rec.lastRow, KxServerRowsOf<IKxServerApi>().data() + KxServerRowsOf<IKxServerApi>().size());
  }
}

TEST(ServerCalls, AnswersReachTheOutParameters) {
  TestRemApi api;
  Strings s;
  // The answers are listed in the order of the outs: two numbers, then two texts.
  api.rec.answers = {CComVariant(LONG(3)), CComVariant(LONG(-1)), CComVariant(u"struct"), CComVariant(u"data")};
  // Starting at 99 makes an out that was never written visible, since neither expected value is
  // 99.
  LONG actual = 99, affected = 99;
  BSTR structure = nullptr, data = nullptr;
  ASSERT_EQ(api.Api()->RunQuery(s(u"q"), 10, VARIANT_FALSE, s(u""), &actual, &affected, &structure, &data), S_OK);
  EXPECT_EQ(actual, 3);
  EXPECT_EQ(affected, -1);
  EXPECT_EQ(kxtest::MarkedText(structure), u"struct");
  EXPECT_EQ(kxtest::MarkedText(data), u"data");
  SysFreeString(structure);
  SysFreeString(data);

  // Converted to the out parameter's kind; a variant out gets the value as it came.
  api.rec.answers = {CComVariant(LONG(42)), CComVariant(u"bytes")};
  BSTR reply = nullptr;
  VARIANT stream;
  ASSERT_EQ(api.Api()->GetFile(s(u"f"), &reply, &stream), S_OK);
  // The out is a text, so the number 42 arrives as the string 42. The variant out beside it keeps
  // the VT_BSTR type of its answer.
  EXPECT_EQ(kxtest::MarkedText(reply), u"42");
  EXPECT_EQ(stream.vt, VT_BSTR);
  EXPECT_EQ(kxtest::MarkedText(stream.bstrVal), u"bytes");
  SysFreeString(reply);
  // The variant owns the BSTR it received, and VariantClear frees it.
  VariantClear(&stream);
}

TEST(ServerCalls, TheHookResultIsTheMemberResult) {
  TestRemApi api;
  Strings s;
  api.rec.result = KX_HR(0x80040435);
  BSTR out = nullptr;
  EXPECT_EQ(api.Api()->GetReqValue(s(u"r"), &out), KX_HR(0x80040435));
  EXPECT_EQ(out, nullptr);
  // A null out pointer reaches the hook as a null target.
  api.rec.result = S_OK;
  // The prepared result is S_OK here, so E_POINTER can only come from the null check in Record,
  // which shows that the pointer was passed through unchanged.
  EXPECT_EQ(api.Api()->GetReqValue(s(u"r"), nullptr), E_POINTER);
}

TEST(ServerCalls, HandWrittenMembersDoNotReachTheHook) {
  TestRemApi api;
  Strings s;
  BSTR out = nullptr;
  EXPECT_EQ(api.Api()->Login(s(u"r"), &out), E_NOTIMPL);
  EXPECT_EQ(api.rec.local, u"Login");
  EXPECT_EQ(api.Api()->SetProxy(s(u"u"), 8080), E_NOTIMPL);
  EXPECT_EQ(api.rec.local, u"SetProxy");
  // Both calls are noted by name in the recorder but leave the hook's count at zero, so neither
  // went through a row.
  EXPECT_EQ(api.rec.calls, 0);
}

TEST(ServerCalls, SiteAdministrationMembersThroughTheMethodTable) {
  TestDomApi api;
  Strings s;
  api.rec.answers = {CComVariant(u"ok")};
  BSTR out = nullptr;
  ASSERT_EQ(api.Api()->GetAuthModeInfo(s(u"a"), &out), S_OK);  // declared by IDomApi2
  EXPECT_EQ(RowName(api.rec), u"GetAuthModeInfo");
  EXPECT_EQ(kxtest::MarkedText(out), u"ok");
  SysFreeString(out);
  // SysFreeString leaves the pointer variable as it was, so it is set to null before it is used as
  // an out again.
  out = nullptr;
  ASSERT_EQ(api.Api()->DiscoverMailSettings(s(u"m"), &out), S_OK);  // declared by IDomApi4
  EXPECT_EQ(RowName(api.rec), u"DiscoverMailSettings");
  EXPECT_EQ(api.rec.arguments, std::vector<std::u16string>{u"W:m"});
  SysFreeString(out);
  // Both calls were made on one object, so members declared by different interfaces of the chain
  // share one hook.
  EXPECT_EQ(api.rec.calls, 2);
}

// Invokes a member by id with arguments in call order; by-reference VARIANTs carry the outs.
HRESULT InvokeMethod(IDispatch* object, DISPID id, std::vector<VARIANT> args, EXCEPINFO* excepinfo = nullptr) {
  // DISPPARAMS wants the arguments last first, so {request, out} is passed as {out, request}. The
  // copies are shallow: the caller still owns the strings, and the reversed list must not be
  // cleared.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = object->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, excepinfo, nullptr);
  VariantClear(&result);
  return hr;
}
// Builds a by-reference variant that points at the caller's variable. The type must match the
// variable, as VT_I4 does a LONG, and the variable must outlive the Invoke.
VARIANT Ref(VARTYPE vt, void* target) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BYREF | vt;
  r.byref = target;
  return r;
}
DISPID IdOf(IDispatch* object, const char16_t* name) {
  // GetIDsOfNames takes pointers to writable text, so the literal is copied into a string first.
  std::u16string text = name;
  LPOLESTR names[] = {text.data()};
  // If the lookup fails the test records it, and the caller gets DISPID_UNKNOWN unless the lookup
  // wrote another value.
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  return id;
}

TEST(ServerCalls, LateBoundCallsReachTheHook) {
  TestDomApi api;
  CComVariant request(u"req");
  CComVariant file(u"D:\\export.kxp");

  struct Case {
    const char16_t* name;  // looked up by name, letter case as a script might write it
    DISPID id;
    const char16_t* row;
    const char16_t* fileName;
  } cases[] = {
      {u"createDOMAIN", 1, u"CreateDomain", u"<none>"},
      {u"getldapservers", 1011, u"GetLdapServers", u"<none>"},
      {u"DiscoverMailSettings", 1017, u"DiscoverMailSettings", u"<none>"},
      {u"GetAuthModeInfo", 1005, u"GetAuthModeInfo", u"<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row, c.row + std::char_traits<char16_t>::length(c.row)));
    // The lookup must ignore letter case: createDOMAIN has to give id 1, and invoking id 1 has to
    // reach the CreateDomain row.
    EXPECT_EQ(IdOf(api.Dispatch(), c.name), c.id);
    api.rec.answers = {CComVariant(u"answer")};
    BSTR out = nullptr;
    ASSERT_EQ(InvokeMethod(api.Dispatch(), c.id, {request, Ref(VT_BSTR, &out)}), S_OK);
    EXPECT_EQ(RowName(api.rec), c.row);
    EXPECT_EQ(api.rec.arguments, std::vector<std::u16string>{u"W:req"});
    EXPECT_EQ(api.rec.fileName, c.fileName);
    EXPECT_EQ(kxtest::MarkedText(out), u"answer");
    SysFreeString(out);
  }

  // An integer out by reference; the answer text is converted.
  api.rec.answers = {CComVariant(u"7")};
  // VT_I4 refers to this LONG, so the text 7 has to be turned into a number before it is stored.
  LONG hres = 0;
  ASSERT_EQ(InvokeMethod(api.Dispatch(), 13, {request, Ref(VT_I4, &hres)}), S_OK);
  EXPECT_EQ(RowName(api.rec), u"TestConnection");
  EXPECT_EQ(hres, 7);

  // The file name of a transfer is handed over apart from the arguments.
  BSTR out = nullptr;
  // Three arguments go in, but the hook sees one: the second becomes the call's file name and the
  // third is the out.
  ASSERT_EQ(InvokeMethod(api.Dispatch(), 95, {request, file, Ref(VT_BSTR, &out)}), S_OK);
  EXPECT_EQ(RowName(api.rec), u"ImportProject");
  EXPECT_EQ(api.rec.arguments, std::vector<std::u16string>{u"W:req"});
  EXPECT_EQ(api.rec.fileName, u"D:\\export.kxp");
  SysFreeString(out);
}

TEST(ServerCalls, LateBoundFailuresAndHandWrittenMembers) {
  TestDomApi api;
  CComVariant request(u"req");
  BSTR out = nullptr;
  api.rec.result = KX_HR(0x80040436);
  // Zeroed so that the three strings freed below are null, and harmless to free, when Invoke
  // leaves them unset.
  EXCEPINFO info{};
  // A failing member shows as DISP_E_EXCEPTION, with its own code carried in scode.
  EXPECT_EQ(InvokeMethod(api.Dispatch(), 2, {request, Ref(VT_BSTR, &out)}, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, KX_HR(0x80040436));
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  EXPECT_EQ(RowName(api.rec), u"GetDomainsProperties");
  SysFreeString(out);

  int before = api.rec.calls;
  out = nullptr;
  // Id 22 belongs to a hand-written member, so its name is noted and the hook's count stays put.
  // This call passes no EXCEPINFO, and E_NOTIMPL comes back directly.
  EXPECT_EQ(InvokeMethod(api.Dispatch(), 22, {request, Ref(VT_BSTR, &out)}), E_NOTIMPL);
  EXPECT_EQ(api.rec.local, u"DSApi_Connect");
  EXPECT_EQ(api.rec.calls, before);
  // No member answers to id 9, so Invoke itself must refuse it.
  EXPECT_EQ(InvokeMethod(api.Dispatch(), 9, {request, Ref(VT_BSTR, &out)}), DISP_E_MEMBERNOTFOUND);
}

}  // namespace
