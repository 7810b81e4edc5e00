// Collects the object model's log records written while it lives: it stands in for the
// process-wide queue and puts the one before back when it goes. Captures nest: the newest one gets
// the records.
#pragma once

#include <string>
#include <vector>

#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/cbstr.h"
#include "support/string_text.h"

namespace kxtest {

class LogCapture {
 public:
  LogCapture() : queue_(CLogMQ::kEverything), previous_(g_pLogMQ) { g_pLogMQ = &queue_; }
  ~LogCapture() { g_pLogMQ = previous_; }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The records queued since the last take, as one text.
  std::u16string Text() {
    CBstr text;
    queue_.TakeBatch(queue_.Size(), text);
    return kxtest::Text(text);
  }
  // The METHOD of each record queued since the last take, in order.
  std::vector<std::u16string> Methods() {
    CBstr text;
    queue_.TakeBatch(queue_.Size(), text);
    CFRec reader(text);
    std::vector<std::u16string> methods;
    while (reader.ReadRecord() == 1) methods.push_back(kxtest::Text(CBstr(reader.GetValue(u"METHOD"))));
    return methods;
  }

 private:
  CLogMQ queue_;
  CLogMQ* previous_;
};

}  // namespace kxtest
