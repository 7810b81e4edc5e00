// Field objects and the extension service provider used from several threads at once: first
// reads race the building of the project's system fields and the provider's cached pointers, and
// one thread stores required-by-type answers while others read them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "connection/server_link.h"
#include "metadata/field_object.h"
#include "metadata_extension_services.h"
#include "support/com_text.h"
#include "support/marvalis/field_objects_fixture.h"

namespace fieldtest {
namespace {

// Runs field objects and one extension service provider on several threads at once. The main
// thread makes the shared objects, the workers repeat their calls for a fixed number of rounds,
// and every mismatch is added to an atomic counter that is checked after the joins. In the first
// test the workers also build field objects of their own, while one of them changes the shared
// property that the others read.
constexpr int kThreads = 4;
constexpr int kRounds = 40;

class FieldObjectsThreadsTest : public FieldObjectsTest {
 protected:
  // TS_NAME is defined as required and active, but the tests read it as a related field, which
  // adds the label prefix and drops the required answer.
  Definitions Fields() const override {
    return {
        {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_NAME"}, {u"SF_USER_LABEL", u"Test Name"},
         {u"SF_IS_REQUIRED", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_GRANT_MODIFY", u"1"}},
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_SUMMARY"}, {u"SF_USER_LABEL", u"Summary"}},
    };
  }
};

TEST_F(FieldObjectsThreadsTest, PropertiesAnswerAlikeOnEveryThread) {
  CComPtr<IKxField> shared = Field(u"TS_NAME", true);
  ASSERT_NE(shared, nullptr);
  CComPtr<IDispatch> object;
  ASSERT_EQ(shared->get_Property(&object), S_OK);
  CComPtr<IFieldProperty7> sharedProperty;
  ASSERT_EQ(object->QueryInterface(KxIidOf<IFieldProperty7>(), reinterpret_cast<void**>(&sharedProperty)), S_OK);
  CComPtr<_IFieldPropertyInt_> internal;
  ASSERT_EQ(object->QueryInterface(KxIidOf<_IFieldPropertyInt_>(), reinterpret_cast<void**>(&internal)), S_OK);

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The copy is captured by value because this variable ends with the loop pass, before the
    // thread may have run. The same holds for t.
    CRemApiLinkXPtr link(ServerLink());  // one copy per thread, sharing the context
    threads.emplace_back([&, link, t]() {
      for (int round = 0; round < kRounds; ++round) {
        CComPtr<IKxField> field;
        // A new field object is made in each round, so the first rounds of the threads meet while
        // the project's system fields may still be unread.
        if (Global::CreateFieldObject(nullptr, link, u"TS_NAME", 3, true, &field) != S_OK) {
          ++failures;
          continue;
        }
        CComPtr<IDispatch> made;
        CComPtr<IFieldProperty7> property;
        if (field->get_Property(&made) != S_OK ||
            made->QueryInterface(KxIidOf<IFieldProperty7>(), reinterpret_cast<void**>(&property)) != S_OK) {
          ++failures;
          continue;
        }
        BSTR label = nullptr;
        // The flags start at the opposite of the expected answers, so a getter that writes nothing
        // is counted as a failure.
        VARIANT_BOOL active = VARIANT_FALSE;
        VARIANT_BOOL required = VARIANT_TRUE;
        if (property->get_UserLabel(&label) != S_OK || kxtest::TakeText(label) != u"Test: Test Name") ++failures;
        if (property->get_IsActive(&active) != S_OK || active != VARIANT_TRUE) ++failures;
        if (property->get_IsRequired(&required) != S_OK || required != VARIANT_FALSE) ++failures;
        // The shared property: one thread stores answers, the others read one of the two.
        if (t == 0) {
          // Even rounds store false and odd rounds true, so the stored answer keeps changing under
          // the readers.
          internal->SetRequiredByType(round % 2 ? VARIANT_TRUE : VARIANT_FALSE);
        } else {
          VARIANT_BOOL byType = 7;
          // Either answer is right, because the threads are not ordered. Before the first store
          // the property falls back to its required answer, which is false for this related field;
          // the start value 7 would show an unwritten result.
          if (sharedProperty->GetRequiredByType(&byType) != S_OK || (byType != VARIANT_TRUE && byType != VARIANT_FALSE)) {
            ++failures;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(FieldObjectsThreadsTest, TheProvidersFirstReadsRaceSafely) {
  // The provider is made before the threads start, so what races is the first reading of its
  // services and not its own creation.
  CComPtr<IUnknown> made;
  ASSERT_EQ(ServerLink().GetExtensionServiceProvider(&made), S_OK);
  CComPtr<IExtensionServiceProvider> provider;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IExtensionServiceProvider>(), reinterpret_cast<void**>(&provider)), S_OK);
  // Queried as IUnknown so that plain pointer comparison in the threads is a valid test for the
  // same object.
  CComPtr<IUnknown> expected;
  ASSERT_EQ(Api()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&expected)), S_OK);

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&]() {
      for (int round = 0; round < kRounds; ++round) {
        CComPtr<IUnknown> transport;
        if (provider->get_WebConnection(&transport) != S_OK || transport.get() != expected.get()) ++failures;
        CComPtr<ISystemFieldService> service;
        BSTR label = nullptr;
        if (provider->get_SystemFieldService(&service) != S_OK ||
            service->FieldProperty(kxtest::Bstr(u"BG_SUMMARY"), kxtest::Bstr(u"SF_USER_LABEL"), &label) != S_OK ||
            kxtest::TakeText(label) != u"Summary") {
          ++failures;
        }
      }
    });
  }
  // The workers use locals of this test by reference, so they have to be joined before it ends and
  // before the counter is judged.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace fieldtest
