// The log redaction of the object model: secret record items masked in every record form and at
// any depth, other text untouched; and a log record that never queues a clipboard record's
// session key in clear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/format.h"
#include "kx/log_secret_names.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "runtime/log/log_redaction.h"
#include "runtime/records/cfrec.h"

namespace {

// Checks that the values of secret names do not survive in logged text, first by calling the
// masking function on its own, then by sending records through a queue. The table pairs each input
// with its exact expected text, because the text around a masked value has to stay readable as a
// record. The later tests close the log record's scope first, then search the whole queued text
// for the clear values.
TEST(LogRedactionTest, SecretItemsAreMaskedInEveryRecordForm) {
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string expected;
  };
  const Case cases[] = {
      {"bare value", u"{TYPE:BUG, SRC_LS_KEY:k-123, DB:demo}", u"{TYPE:BUG, SRC_LS_KEY:***, DB:demo}"},
      {"quoted value", u"{SRC_LS_KEY:\"k 1,2\", USER:alice}", u"{SRC_LS_KEY:\"***\", USER:alice}"},
      {"counted value", u"{SRC_LS_KEY:\\00000005\\k,1}2, IDS:5}", u"{SRC_LS_KEY:***, IDS:5}"},
      {"typed value keeps its type", u"{LOGIN_SESSION_KEY:\"3:conststr:abc\"}", u"{LOGIN_SESSION_KEY:\"3:conststr:***\"}"},
      {"name in any case, with =", u"src_ls_key=abcd&x=1", u"src_ls_key=***&x=1"},
      {"passwords and credentials", u"{US_PASSWORD:pw, US_DOM_AUTH:d, OLD_PASSWORD:o}",
       u"{US_PASSWORD:***, US_DOM_AUTH:***, OLD_PASSWORD:***}"},
      {"password-reset cipher", u"{USER_NAME:bob, sspr_cipher:c1}", u"{USER_NAME:bob, sspr_cipher:***}"},
      {"nested record", u"{DATA:\"{SRC_LS_KEY:\\\"k\\\", A:1}\"}", u"{DATA:\"{SRC_LS_KEY:***, A:1}\"}"},
      {"every name holding LS_KEY; ids stay", u"{SRC_LS_ID:7, SRC_PS_ID:8, LS_KEYWORD_COUNT:2}",
       u"{SRC_LS_ID:7, SRC_PS_ID:8, LS_KEYWORD_COUNT:***}"},
      {"plain text", u"CBaseFactory::CopyToClipBoard begin", u"CBaseFactory::CopyToClipBoard begin"},
      {"empty value", u"{SRC_LS_KEY:, A:1}", u"{SRC_LS_KEY:, A:1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Global::MaskLogSecrets(c.text), c.expected);
  }
}

TEST(LogRedactionTest, ALogRecordNeverQueuesTheClipboardRecordsKeyInClear) {
  // Letters, digits and hyphens need no escaping, so a plain search would find the key even inside
  // a nested record.
  const std::u16string key = u"LS-KEY-0123456789";
  CFRec clipboard;
  clipboard.AddItem(u"TYPE", u"BUG");
  clipboard.AddItem(u"IDS", u"5,7");
  clipboard.AddItem(u"SRC_LS_ID", u"41");
  clipboard.AddItem(u"SRC_LS_KEY", key.c_str());
  clipboard.AddItem(u"SERV", u"http://srv/znbin");
  const CBstr text = clipboard.GetRecordString();

  CLogMQ queue(CLogMQ::kEverything);
  {
    CLogRecord record("CBaseFactory::CopyToClipBoard", false, false, false, nullptr, &queue);
    record.AddMsg(text);
    // The same text goes in as a message and as an error, so both ways of adding text are covered.
    record.AddError(E_FAIL, text);
  }
  CBstr queued;
  queue.TakeBatch(queue.Capacity(), queued);
  const std::u16string all(queued.GetString(), static_cast<size_t>(queued.GetLength()));
  EXPECT_EQ(all.find(key), std::u16string::npos) << "the key reached the log";

  // The rest of the clipboard record is still there to read.
  CFRec outer(queued);
  ASSERT_EQ(outer.ReadRecord(), 1);
  // Text0 holds the whole clipboard record as its value, so a second reader has to parse it.
  CFRec inner(outer.GetValue(u"Text0"));
  ASSERT_EQ(inner.ReadRecord(), 1);
  EXPECT_EQ(std::u16string(inner.GetValue(u"IDS")), u"5,7");
  EXPECT_EQ(std::u16string(inner.GetValue(u"SRC_LS_ID")), u"41");
  EXPECT_EQ(std::u16string(inner.GetValue(u"SRC_LS_KEY")), u"***");
}

// Every name of the one list of secret names is masked in a log record: a name added to the
// list needs no change of the object model.
TEST(LogRedactionTest, EveryNameOfTheSharedListIsQueuedMasked) {
  CLogMQ queue(CLogMQ::kEverything);
  std::vector<std::u16string> values;
  {
    CLogRecord record("CKxConnection::Login", false, false, false, nullptr, &queue);
    for (const KxLogSecretName& entry : KxLogSecretNames()) {
      // An entry marked anywhere also matches inside a longer name, so it is tested with text on
      // both sides: ABC becomes OldABC_1. Other entries are used exactly as listed.
      const std::u16string name =
          entry.anywhere ? u"Old" + std::u16string(entry.text) + u"_1" : std::u16string(entry.text);
      // The running number makes each value unique, and the letters after it keep v1SecretValue
      // from being found inside v11SecretValue.
      values.push_back(KxFormat(u"v%dSecretValue", static_cast<int>(values.size())));
      record.AddMsg((u"{ID:7, " + name + u":" + values.back() + u"}").c_str());
    }
  }
  CBstr queued;
  queue.TakeBatch(queue.Capacity(), queued);
  const std::u16string all(queued.GetString(), static_cast<size_t>(queued.GetLength()));
  // Without this check an empty queue would pass the searches below.
  ASSERT_NE(all.find(u"Text0"), std::u16string::npos) << "nothing queued";
  for (const std::u16string& value : values) EXPECT_EQ(all.find(value), std::u16string::npos) << KxToUtf8(value);
}

}  // namespace
