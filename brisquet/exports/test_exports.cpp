// The tests of the connected project: creating, copying, deleting and finding them, their fields,
// their folders and the test ids of an SQL query.
#include "exports/test_exports.h"

#include <optional>
#include <string>
#include <string_view>

#include "exports/list_cursor.h"
#include "exports/path_modes.h"
#include "files/drive_methods.h"
#include "files/file_methods.h"
#include "frame/caller_buffer.h"
#include "frame/exception_message.h"
#include "frame/export_boundary.h"
#include "frame/gates.h"
#include "frame/late_bound.h"
#include "kx/comerror.h"
#include "kx/files.h"
#include "kxapi.h"
#include "log/api_call_log.h"
#include "lookups/entity_lookups.h"
#include "lookups/field_lookups.h"
#include "lookups/name_value_list.h"
#include "lookups/path_resolution.h"
#include "lookups/quoting.h"
#include "lookups/session_caches.h"
#include "text/string_list.h"
#include "text/string_methods.h"
#include "translate/translate.h"

namespace {

// The default course, for exports that leave the clearing of the last error and the connection
// check to the frame.
const ExportCourse kTestCourse{};
// The exports that decide before the frame whether it applies.
const ExportCourse kTestOwnCourse{.clearsLastError = false, .needsConnection = false};

// The code of the object model's duplicate test name.
constexpr HRESULT kTestExistsCode = 1055;

// Asked from the connection on each call and not kept, so no factory outlives the connection it
// came from.
CComPtr<IDispatch> TestFactoryOf(IDispatch* connection) { return LateObjectOf(LateGet(connection, u"TestFactory")); }
CComPtr<IDispatch> TreeManagerOf(IDispatch* connection) { return LateObjectOf(LateGet(connection, u"TreeManager")); }

// TestFactory.Item(key), or null when the answer is no object.
CComPtr<IDispatch> TestItem(IDispatch* connection, int32_t key) {
  const _variant_t item = LateMethod(TestFactoryOf(connection), u"Item", {LateArg(key)});
  if (item.vt != VT_DISPATCH || !item.pdispVal) return nullptr;
  // CComPtr takes its own reference, so the object stays alive after `item` releases its one on
  // return.
  return CComPtr<IDispatch>(item.pdispVal);
}

// Turns a folder's node id into its path text. KxAPI_TestExists puts that text into a filter, so
// it serves as a search key as well as an answer.
std::u16string NodePath(IDispatch* connection, int32_t nodeId) {
  return LateText(LateMethod(TreeManagerOf(connection), u"NodePath", {LateArg(nodeId)}));
}

// Changes the object only. Callers must follow up with Post, which lets them set several fields
// and save them together.
void SetField(IDispatch* entity, const char16_t* column, std::u16string_view value) {
  LatePut(entity, u"Field", LateArg(value), {LateArg(column)});
}

// The new test with its name and first fields, posted. A duplicate name raises DuplicateTestName.
struct DuplicateTestName {};

CComPtr<IDispatch> AddTest(IDispatch* connection, std::u16string_view name, std::u16string_view type,
                           std::u16string_view tester, int32_t nodeId, bool olderForm) {
  try {
    CComPtr<IDispatch> factory;
    // The factory decides where the test lands: a folder's own factory creates it in that folder,
    // the connection's factory creates it without naming one. A node id of 0 or less therefore
    // means no folder.
    if (olderForm || nodeId < 1) {
      factory = TestFactoryOf(connection);
    } else {
      CComPtr<IDispatch> node = LateObjectOf(LateMethod(TreeManagerOf(connection), u"NodeById", {LateArg(nodeId)}));
      factory = LateObjectOf(LateGet(node, u"TestFactory"));
    }
    // A fresh _variant_t is VT_EMPTY, not VT_NULL, so the type is set by hand. The newer form adds
    // an item without data and names it afterwards; the older form passes the name to AddItem
    // itself.
    _variant_t none;
    none.vt = VT_NULL;
    CComPtr<IDispatch> test = LateObjectOf(LateMethod(factory, u"AddItem", {olderForm ? LateArg(name) : none}));
    if (!olderForm) LatePut(test, u"Name", LateArg(name));
    SetField(test, u"TS_STATUS", ReplaceTitleAndNewLines(u"Design"));
    SetField(test, u"TS_TYPE", type);
    SetField(test, u"TS_RESPONSIBLE", tester);
    // The path contains the test's ID, so it can only be built once AddItem has returned the
    // object. For a test named "LoginCheck" the last folder is made from its first eight
    // characters, "LoginChe".
    if (olderForm) {
      const std::u16string id = NumberText(LateInt(LateGet(test, u"ID")));
      const std::u16string repository = AddBackslash(LateText(LateGet(connection, u"TestRepository")));
      SetField(test, u"TS_PATH",
               repository + ReplaceNonAlphaNumeric(u"kx_" + id) + u"\\" + ReplaceNonAlphaNumeric(LeftStrDBCS(name, 8)));
    }
    // Comes after all the fields, so they are saved together. It stays inside the try because a
    // duplicate name may be reported here as well as by AddItem.
    LateMethod(test, u"Post");
    return test;
  } catch (const _com_error& error) {
    // Only the low 16 bits are compared, whatever the severity and facility bits are: 0x8004041F
    // has 0x041F there, which is 1055. Other errors are thrown on unchanged.
    if ((error.Error() & 0xFFFF) == kTestExistsCode) throw DuplicateTestName{};
    throw;
  }
}

int32_t CreateTest(IDispatch* connection, int32_t pathMode, const char* testName, const char* testType,
                   const char* testerName, int32_t nodeId, char* testPath, int32_t* testKey) {
  const bool olderForm = FlatApi().version == 720;
  CComPtr<IDispatch> test;
  try {
    // Only the duplicate name is turned into a result here, 2 with its own error text. Other
    // failures pass through to the export frame.
    test = AddTest(connection, PCharToStr(testName), PCharToStr(testType), PCharToStr(testerName), nodeId, olderForm);
  } catch (const DuplicateTestName&) {
    FlatApi().lastError = TranslateStr(u"Duplicate test name");
    return 2;
  }
  std::u16string path = LateText(LateGet(test, u"FullPath"));
  const int32_t id = LateInt(LateGet(test, u"ID"));
  // In this mode the path comes from the storage of the test, fetched again by its id, and is
  // remembered under that id. KxAPI_GetTestFullPath asks for the remembered path before it turns
  // to the storage.
  if (ClientFolderMode(pathMode)) {
    CComPtr<IDispatch> again = TestItem(connection, id);
    CComPtr<IDispatch> storage = LateObjectOf(LateGet(again, u"ExtendedStorage"));
    path = LateText(LateGet(storage, u"ClientPath"));
    PutTestClientPath(id, path);
  } else if (!olderForm && MapsServerPaths()) {
    path = PathResolution()->ToClientPath(path);
  }
  // The folder is prepared as far as it can be (an empty one removed, its parents made); neither
  // step stops the creation.
  if (!olderForm) RemoveDirectoryW(RemoveBackslash(path).c_str());
  CreateContainingFolder(path);
  WriteBuffer1024(testPath, path);
  // The key is optional for callers; on a duplicate name the function has returned before this and
  // their variable keeps its value.
  if (testKey) *testKey = id;
  return 0;
}

// The name in the filter of KxAPI_TestExists: in single quotes when it holds a blank; a name that
// could end the condition (an apostrophe, a double quote or a backslash) in the escaped form.
std::u16string TestExistsName(std::u16string_view name) {
  if (name.find_first_of(u" '\"\\") == std::u16string_view::npos) return std::u16string(name);
  return FilterValueQuoted(name, u'\'');
}

// The tests cache's lock for a scope, with its entries.
class TestsCacheHold {
 public:
  // Takes the lock as part of initialising `entries_`, so the reference exists only while the list
  // is locked.
  explicit TestsCacheHold(TThreadStrList& cache) : cache_(cache), entries_(cache.LockList()) {}
  ~TestsCacheHold() { cache_.UnlockList(); }
  // A copy would unlock the same list a second time in its destructor.
  TestsCacheHold(const TestsCacheHold&) = delete;
  TestsCacheHold& operator=(const TestsCacheHold&) = delete;
  // The reference must not be used after the hold ends; callers copy out what they need inside the
  // scope.
  const StringList& Entries() const { return entries_; }

 private:
  TThreadStrList& cache_;
  StringList& entries_;
};

// The first item of a list when it has any, else null.
CComPtr<IDispatch> FirstOf(IDispatch* list) {
  // Accepts a null list, so callers can pass a search result straight in. Items are numbered from
  // 1, hence Item(1) below.
  if (!list || LateInt(LateGet(list, u"Count")) <= 0) return nullptr;
  return LateObjectOf(LateMethod(list, u"Item", {LateArg(1)}));
}

int32_t FindTestByPath(IDispatch* connection, int32_t pathMode, std::u16string path, int32_t* testKey) {
  if (!ClientFolderMode(pathMode)) {
    // Order matters: a mapped drive letter is first turned into its network path, and that form is
    // then translated from client to server. The server search below needs the final form.
    path = MappedPathToUNC(path);
    if (MapsServerPaths()) path = PathResolution()->ToServerPath(path);
    CComPtr<IDispatch> list =
        LateObjectOf(LateMethod(TestFactoryOf(connection), u"NewList", {LateArg(u"[path]" + path)}));
    CComPtr<IDispatch> test = FirstOf(list);
    if (!test) return 2;
    if (testKey) *testKey = LateInt(LateGet(test, u"ID"));
    return 0;
  }
  // A negative answer means the path is not known yet; only then is the key read out of the folder
  // names below.
  const int32_t cached = FindTestByClientPath(path);
  if (cached >= 0) {
    if (testKey) *testKey = cached;
    return 0;
  }
  // A client folder "...\<domain>@<project>\test\<prefix><key>\<key>\...".
  StringList parts;
  // Splits at each backslash and keeps empty parts: "C:\a\" becomes "C:", "a" and "". A path
  // without a backslash becomes a single part.
  for (size_t start = 0;;) {
    const size_t end = path.find(u'\\', start);
    parts.push_back(path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  const std::u16string project = LowerCaseFileName(LateText(LateGet(connection, u"ProjectName")));
  // An empty name would be found at the end of any text, so every folder ending in "@" would pass
  // the test below.
  if (project.empty()) return 2;
  // Four parts in a row are needed. Written as a sum because `parts.size() - 3` would wrap around
  // for shorter paths.
  for (size_t i = 0; i + 3 < parts.size(); ++i) {
    const std::u16string part = LowerCaseFileName(parts[i]);
    const size_t at = part.rfind(project);
    // The project must be the whole text after the "@". For project "demo" and folder
    // "default@demo" `at` is 8, 8 + 4 equals the length 12 and the character at 7 is "@". The `at
    // == 0` test also keeps `part[at - 1]` in range.
    if (at == std::u16string::npos || at == 0 || at + project.size() != part.size() || part[at - 1] != u'@') continue;
    if (!SameText(parts[i + 1], u"test")) continue;
    int32_t key = -1;
    // A part that is no number leaves -1, which the `key > 0` test below refuses.
    if (!TryStrToInt(parts[i + 3], key)) key = -1;
    const std::u16string folder = LowerCaseFileName(parts[i + 2]);
    const std::u16string keyText = NumberText(key);
    // The key has to appear twice: "t57" followed by "57" gives key 57, while "t58" followed by
    // "57" does not count and the search moves on to the next part.
    const bool endsWithKey = folder.size() >= keyText.size() &&
                             folder.compare(folder.size() - keyText.size(), keyText.size(), keyText) == 0;
    if (key > 0 && endsWithKey) {
      // The key is taken from the path text alone, without asking the server for the test.
      if (testKey) *testKey = key;
      return 0;
    }
  }
  return 2;
}

// The test named `name` in the subject folders `folders` ("" or "[unattached]": the unattached
// tests), or null.
CComPtr<IDispatch> FindBySubjectPath(IDispatch* connection, const std::u16string& name, const std::u16string& folders) {
  ApiCall::TKxLoger& log = ApiCallLog();
  log.LogMessage(u"tname = " + name + u" spath = " + folders);
  if (folders.empty() || folders == u"[unattached]") {
    // Versions before 800 list the unattached tests and compare names one by one, exactly and with
    // case. Later versions let the tree root search for the name and take the first hit.
    if (!From800(FlatApi().version)) {
      CComPtr<IDispatch> list =
          LateObjectOf(LateMethod(TestFactoryOf(connection), u"NewList", {LateArg(u"[unattached]")}));
      const int32_t count = LateInt(LateGet(list, u"Count"));
      for (int32_t i = 1; i <= count; ++i) {
        CComPtr<IDispatch> test = LateObjectOf(LateMethod(list, u"Item", {LateArg(i)}));
        if (LateText(LateGet(test, u"Name")) == name) return test;
      }
      return nullptr;
    }
    CComPtr<IDispatch> root = LateObjectOf(LateMethod(TreeManagerOf(connection), u"TreeRoot", {LateArg(u"Subject")}));
    CComPtr<IDispatch> found = LateObjectOf(
        LateMethod(root, u"FindTests", {LateArg(name), LateTruthArg(false), LateArg(u"[unattached]")}));
    return FirstOf(found);
  }
  // The name is quoted and the folder set between carets, so for "Subject\Web" the TS_SUBJECT
  // condition is "^Subject\Web^". Both conditions must be in place before NewList runs the filter.
  CComPtr<IDispatch> filter = LateObjectOf(LateGet(TestFactoryOf(connection), u"Filter"));
  LatePut(filter, u"Filter", LateArg(FilterValueQuoted(name, u'\'')), {LateArg(u"TS_NAME")});
  LatePut(filter, u"Filter", LateArg(u"^" + folders + u"^"), {LateArg(u"TS_SUBJECT")});
  return FirstOf(LateObjectOf(LateMethod(filter, u"NewList")));
}

int32_t SubjectPathOf(IDispatch* connection, int32_t testKey, std::u16string& path) {
  CComPtr<IDispatch> test = TestItem(connection, testKey);
  if (!test) return 2;
  // TS_SUBJECT yields a folder object, not a text, so its path takes a second lookup by NodeID.
  // Failures are not caught here; KxAPI_GetTestSubjectPath turns them into its message.
  CComPtr<IDispatch> subject = LateObjectOf(LateGet(test, u"Field", {LateArg(u"TS_SUBJECT")}));
  path = NodePath(connection, LateInt(LateGet(subject, u"NodeID")));
  return 0;
}

}  // namespace

KXAPI int32_t KxAPI_CreateTest(int32_t pathMode, const char* testName, const char* testType, const char* testerName,
                               int32_t nodeId, char* testPath, int32_t* testKey) {
  return RunExportOr(
      kTestCourse,
      [&](OldServerBackEnd& old) {
        return old.KxAPI_CreateTest(pathMode, testName, testType, testerName, nodeId, testPath, testKey);
      },
      [&](IDispatch* connection) {
        return CreateTest(connection, pathMode, testName, testType, testerName, nodeId, testPath, testKey);
      });
}

KXAPI int32_t KxAPI_CreateUniqueTest(int32_t pathMode, const char* testName, const char* testType,
                                     const char* testerName, int32_t nodeId, char* testPath, int32_t* testKey,
                                     char* newTestName) {
  return RunExportOr(
      kTestOwnCourse,
      [&](OldServerBackEnd& old) {
        return old.KxAPI_CreateUniqueTest(pathMode, testName, testType, testerName, nodeId, testPath, testKey,
                                          newTestName);
      },
      [&](IDispatch*) {
        // Goes through the export, which brings its own frame with the clearing and the connection
        // check; that is why this one uses the course without them.
        const int32_t result = KxAPI_CreateTest(pathMode, testName, testType, testerName, nodeId, testPath, testKey);
        // Hands back the name that came in, limited to 20, whatever the result was. A duplicate
        // name is still reported by the 2 of KxAPI_CreateTest.
        WriteBufferLimited(newTestName, 20, PCharToStr(testName));
        return result;
      });
}

KXAPI int32_t KxAPI_CopyTest(int32_t pathMode, int32_t fromTestKey, const char* testName, const char* testType,
                             const char* testerName, int32_t nodeId, char* testPath, int32_t* testKey) {
  return RunExportOr(
      kTestCourse,
      [&](OldServerBackEnd& old) {
        return old.KxAPI_CopyTest(pathMode, fromTestKey, testName, testType, testerName, nodeId, testPath, testKey);
      },
      [&](IDispatch* connection) {
        int32_t newKey = 0;
        // Uses a local key, since the copying below needs it even when the caller passes no
        // `testKey`.
        const int32_t created = KxAPI_CreateTest(pathMode, testName, testType, testerName, nodeId, testPath, &newKey);
        // Written before the result is checked, so a duplicate name leaves 0 in the caller's
        // variable.
        if (testKey) *testKey = newKey;
        if (created != 0) return created;
        // Columns that belong to the new test itself. Name, type and tester were just set from the
        // arguments and the folder follows from `nodeId`; copying them would put the source's
        // values back.
        static const char16_t* const kNotCopied[] = {u"TS_TEST_ID", u"TS_NAME",    u"TS_CREATION_DATE",
                                                     u"TS_PATH",    u"TS_RESPONSIBLE", u"TS_STEPS",
                                                     u"TS_SUBJECT", u"TS_TYPE",    u"TS_ATTACHMENT"};
        CComPtr<IDispatch> factory = TestFactoryOf(connection);
        CComPtr<IDispatch> source = LateObjectOf(LateMethod(factory, u"Item", {LateArg(fromTestKey)}));
        CComPtr<IDispatch> copy = LateObjectOf(LateMethod(factory, u"Item", {LateArg(newKey)}));
        CComPtr<IDispatch> fields = LateObjectOf(LateGet(factory, u"Fields"));
        const int32_t count = LateInt(LateGet(fields, u"Count"));
        for (int32_t i = 1; i <= count; ++i) {
          CComPtr<IDispatch> field = LateObjectOf(LateMethod(fields, u"Item", {LateArg(i)}));
          CComPtr<IDispatch> property = LateObjectOf(LateGet(field, u"Property"));
          // The column name is read from the field's property object, and the same name then
          // addresses the value in both the source and the copy.
          const std::u16string column = LateText(LateGet(property, u"DBColumnName"));
          bool skipped = false;
          for (const char16_t* excluded : kNotCopied) skipped = skipped || SameText(column, excluded);
          if (skipped) continue;
          // The value goes over as the variant it was read as, without a detour through text, so
          // numbers and dates keep their type.
          LatePut(copy, u"Field", LateGet(source, u"Field", {LateArg(column)}), {LateArg(column)});
        }
        // Saves the copied fields together; until here the stored test has only what the creation
        // gave it.
        LateMethod(copy, u"Post");
        return 0;
      });
}

KXAPI int32_t KxAPI_DeleteTest(int32_t testKey) {
  return RunExportOr(
      kTestCourse, [&](OldServerBackEnd& old) { return old.KxAPI_DeleteTest(testKey); },
      [&](IDispatch* connection) {
        // No lookup comes first: a refused removal arrives as an exception and leaves the handling
        // to the export frame.
        LateMethod(TestFactoryOf(connection), u"RemoveItem", {LateArg(testKey)});
        return 0;
      });
}

KXAPI int32_t KxAPI_TestExists(const char* testName, int32_t subjectId, int32_t* testNumber) {
  return RunExportOr(
      kTestCourse, [&](OldServerBackEnd& old) { return old.KxAPI_TestExists(testName, subjectId, testNumber); },
      [&](IDispatch* connection) {
        // Zeroed before the search, so the answer 11 comes with a test number of 0.
        if (testNumber) *testNumber = 0;
        CComPtr<IDispatch> filter = LateObjectOf(LateGet(TestFactoryOf(connection), u"Filter"));
        const std::u16string folder = NodePath(connection, subjectId);
        LatePut(filter, u"Filter", LateArg(TestExistsName(PCharToStr(testName))), {LateArg(u"TS_NAME")});
        LatePut(filter, u"Filter", LateArg(u"^" + folder + u"^"), {LateArg(u"TS_SUBJECT")});
        CComPtr<IDispatch> test = FirstOf(LateObjectOf(LateMethod(filter, u"NewList")));
        // A missing test has its own code here, 11, where the other lookups in these exports
        // answer 2.
        if (!test) return 11;
        if (testNumber) *testNumber = LateInt(LateGet(test, u"ID"));
        return 0;
      });
}

KXAPI int32_t KxAPI_TestIsLegal(int32_t pathMode, int32_t testNumber, const char* path) {
  return RunExportOr(
      kTestCourse, [&](OldServerBackEnd& old) { return old.KxAPI_TestIsLegal(pathMode, testNumber, path); },
      [&](IDispatch*) {
        int32_t found = -1;
        // Calls the export, so the path is resolved by the same rules as for any caller. When the
        // search fails, its last error text is kept.
        if (KxAPI_FindTestByPath(pathMode, path, &found) != 0) return 2;
        if (found == testNumber) return 0;
        // The path led to a test, only a different one. That is a plain no and not an error, so it
        // leaves no error text behind.
        FlatApi().lastError.clear();
        return 2;
      });
}

KXAPI int32_t KxAPI_SetTestValue(int32_t testKey, const char* fieldName, const char* value) {
  return RunExportOr(
      kTestCourse, [&](OldServerBackEnd& old) { return old.KxAPI_SetTestValue(testKey, fieldName, value); },
      [&](IDispatch* connection) {
        CComPtr<IDispatch> test = TestItem(connection, testKey);
        bool locked = false;
        if (test) {
          // Stays true when the property can't be read: the failure is logged and the lock is
          // looked at anyway.
          bool autoUnlock = true;
          try {
            autoUnlock = LateTruth(LateGet(test, u"AutoUnlock"));
          } catch (...) {
            ApiCallLog().LogMessage(u"Exception in AutoUnlock: " + GetExceptionMessage());
          }
          if (autoUnlock) {
            try {
              // Read before the change is posted, because with AutoUnlock on the Post may release
              // the lock. An unreadable state counts as not locked.
              locked = LateTruth(LateGet(test, u"IsLocked"));
            } catch (...) {
              locked = false;
            }
          }
        }
        if (!test) return 2;
        std::u16string name = PCharToStr(fieldName);
        std::u16string text = PCharToStr(value);
        // A folder may be given by number: the text "57" is replaced by the path of node 57, and
        // the name becomes the column name even if the caller wrote "Subject". A text that is no
        // number is passed on as it is.
        if (SameText(name, u"TS_SUBJECT") || SameText(name, u"Subject")) {
          int32_t node = 0;
          try {
            if (TryStrToInt(text, node)) {
              // Assigned before `name`, so if the path lookup throws, both keep the caller's
              // values and the field is set with those.
              text = NodePath(connection, node);
              name = u"TS_SUBJECT";
            }
          } catch (...) {
          }
        }
        SetField(test, name.c_str(), text);
        LateMethod(test, u"Post");
        // Puts back a lock the test had before; it has to follow the Post, which could release it
        // again.
        if (locked) LateMethod(test, u"LockObject");
        return 0;
      });
}

KXAPI int32_t KxAPI_GetTestValue(int32_t testKey, const char* fieldName, char* value) {
  return RunExport(kTestOwnCourse, [&](IDispatch* connection) {
    ApiCall::TKxLoger& log = ApiCallLog();
    log.LogStart(u"GetTestValue");
    // Returns before the closing object exists, so calls sent to the old server get the start line
    // only.
    if (FlatApi().oldServer) {
      OldServerBackEnd* backEnd = OldServer();
      return backEnd ? backEnd->KxAPI_GetTestValue(testKey, fieldName, value) : export_boundary::NoBackEnd();
    }
    // Must be declared before `closing`, which keeps a reference to it and reads it in its
    // destructor; the log then shows the value as it stands at the end.
    std::u16string text;
    int32_t result = 2;
    // The closing lines are written on every path, the failing ones too.
    struct ClosingLines {
      ApiCall::TKxLoger& log;
      const char* fieldName;
      const std::u16string& text;
      // Destructors are noexcept by default, so an exception leaving this one would end the
      // program; it is swallowed, at worst losing the log lines.
      ~ClosingLines() {
        try {
          log.LogMessage(u"FieldName = " + PCharToStr(fieldName) + u" Value = " + text);
          log.LogEnd(u"GetTestValue");
        } catch (...) {
        }
      }
    } closing{log, fieldName, text};
    // This course leaves both steps to the body: clearing the last error and answering 1 when
    // there is no connection.
    FlatApi().lastError.clear();
    if (!connection) return 1;
    try {
      std::u16string column;
      // Callers may pass a label or a column name; the test factory is used to resolve it, and
      // `column` is what the field is read by.
      ResolveFieldLabel(_variant_t(static_cast<IDispatch*>(TestFactoryOf(connection))), PCharToStr(fieldName), u"TS_",
                        column);
      CComPtr<IDispatch> test = TestItem(connection, testKey);
      if (!test) return 2;
      const std::u16string whole = LateText(LateGet(test, u"Field", {LateArg(column)}));
      // Up to 1022 characters are returned whole. With 1023 or more, the first 1022 are still
      // written to the caller's buffer, but the result is 2, so a cut value can be told from a
      // complete one.
      text = whole.size() >= 1023 ? whole.substr(0, 1022) : whole;
      WriteBuffer1024(value, text);
      result = whole.size() >= 1023 ? 2 : 0;
    } catch (...) {
      // Caught here and not left to the frame, so the failure is recorded and the function still
      // ends with its own result 2.
      export_boundary::RecordFailure();
      result = 2;
    }
    return result;
  });
}

KXAPI int32_t KxAPI_GetTestFieldSize(const char* fieldName, int32_t* fieldSize) {
  return RunExportOr(
      kTestCourse, [&](OldServerBackEnd& old) { return old.KxAPI_GetTestFieldSize(fieldName, fieldSize); },
      [&](IDispatch*) {
        const int32_t size = GetFieldSize(u"TEST", PCharToStr(fieldName));
        // GetFieldSize reports an unknown field as -100. The caller's variable is left untouched
        // then.
        if (size == -100) {
          FlatApi().lastError = TranslateStr(u"Field not found");
          return 2;
        }
        if (fieldSize) *fieldSize = size;
        return 0;
      });
}

KXAPI int32_t KxAPI_GetTestFullPath(int32_t pathMode, int32_t testKey, char* path) {
  return RunExportOr(
      kTestCourse, [&](OldServerBackEnd& old) { return old.KxAPI_GetTestFullPath(pathMode, testKey, path); },
      [&](IDispatch* connection) {
        CComPtr<IDispatch> test = TestItem(connection, testKey);
        if (!test) return 2;
        std::u16string folder;
        if (!ClientFolderMode(pathMode)) {
          // The version control object is refreshed first, so FullPath is read after the update. A
          // test without such an object skips this step.
          const _variant_t vcs = LateGet(test, u"VCS");
          if (vcs.vt == VT_DISPATCH && vcs.pdispVal) LateMethod(vcs.pdispVal, u"Refresh");
          folder = LateText(LateGet(test, u"FullPath"));
          if (MapsServerPaths()) folder = PathResolution()->ToClientPath(folder);
        } else {
          // The path remembered for this key wins. Only when there is none is the storage asked,
          // and only then is the containing folder made.
          folder = GetTestClientPath(testKey);
          if (folder.empty()) {
            CComPtr<IDispatch> storage = LateObjectOf(LateGet(test, u"ExtendedStorage"));
            folder = LateText(LateGet(storage, u"ClientPath"));
            CreateContainingFolder(folder);
          }
        }
        // Applied in both modes and before the trailing backslash is removed.
        VirtualUserFolder(_variant_t(static_cast<IDispatch*>(test)), folder);
        WriteBuffer1024(path, RemoveBackslash(folder));
        return 0;
      });
}

KXAPI int32_t KxAPI_GetTestSubjectPath(int32_t testKey, char* path) {
  return RunExportOr(
      kTestCourse, [&](OldServerBackEnd& old) { return old.KxAPI_GetTestSubjectPath(testKey, path); },
      [&](IDispatch* connection) {
        try {
          // Cache entries have the form "path=key", so looking for a key means going through the
          // values one by one. Without a cache, or without a match, the server is asked.
          if (TThreadStrList* cache = FlatApi().testsCache.get()) {
            std::u16string name;
            bool found = false;
            {
              // The block ends the lock as soon as the name is copied; the text work and the write
              // to the caller's buffer happen outside it.
              const TestsCacheHold hold(*cache);
              for (const std::u16string& entry : hold.Entries()) {
                if (ValueOfEntry(entry) == NumberText(testKey)) {
                  name = NameOfEntry(entry);
                  found = true;
                  break;
                }
              }
            }
            if (found) {
              name = RemoveBackslash(name);
              // The entry holds the test's whole path, and the folder is what precedes the last
              // backslash: "Subject\Web\Login" gives "Subject\Web". An entry without a backslash
              // gives an empty path.
              const size_t last = name.rfind(u'\\');
              WriteBuffer1024(path, last == std::u16string::npos ? std::u16string() : name.substr(0, last));
              return 0;
            }
          }
          std::u16string subjectPath;
          if (SubjectPathOf(connection, testKey, subjectPath) != 0) return 2;
          WriteBuffer1024(path, subjectPath);
          return 0;
        } catch (...) {
          // A test without a folder makes the reading of its subject fail, so the message names
          // that cause next to the original error text.
          const std::u16string message = LowerCaseFileName(GetExceptionMessage());
          FlatApi().lastError = TranslateFmt(
              u"Error getting subject path: %s<\\n>Make sure the test is not under Unattached folder.", message);
          return 2;
        }
      });
}

// Hands the path over as a string, free of the 1024 buffer of KxAPI_GetTestSubjectPath, and reads
// it from the server without looking into the tests cache.
int32_t GetTestSubjectPathText(int32_t testKey, std::u16string& text) {
  return RunExportOr(
      kTestCourse, [&](OldServerBackEnd& old) { return old.GetTestSubjectPathText(testKey, text); },
      [&](IDispatch* connection) {
        CComPtr<IDispatch> test = TestItem(connection, testKey);
        if (!test) return 2;
        try {
          CComPtr<IDispatch> subject = LateObjectOf(LateGet(test, u"Field", {LateArg(u"TS_SUBJECT")}));
          text = NodePath(connection, LateInt(LateGet(subject, u"NodeID")));
        } catch (...) {
          // A folder that can't be read is no failure here: the caller gets 0 and an empty text.
          // The result 2 is kept for a missing test.
          text.clear();
        }
        return 0;
      });
}

KXAPI int32_t KxAPI_FindTestByPath(int32_t pathMode, const char* path, int32_t* testKey) {
  return RunExportOr(
      kTestCourse, [&](OldServerBackEnd& old) { return old.KxAPI_FindTestByPath(pathMode, path, testKey); },
      [&](IDispatch* connection) { return FindTestByPath(connection, pathMode, PCharToStr(path), testKey); });
}

KXAPI int32_t KxAPI_FindTestBySubjectPath(const char* subjectPath, int32_t* testKey) {
  return RunExport(kTestOwnCourse, [&](IDispatch* connection) {
    ApiCall::TKxLoger& log = ApiCallLog();
    log.LogStart(u"KxAPI_FindTestBySubjectPath");
    log.LogMessage(u"SubjectPath = " + PCharToStr(subjectPath));
    if (FlatApi().oldServer) {
      OldServerBackEnd* backEnd = OldServer();
      return backEnd ? backEnd->KxAPI_FindTestBySubjectPath(subjectPath, testKey) : export_boundary::NoBackEnd();
    }
    FlatApi().lastError.clear();
    if (!connection) return 1;
    // Brings the path into one form before it is used as a cache name, so that the same path with
    // and without a trailing backslash shares one entry.
    const std::u16string path = RemoveBackslash(StripRepositoryPrefix(PCharToStr(subjectPath)));
    if (path.empty()) return 2;
    TThreadStrList* cache = FlatApi().testsCache.get();
    if (cache) {
      std::optional<std::u16string> key;
      {
        // Held for the lookup only; the value is copied out, so the server search below does not
        // run under the lock.
        const TestsCacheHold hold(*cache);
        key = ValueOfName(hold.Entries(), path);
      }
      int32_t number = 0;
      // An entry whose value is no number is treated like a missing one, and the search goes on to
      // the server.
      if (key && TryStrToInt(*key, number)) {
        if (testKey) *testKey = number;
        log.LogMessage(u"Found in cache. TestKey = " + *key);
        log.LogEnd(u"KxAPI_FindTestBySubjectPath");
        return 0;
      }
    }
    int32_t result = 2;
    try {
      // "Subject\Web\Login" is split into the folders "Subject\Web" and the name "Login". A path
      // without a backslash is all name, and its empty folder text makes FindBySubjectPath look
      // among the unattached tests.
      const size_t last = path.rfind(u'\\');
      const std::u16string name = last == std::u16string::npos ? path : path.substr(last + 1);
      const std::u16string folders = last == std::u16string::npos ? std::u16string() : path.substr(0, last);
      CComPtr<IDispatch> test = FindBySubjectPath(connection, name, folders);
      if (test) {
        const int32_t key = LateInt(LateGet(test, u"ID"));
        if (testKey) *testKey = key;
        // Stored as "path=key", the form KxAPI_GetTestSubjectPath reads backwards. Only found
        // tests are added, so a test created later is not hidden by an old miss.
        if (cache) cache->Add(path + u"=" + NumberText(key));
        result = 0;
      }
    } catch (...) {
      // Recorded here so that the closing log lines below are still written after a failure.
      export_boundary::RecordFailure();
      result = 2;
    }
    log.LogMessage(u"TestKey = " + (testKey ? NumberText(*testKey) : std::u16string()));
    log.LogEnd(u"KxAPI_FindTestBySubjectPath");
    return result;
  });
}

KXAPI int32_t KxAPI_CreateTestList(const char* sql, int32_t* listSize) {
  return RunExport(kTestOwnCourse, [&](IDispatch*) {
    // Checked in an outer frame that asks for no connection, so above 920 the caller gets the
    // deprecation text whether or not a project is connected. Only then does the inner frame apply
    // the usual course.
    if (Above920(FlatApi().version)) {
      FlatApi().lastError = DeprecationMessage(u"KxAPI_CreateTestList");
      return 2;
    }
    return RunExportOr(
        kTestCourse, [&](OldServerBackEnd& old) { return old.KxAPI_CreateTestList(sql, listSize); },
        [&](IDispatch* connection) {
          // Opens the cursor that KxAPI_TestListMove walks, so this call has to come first.
          OpenCursorList(connection, PCharToStr(sql), listSize);
          return 0;
        });
  });
}

KXAPI int32_t KxAPI_TestListMove(int32_t direction, int32_t* testKey) {
  return RunExportOr(
      kTestCourse, [&](OldServerBackEnd& old) { return old.KxAPI_TestListMove(direction, testKey); },
      [&](IDispatch*) {
        IDispatch* records = MoveListCursor(direction);
        // Reads the key at the position the move has just reached, so the query given to
        // KxAPI_CreateTestList has to select TS_TEST_ID.
        const int32_t key = CursorFieldInt(records, u"TS_TEST_ID");
        if (testKey) *testKey = key;
        return 0;
      });
}
