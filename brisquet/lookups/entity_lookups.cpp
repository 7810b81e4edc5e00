/*
 * Answers questions about entities by late-bound calls on the current connection or on a test
 * object the caller passes in. Keys are turned into objects through the connection's factories,
 * and paths and names are then read from those objects. The two virtual-user functions are
 * counterparts: one appends the folder of a load test to a path, the other takes it out, and both
 * leave the path of another type of test alone. Failures of the late-bound calls are not caught
 * here.
 */
#include "lookups/entity_lookups.h"

#include "files/file_methods.h"
#include "frame/gates.h"
#include "frame/late_bound.h"
#include "frame/module_state.h"
#include "frame/old_server.h"
#include "kx/codepage.h"
#include "lookups/name_value_list.h"
#include "text/exceptions.h"
#include "text/string_methods.h"
#include "translate/translate.h"

namespace {

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// Whether the object has a member of that name.
bool Answers(IDispatch* object, const char16_t* member) {
  // GetIDsOfNames takes non-const names, hence the cast.
  LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
  DISPID id = DISPID_UNKNOWN;
  return SUCCEEDED(object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
}

bool NonNegative(std::u16string_view text, int32_t& value) { return TryStrToInt(text, value) && value >= 0; }

// Fetches the factory as a property of the connection, then the entity through the factory's Item
// method.
CComPtr<IDispatch> ItemOf(IDispatch* connection, const char16_t* factory, int32_t key) {
  CComPtr<IDispatch> object = LateObjectOf(LateGet(connection, factory));
  return LateObjectOf(LateMethod(object, u"Item", {LateArg(key)}));
}

bool IsLoadTest(IDispatch* test) {
  return SameText(LateText(LateGet(test, u"Field", {LateArg(u"TS_TYPE")})), u"Morne-XP-TEST");
}

std::u16string VuserName(IDispatch* test) {
  return u"vuser" + NumberText(LateInt(LateGet(test, u"ID")));
}

}  // namespace

void GetRunClientFolder(const _variant_t& run, int32_t testKey, std::u16string& folder) {
  folder.clear();
  // Both the run path and the test path end in a backslash before they are compared, so a test
  // path "S:\t\1" does not match a run path "S:\t\12".
  const std::u16string runPath = AddBackslash(LateText(LateGet(LateObjectOf(run), u"Field", {LateArg(u"RN_PATH")})));
  CComPtr<IDispatch> test = ItemOf(CurrentConnection(), u"TestFactory", testKey);
  _variant_t serverPath;
  // FullPathEx is called only when the version is at least 721 and the object also knows the name;
  // otherwise the plain FullPath property serves.
  if (FlatApi().version >= 721 && Answers(test, u"FullPathEx")) {
    serverPath = LateMethod(test, u"FullPathEx", {LateArg(1)});
  } else {
    serverPath = LateGet(test, u"FullPath");
  }
  const std::u16string testPath = AddBackslash(LateText(serverPath));
  // The folder was cleared at the start, so this return answers an empty text.
  if (!StartsWithIgnoringCase(runPath, testPath)) return;
  CComPtr<IDispatch> storage = LateObjectOf(LateGet(test, u"ExtendedStorage"));
  const std::u16string client = AddBackslash(LateText(LateGet(storage, u"ClientPath")));
  // With test path "S:\t\5\", run path "S:\t\5\r1\" and client path "C:\c\5\", the rest is "r1\"
  // and the folder becomes "C:\c\5\r1".
  folder = RemoveBackslash(client + runPath.substr(testPath.size()));
}

void GetEntityAttachments(std::u16string_view table, std::u16string_view key, _variant_t& collection) {
  // Cleared first, so each early return below leaves the collection empty.
  collection.Clear();
  IDispatch* connection = CurrentConnection();
  CComPtr<IDispatch> owner;
  int32_t id = 0;
  if (SameText(table, u"testcycl")) {
    // For "5~2" the test set with id 5 is fetched, then item 2 of that set's own TSTestFactory;
    // both parts must parse before the server is asked.
    const size_t tilde = key.find(u'~');
    int32_t instance = 0;
    if (tilde == std::u16string_view::npos || !NonNegative(key.substr(0, tilde), id) ||
        !NonNegative(key.substr(tilde + 1), instance)) {
      return;
    }
    CComPtr<IDispatch> set = ItemOf(connection, u"TestSetFactory", id);
    CComPtr<IDispatch> instances = LateObjectOf(LateGet(set, u"TSTestFactory"));
    owner = LateObjectOf(LateMethod(instances, u"Item", {LateArg(instance)}));
  } else {
    if (!NonNegative(key, id)) return;
    if (SameText(table, u"bug")) {
      owner = ItemOf(connection, u"BugFactory", id);
    } else if (SameText(table, u"req")) {
      owner = ItemOf(connection, u"ReqFactory", id);
    } else if (SameText(table, u"test")) {
      owner = ItemOf(connection, u"TestFactory", id);
    } else if (SameText(table, u"run")) {
      owner = ItemOf(connection, u"RunFactory", id);
    } else if (SameText(table, u"all_lists")) {
      // List nodes come from the TreeManager by NodeById, not from a factory's Item.
      CComPtr<IDispatch> manager = LateObjectOf(LateGet(connection, u"TreeManager"));
      owner = LateObjectOf(LateMethod(manager, u"NodeById", {LateArg(id)}));
    } else {
      return;
    }
  }
  collection = LateGet(owner, u"Attachments");
}

void VirtualUserFolder(const _variant_t& test, std::u16string& path) {
  CComPtr<IDispatch> object = LateObjectOf(test);
  if (!IsLoadTest(object)) return;
  // The caller's path is extended before the check, so it already names the missing folder when
  // the exception is thrown.
  path = AddBackslash(path) + VuserName(object);
  if (DirectoryExists(path)) return;
  const std::u16string name = LateText(LateGet(object, u"Name"));
  throw Exception(TranslateFmt(u"Error: <%s> test does not have associated Virtual User.", name) + u"\r\n" +
                  TranslateStr(u"To associate Virtual User with current test, use Brindle\u00AE Orvane tool."));
}

void RemoveVirtualUserFolder(const _variant_t& test, std::u16string& path) {
  CComPtr<IDispatch> object = LateObjectOf(test);
  if (!IsLoadTest(object)) return;
  path = RemoveBackslash(path);
  const std::u16string folder = VuserName(object);
  // For ID 7, "C:\t\vuser7\" first loses its last backslash and then "vuser7", which leaves
  // "C:\t\". A path without the folder loses just the trailing backslash.
  const size_t at = path.find(folder);
  if (at != std::u16string::npos) path.erase(at, folder.size());
}

void GetCurrentUserName(std::u16string& name) {
  name.clear();
  FlatApiState& state = FlatApi();
  // In old-server mode the connection is not consulted, even when there is no back end; the name
  // then stays empty. The back end's name is converted from UTF-8.
  if (state.oldServer) {
    if (OldServerBackEnd* backEnd = OldServer()) name = KxFromUtf8(backEnd->GetOldServerUserName());
    return;
  }
  if (IDispatch* connection = CurrentConnection()) name = LateText(LateGet(connection, u"UserName"));
}
