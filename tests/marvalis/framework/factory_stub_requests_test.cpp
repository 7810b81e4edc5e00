// The list requests of the extensible factories: the key-field stubs' context rewritten by the
// extension after the level's own, and the fetch of the factories of named kinds (the application
// impact factory the factory service makes among them), whose request the extension may replace.
#include <gtest/gtest.h>

#include "connection/project_data.h"
#include "factory_stub_fixture.h"
#include "framework/factory_service.h"
#include "instances/factory_service_makers.h"
#include "instances/stubs/stub_data_classes.h"
#include "kx/codepage.h"
#include "kx/com/combstr.h"
#include "runtime/constants/module_values.h"
#include "support/error_text.h"
#include "support/link_answers.h"

namespace stubtest {
namespace {

using stubext::Answer;
using stubext::g_calls;
using stubext::g_script;

// The context that the dependent stub writes by itself once it is initialized with type 10 and
// owner 12, in the order of the request.
const kxtest::FieldItems kOwnContext = {{"OWNER_TYPE", "TEST"}, {"OWNER_ID", "12"}};

// Returns the tail of the items from the first one of that name on, or nothing if there is none.
// For LIMIT, TABLE_NAME, OWNER_TYPE, OWNER_ID and the name TABLE_NAME it gives the last three. A
// test can so fix the end of a request without fixing what stands before it.
kxtest::FieldItems From(const kxtest::FieldItems& items, const std::string& name) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].first == name) return kxtest::FieldItems(items.begin() + static_cast<std::ptrdiff_t>(i), items.end());
  return {};
}

// Gives each test a server that answers a list fetch with one row, and keeps the global fetch
// range from leaking into other tests.
class FactoryStubRequestTest : public FactoryStubTest {
 protected:
  void SetUp() override {
    FactoryStubTest::SetUp();
    // A fatal failure in the base leaves just the base's function, so it has to be checked here
    // before the server is used.
    if (HasFatalFailure()) return;
    savedRange_ = Global::GetModuleValues().fetchRange;
    // The reply holds the single item 5, which is why the lists in these tests have a count of 1.
    Server().SetCallHandler("GetSimpleKeyEntity", [](const kxtest::ServerCall&) {
      return kxtest::TextAnswer(Reply({{5, {{"BG_SUMMARY", "five"}}}}));
    });
  }
  void TearDown() override {
    // The module values are global to the process, so the range a test has changed must be put
    // back. If SetUp stopped early, the member's initial 30 is written.
    Global::GetModuleValues().fetchRange = savedRange_;
    FactoryStubTest::TearDown();
  }
  // NewList of the text; the count of the list.
  LONG Listed(IBaseFactory* factory, const char16_t* filter) {
    // A cached list could answer NewList without a fetch, and the tests count the fetches and read
    // the request sent.
    DropLists(u"BUG");
    CComPtr<IList> list;
    EXPECT_EQ(factory->NewList(CComBSTR(filter), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    // Stays -1 if no list was made, so the caller's comparison with 1 fails without a null list
    // being used.
    LONG count = -1;
    if (list) {
      EXPECT_EQ(list->get_Count(&count), S_OK);
    }
    return count;
  }

  LONG savedRange_ = 30;
};

TEST_F(FactoryStubRequestTest, TheKeyFieldStubsContextIsRewrittenByTheExtension) {
  Serve(2);
  // The request changes only in the first row, where a success comes with a text. The declined row
  // carries a text as well, which must be ignored because of its code. In the raised row the list
  // is still made, and the error stays behind as error information.
  const struct {
    const char* name;
    Answer answer;
    bool rewrite;  // the extension hands back EXTRA first, then what it was given
    std::u16string description;  // kept as error information
  } cases[] = {
      {"one attribute added, in the returned order", Answer::Code(S_OK), true, u"<none>"},
      {"an empty text", Answer::Text(S_OK, u""), false, u"<none>"},
      {"no text", Answer::Code(S_OK), false, u"<none>"},
      {"declined", Answer::Text(E_NOTIMPL, u"{ignored}"), false, u"<none>"},
      {"raised", Answer::Raise(static_cast<HRESULT>(0x80040888), u"Cannot rewrite."), false, u"Cannot rewrite."},
  };
  // The server's calls add up over the rows and each row fetches once. After the increment the
  // row's request is at `fetches - 1`: index 0 in the first row, 1 in the second.
  size_t fetches = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_script.prepare = c.answer;
    // The rows share one script without Reset, so the rewrite of the first row has to be removed
    // for the later ones.
    g_script.rewrite = nullptr;
    if (c.rewrite) {
      // EXTRA goes in front of the given items. A stub that sorted the returned items, or appended
      // them to its own request, would send something else.
      g_script.rewrite = [](const std::u16string& request) {
        kxtest::FieldItems items{{"EXTRA", "1"}};
        for (const auto& item : kxtest::ReadFieldRecord(KxToUtf8(request))) items.push_back(item);
        return KxFromUtf8(kxtest::WriteFieldRecord(items));
      };
    }
    auto* made = Make<CTestExtensibleDependentStub>(2, u"BUG");
    ASSERT_EQ(made->InitializeFactory(10, I4(12), false, ServerLink()), S_OK);
    // Cleared once the factory is initialized, so exactly the request of the list is left to
    // inspect.
    g_calls.prepareRequests.clear();
    EXPECT_EQ(Listed(FactoryOf(made), u""), 1);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
    ASSERT_EQ(Fetches(), ++fetches);
    const kxtest::FieldItems sent = Request("GetSimpleKeyEntity", fetches - 1);
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(g_calls.prepareRequests.size(), 1u);
    const kxtest::FieldItems seen = kxtest::ReadFieldRecord(KxToUtf8(g_calls.prepareRequests[0]));
    // The extension saw the request with the level's own context.
    EXPECT_EQ(From(seen, "TABLE_NAME"), (kxtest::FieldItems{{"TABLE_NAME", "BUG"}, kOwnContext[0], kOwnContext[1]}));
    // The expected request is built from what the extension was given, so the test does not repeat
    // the items the level writes ahead of the table.
    if (c.rewrite) {
      kxtest::FieldItems expected{{"EXTRA", "1"}};
      for (const auto& item : seen) expected.push_back(item);
      EXPECT_EQ(sent, expected);
    } else {
      EXPECT_EQ(sent, seen) << "sent as built";
    }
  }
}

TEST_F(FactoryStubRequestTest, TheNamedKindsFetchSendsTheExtensionsRequest) {
  Serve(2);
  // Just two items, one of them unknown to the factory's own request. If parts of the built
  // request were merged in, the comparison would fail.
  const std::u16string replaced = KxFromUtf8(kxtest::WriteFieldRecord({{"TABLE_NAME", "BUG"}, {"CUSTOM", "7"}}));
  // A text is taken with a success code and if it is not empty. Otherwise the built request is
  // sent and NewList still succeeds. The first failing row carries the replacement text too, to
  // show that the code outweighs it.
  const struct {
    const char* name;
    Answer answer;
    bool replacedSent;
    std::u16string description;  // kept as error information
  } cases[] = {
      {"a text replaces the whole request", Answer::Text(S_OK, replaced), true, u"<none>"},
      {"an empty text keeps it", Answer::Text(S_OK, u""), false, u"<none>"},
      // (an error without description, the extension having set none)
      {"a failure keeps it", Answer::Text(static_cast<HRESULT>(0x80040889), replaced), false, u""},
      {"a raised error keeps it", Answer::Raise(static_cast<HRESULT>(0x80040888), u"Cannot rewrite."), false,
       u"Cannot rewrite."},
  };
  size_t fetches = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_script.prepare = c.answer;
    // Both records grow with each call; clearing them makes index 0 the request of this row.
    g_calls.prepareFilters.clear();
    g_calls.prepareRequests.clear();
    auto* made = Make<CTestNamedExtensibleFactory>(2, u"BUG");
    // A list kept from the former row has the same filter and could be returned without asking the
    // extension or the server.
    DropLists(u"BUG");
    CComPtr<IList> list;
    ASSERT_EQ(FactoryOf(made)->NewList(CComBSTR(u"[Filter]{x}"), &list), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
    LONG count = 0;
    ASSERT_EQ(list->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(Fetches(), ++fetches);
    // The extension gets the filter as the caller wrote it, in every row, whether or not its
    // answer is used.
    ASSERT_EQ(g_calls.prepareFilters, (std::vector<std::u16string>{u"[Filter]{x}"}));
    const kxtest::FieldItems sent = Request("GetSimpleKeyEntity", fetches - 1);
    if (c.replacedSent) {
      EXPECT_EQ(sent, kxtest::ReadFieldRecord(KxToUtf8(replaced)));
    } else {
      // Compares with the request the extension was shown, which proves that a refused answer
      // leaves it unchanged. Unlike the dependent key-field stub, this factory adds no owner after
      // the table, so TABLE_NAME is the last item.
      EXPECT_EQ(sent, kxtest::ReadFieldRecord(KxToUtf8(g_calls.prepareRequests[0])));
      EXPECT_EQ(sent.back(), (std::pair<std::string, std::string>{"TABLE_NAME", "BUG"}))
          << "no context after the table";
    }
  }
}

TEST_F(FactoryStubRequestTest, TheNamedKindsLimitIsTheDesignStepsRangeWhateverTheConfigurationSays) {
  for (bool served : {true, false}) {
    SCOPED_TRACE(served ? "with extension" : "without extension");
    stubext::Reset();
    ServeNone();
    if (served) Serve(2);
    // Any value other than 30 would do: with 100 configured, a LIMIT of 30 cannot have come from
    // the configuration. TearDown restores the range.
    Global::GetModuleValues().fetchRange = 100;
    auto* made = Make<CTestNamedExtensibleFactory>(2, u"BUG");
    // The fetches of the first pass remain counted, so the second pass measures from here.
    const size_t before = Fetches();
    EXPECT_EQ(Listed(FactoryOf(made), u""), 1);
    ASSERT_EQ(Fetches(), before + 1);
    const kxtest::FieldItems sent = Request("GetSimpleKeyEntity", before);
    // Looked up by name, since the place of the item in the request does not matter here. The
    // check for the end has to be fatal, as the iterator is read next.
    const auto limit = std::find_if(sent.begin(), sent.end(), [](const auto& item) { return item.first == "LIMIT"; });
    ASSERT_NE(limit, sent.end());
    EXPECT_EQ(limit->second, "30");
    // Without an extension the factory still fetches with its own limit; just the question to the
    // extension falls away.
    EXPECT_EQ(g_calls.Count("PrepareFetchRequest"), served ? 1 : 0);
  }
}

TEST_F(FactoryStubRequestTest, TheServicesApplicationImpactFactoryFetchesThroughItsExtension) {
  // The service makes this factory through a replaceable maker. The real one is installed so that
  // the test runs the whole way from the service to the request.
  seams_.Install(&Global::SetApplicationImpactFactoryMaker, &Global::MakeApplicationImpactFactory);
  Serve(47);
  // Names the factory's own table and adds an item of its own, so the request is recognizable as
  // the extension's.
  const std::u16string replaced = KxFromUtf8(kxtest::WriteFieldRecord({{"TABLE_NAME", "AP_IMPACT"}, {"SCOPE", "9"}}));
  g_script.prepare = Answer::Text(S_OK, replaced);
  CComPtr<IFactoryService> service;
  ASSERT_EQ(Global::CreateFactoryService(ServerLink(), &service), S_OK);
  CComPtr<ICITFactoryService> folders;
  ASSERT_EQ(service->QueryInterface(KxIidOf<ICITFactoryService>(), reinterpret_cast<void**>(&folders)), S_OK);
  CComPtr<IDispatch> made;
  ASSERT_EQ(folders->CreateApplicationImpactFactory(42, I4(9), 0, &made), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<_IBaseFactory> factory;
  ASSERT_EQ(made->QueryInterface(KxIidOf<_IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  _variant_t ids;
  // The result is set aside on purpose. The fixture's reply carries a BG_SUMMARY column meant for
  // the BUG lists, and the test is about the request that went out.
  static_cast<void>(factory->ListRefresh(CComBSTR(u""), &ids));
  EXPECT_EQ(g_calls.Count("PrepareFetchRequest"), 1);
  ASSERT_EQ(Fetches(), 1u);
  EXPECT_EQ(Request("GetSimpleKeyEntity"), kxtest::ReadFieldRecord(KxToUtf8(replaced)));
}

}  // namespace
}  // namespace stubtest

namespace stubtest {
namespace {

// The application impact factory stands for the six rows over the root level: what their
// extension declines they refuse, the deletion included.
TEST_F(FactoryStubRequestTest, ARowOfANamedKindRefusesTheDeletionItsExtensionDeclines) {
  // `deleted` is the text expected on success. A declining extension gives the same code and
  // message as none at all, and the text names the factory's own table.
  const struct {
    const char* name;
    bool served;
    Answer deletion;
    HRESULT expected;
    std::u16string deleted;
    std::u16string description;
  } cases[] = {
      {"no extension", false, Answer::Code(S_OK), E_NOTIMPL, u"",
       u"The deletion of items of the AP_IMPACT factory is not available."},
      {"declined", true, Answer::Code(E_NOTIMPL), E_NOTIMPL, u"",
       u"The deletion of items of the AP_IMPACT factory is not available."},
      {"deleted", true, Answer::Text(S_OK, KxFromUtf8(kxtest::WriteFieldRecord({{"IDS", "4"}}))), S_OK, u"4",
       u"<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stubext::Reset();
    ServeNone();
    if (c.served) Serve(47);
    g_script.deletion = c.deletion;
    CComPtr<IDispatch> made;
    ASSERT_EQ(Global::MakeApplicationImpactFactory(&made), S_OK);
    CComPtr<IKxFactoryLinkBinding> binding;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IKxFactoryLinkBinding>(), reinterpret_cast<void**>(&binding)), S_OK);
    // The maker returns a factory without a link. It has to be bound before the deletion and the
    // item data are asked for.
    ASSERT_EQ(binding->BindToLink(ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IKxBaseFactoryServices> services;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IKxBaseFactoryServices>(), reinterpret_cast<void**>(&services)), S_OK);
    // A marker that shows whether the out text is written: a failed deletion must leave it as it
    // was.
    CBstr deleted(u"untouched");
    CBstr record;
    // Two ids are asked for and the reply names one. The result is then "4" and not "4,5", as the
    // reply and not the request tells what was deleted.
    EXPECT_EQ(services->DeleteItems(CBstr(u"4,5"), deleted, record), c.expected);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
    EXPECT_EQ(kxtest::Text(deleted), FAILED(c.expected) ? std::u16string(u"untouched") : c.deleted);
    // The ids arrive as one joined text in a single call; the factory does not split them.
    EXPECT_EQ(g_calls.deletedIds, c.served ? std::vector<std::u16string>{u"4,5"} : std::vector<std::u16string>{});
    // A factory of this kind has no request of its own to fall back on, so nothing reaches the
    // server in any row.
    EXPECT_EQ(Server().CallCount("DeleteSimpleKeyEntity"), 0u);
    // Its item data: an application impact over its extensible data class.
    RefPtr<CKxBaseField> item;
    EXPECT_EQ(services->CreateItemData(item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_NE(dynamic_cast<ExtensibleApplicationImpactData*>(item.Get()), nullptr);
  }
}

}  // namespace
}  // namespace stubtest
