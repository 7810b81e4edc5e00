// A lists section loaded with the list "Priority" (PriorityNodes), with the framework's plain
// lists installed for the test's length.
#pragma once

#include <gtest/gtest.h>

#include "customization/lists_section.h"
#include "framework/list.h"
#include "kx/com/comptr.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/marvalis/lists_text.h"
#include "support/seam_guard.h"

class LoadedListsTest : public testing::Test {
 protected:
  void SetUp() override {
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    CComObject<CCustomizationLists>* made = nullptr;
    ASSERT_EQ(CComObject<CCustomizationLists>::CreateInstance(&made), S_OK);
    lists_ = made;
    ASSERT_EQ(lists_->ParseSectionText(
                  kxtest::ListsText({kxtest::ListRecord(u"Priority", kxtest::PriorityNodes())}).c_str()),
              S_OK);
  }
  void TearDown() override {
    lists_.Release();
  }

  kxtest::SeamGuards seams_;
  CComPtr<CCustomizationLists> lists_;
};
