// The server's domains and projects: lists kept in ListCursor and read by index, and the project
// records of the Ex form. From version 750 projects are listed per domain; a site with the one
// domain "DEFAULT" lists plain project names.
#include <string>

#include "frame/caller_buffer.h"
#include "frame/export_boundary.h"
#include "frame/gates.h"
#include "frame/late_bound.h"
#include "kxapi.h"
#include "records/kx_file_rec.h"
#include "text/string_list.h"
#include "text/string_methods.h"

namespace {

const ExportCourse kListCourse{};
// For the export that only stores a domain and passes the call on; the inner export runs under its
// own course.
const ExportCourse kNoConnectionNeeded{.needsConnection = false};
// The exports that clear the last error text only past their version rule.
const ExportCourse kOwnCourse{.clearsLastError = false, .needsConnection = false};

// Item index + 1 of ListCursor into the buffer: 0, or 2 without a text when the cursor holds no
// object or the index lies outside it.
int32_t ItemOfCursor(int32_t index, char* buffer) {
  const _variant_t& cursor = FlatApi().listCursor;
  if (cursor.vt != VT_DISPATCH || !cursor.pdispVal) return 2;
  IDispatch* list = cursor.pdispVal;
  // With a Count of 3 the indexes 0 to 2 pass, and index 2 reads Item 3. A return of 2 leaves the
  // buffer untouched.
  if (index < 0 || index >= LateInt(LateGet(list, u"Count"))) return 2;
  WriteBuffer1024(buffer, LateText(LateMethod(list, u"Item", {LateArg(index + 1)})));
  return 0;
}

// A null count is allowed: the list is still asked, but nothing is stored.
void SetCount(int32_t* count, IDispatch* list) {
  const int32_t value = LateInt(LateGet(list, u"Count"));
  if (count) *count = value;
}

// Every domain's projects into a fresh DomainsList emptied first.
void ListAllProjects(IDispatch* connection, int32_t* count) {
  // The names are read from this list while the one fetched below is emptied and refilled. This
  // relies on the property handing out a separate object each time; with a shared one the removal
  // would take the domain names too.
  CComPtr<IDispatch> domains = LateObjectOf(LateGet(connection, u"DomainsList"));
  const int32_t domainCount = LateInt(LateGet(domains, u"Count"));
  // The domain prefix keeps equal project names of different domains apart: project "P" of domain
  // "A" is listed as "A.P", but under the single domain "DEFAULT" as plain "P".
  const bool single =
      domainCount == 1 && SameText(LateText(LateMethod(domains, u"Item", {LateArg(1)})), u"DEFAULT");
  CComPtr<IDispatch> cursor = LateObjectOf(LateGet(connection, u"DomainsList"));
  // Removal runs from the last item down, so the items still to be removed keep their indexes.
  for (int32_t i = LateInt(LateGet(cursor, u"Count")); i >= 1; --i) LateMethod(cursor, u"Remove", {LateArg(i)});
  for (int32_t d = 1; d <= domainCount; ++d) {
    const std::u16string domain = LateText(LateMethod(domains, u"Item", {LateArg(d)}));
    CComPtr<IDispatch> projects = LateObjectOf(LateGet(connection, u"ProjectsListEx", {LateArg(domain)}));
    const int32_t projectCount = LateInt(LateGet(projects, u"Count"));
    for (int32_t p = 1; p <= projectCount; ++p) {
      const std::u16string project = LateText(LateMethod(projects, u"Item", {LateArg(p)}));
      LateMethod(cursor, u"Add", {LateArg(single ? project : domain + u"." + project)});
    }
  }
  // Stored only once the list is filled, so an error raised on the way leaves the former cursor in
  // place. The variant holds its own reference, which keeps the list alive after the local pointer
  // is gone.
  FlatApi().listCursor = _variant_t(static_cast<IDispatch*>(cursor));
  SetCount(count, cursor);
}

}  // namespace

// Puts the domain list into the shared cursor, where KxAPI_GetDomainFromList reads it by index.
// Before version 750 the count is 0 and the cursor stays as it was. The course lets the body run
// without a connection, so that case is tested here and gives 1.
KXAPI int32_t KxAPI_CreateDomainList(int32_t* count) {
  return RunExport(kOwnCourse, [&](IDispatch* connection) {
    if (!From750(FlatApi().version)) {
      if (count) *count = 0;
      return 0;
    }
    FlatApi().lastError.clear();
    if (!connection) return 1;
    CComPtr<IDispatch> domains = LateObjectOf(LateGet(connection, u"DomainsList"));
    FlatApi().listCursor = _variant_t(static_cast<IDispatch*>(domains));
    SetCount(count, domains);
    return 0;
  });
}

// Reads whichever list was stored last: once a project list has been created, the same index gives
// a project name. Before version 750 the cursor is not consulted and the buffer gets an empty
// text.
KXAPI int32_t KxAPI_GetDomainFromList(int32_t index, char* buffer) {
  return RunExport(kOwnCourse, [&](IDispatch* connection) {
    if (!From750(FlatApi().version)) {
      WriteBuffer1024(buffer, u"");
      return 0;
    }
    FlatApi().lastError.clear();
    if (!connection) return 1;
    return ItemOfCursor(index, buffer);
  });
}

KXAPI int32_t KxAPI_CreateKxDatabasesList(int32_t* count) {
  return RunExportOr(
      kListCourse, [&](OldServerBackEnd& old) { return old.KxAPI_CreateKxDatabasesList(count); },
      [&](IDispatch* connection) {
        // From version 750 the cursor is a list put together from the domains; before that the
        // server's own ProjectsList becomes the cursor unchanged.
        if (From750(FlatApi().version)) {
          ListAllProjects(connection, count);
          return 0;
        }
        CComPtr<IDispatch> projects = LateObjectOf(LateGet(connection, u"ProjectsList"));
        FlatApi().listCursor = _variant_t(static_cast<IDispatch*>(projects));
        SetCount(count, projects);
        return 0;
      });
}

KXAPI int32_t KxAPI_CreateKxDatabasesListDmn(const char* domain, int32_t* count) {
  return RunExport(kOwnCourse, [&](IDispatch* connection) {
    // Without domains the argument has no meaning, so the full project list is created instead.
    if (!From750(FlatApi().version)) return KxAPI_CreateKxDatabasesList(count);
    const std::u16string name = PCharToStr(domain);
    // An empty name returns before anything changes: count, cursor and last error text keep their
    // values.
    if (name.empty()) return 0;
    FlatApi().lastError.clear();
    if (!connection) return 1;
    CComPtr<IDispatch> projects = LateObjectOf(LateGet(connection, u"ProjectsListEx", {LateArg(name)}));
    FlatApi().listCursor = _variant_t(static_cast<IDispatch*>(projects));
    SetCount(count, projects);
    return 0;
  });
}

// Reads the shared cursor on the connection path, so a project list export has to run first, with
// no other list created in between.
KXAPI int32_t KxAPI_GetDatabaseNameFromList(int32_t index, char* buffer) {
  return RunExportOr(
      kListCourse, [&](OldServerBackEnd& old) { return old.KxAPI_GetDatabaseNameFromList(index, buffer); },
      [&](IDispatch*) { return ItemOfCursor(index, buffer); });
}

// The outer run holds the reset object around the inner one, so the inner body can still read the
// list domain and it is cleared afterwards. As the outer course needs no connection, the clearing
// also happens when the inner run is refused for lack of one.
KXAPI int32_t KxAPI_CreateKxDatabasesListEx(int32_t* length, char* buffer) {
  return RunExport(kOwnCourse, [&](IDispatch*) {
    // The list domain serves this one call, whatever its outcome.
    struct ListDomainReset {
      ~ListDomainReset() { FlatApi().listDomain.clear(); }
    } reset;
    return RunExportOr(
        kListCourse, [&](OldServerBackEnd& old) { return old.KxAPI_CreateKxDatabasesListEx(length, buffer); },
        [&](IDispatch* connection) {
          FlatApiState& state = FlatApi();
          CComPtr<IDispatch> projects =
              From750(state.version)
                  ? LateObjectOf(LateGet(connection, u"ProjectsListEx", {LateArg(state.listDomain)}))
                  : LateObjectOf(LateGet(connection, u"ProjectsList"));
          TKxFileRec records;
          records.SetText(u"");
          const int32_t count = LateInt(LateGet(projects, u"Count"));
          for (int32_t i = 1; i <= count; ++i) {
            // One record per project with the single field DBName; clearing first keeps the former
            // project's value out of the next record.
            records.ClearRecord();
            records.AddValue(u"DBName", LateText(LateMethod(projects, u"Item", {LateArg(i)})));
            records.WriteRecord();
          }
          WriteSizedBuffer(buffer, length, records.GetText());
          return 0;
        });
  });
}

// Hands the domain to the next call through the shared state, so it must be stored before that
// call, which reads and then clears it. Before version 750 the stored text is empty and the domain
// is ignored.
KXAPI int32_t KxAPI_CreateKxDatabasesListExDmn(const char* domain, int32_t* length, char* buffer) {
  return RunExport(kNoConnectionNeeded, [&](IDispatch*) {
    FlatApiState& state = FlatApi();
    state.listDomain = From750(state.version) ? PCharToStr(domain) : std::u16string();
    return KxAPI_CreateKxDatabasesListEx(length, buffer);
  });
}
