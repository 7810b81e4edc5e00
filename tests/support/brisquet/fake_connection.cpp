#include "support/brisquet/fake_connection.h"

#include <utility>

#include "kx/text.h"

namespace kxtest {

namespace {

struct Cursor {
  LateTable table;
  std::vector<long> types;
  long position = 0;
};

size_t Column(const Cursor& cursor, LateCall& call) {
  const _variant_t key = call.Arg(0);
  if (key.vt == VT_BSTR) {
    const std::u16string name = call.Text(0);
    for (size_t i = 0; i < cursor.table.columns.size(); ++i) {
      if (_wcsicmp(cursor.table.columns[i].c_str(), name.c_str()) == 0) return i;
    }
    throw LateFailure{E_INVALIDARG, u"Field not found: " + name};
  }
  const long index = call.Int(0);
  if (index < 0 || static_cast<size_t>(index) >= cursor.table.columns.size()) {
    throw LateFailure{E_INVALIDARG, u"Column index out of range"};
  }
  return static_cast<size_t>(index);
}

}  // namespace

CComPtr<LateObject> MakeRecordSet(LateTable table, std::shared_ptr<LateJournal> journal, std::vector<long> types) {
  auto cursor = std::make_shared<Cursor>();
  cursor->table = std::move(table);
  cursor->types = std::move(types);
  CComPtr<LateObject> set = LateObject::Make(u"RecordSet", std::move(journal));
  const auto count = [cursor] { return static_cast<long>(cursor->table.rows.size()); };
  set->OnGet(u"RecordCount", [count](LateCall&) { return _variant_t(count()); })
      .OnGet(u"Position", [cursor](LateCall&) { return _variant_t(cursor->position); })
      .OnPut(u"Position", [cursor](LateCall& call) { cursor->position = call.Int(0); })
      .OnMethod(u"First", [cursor](LateCall&) { cursor->position = 0; return _variant_t(); })
      .OnMethod(u"Next", [cursor](LateCall&) { ++cursor->position; return _variant_t(); })
      .OnMethod(u"Prev", [cursor](LateCall&) { --cursor->position; return _variant_t(); })
      .OnMethod(u"Last", [cursor, count](LateCall&) { cursor->position = count() - 1; return _variant_t(); })
      .OnGet(u"ColCount", [cursor](LateCall&) { return _variant_t(static_cast<long>(cursor->table.columns.size())); })
      .OnGet(u"ColName", [cursor](LateCall& call) { return _variant_t(cursor->table.columns[Column(*cursor, call)].c_str()); })
      .OnGet(u"ColType", [cursor](LateCall& call) {
        const size_t column = Column(*cursor, call);
        if (column < cursor->types.size()) return _variant_t(cursor->types[column]);
        const VARTYPE type = cursor->table.rows.empty() ? VARTYPE{VT_BSTR} : cursor->table.rows[0][column].vt;
        return _variant_t(static_cast<long>(type));
      })
      .OnGet(u"ColSize", [cursor](LateCall& call) { Column(*cursor, call); return _variant_t(32L); })
      .OnGet(u"FieldValue", [cursor, count](LateCall& call) {
        const size_t column = Column(*cursor, call);
        if (cursor->position < 0 || cursor->position >= count()) throw LateFailure{E_FAIL, u"No current record"};
        return cursor->table.rows[static_cast<size_t>(cursor->position)][column];
      })
      .OnPut(u"FieldValue", [cursor, count](LateCall& call) {
        const size_t column = Column(*cursor, call);
        if (cursor->position < 0 || cursor->position >= count()) throw LateFailure{E_FAIL, u"No current record"};
        cursor->table.rows[static_cast<size_t>(cursor->position)][column] = call.Arg(1);
      });
  return set;
}

CComPtr<LateObject> MakeList(std::vector<_variant_t> items, std::shared_ptr<LateJournal> journal,
                             std::u16string name) {
  auto shared = std::make_shared<std::vector<_variant_t>>(std::move(items));
  CComPtr<LateObject> list = LateObject::Make(std::move(name), std::move(journal));
  list->OnGet(u"Count", [shared](LateCall&) { return _variant_t(static_cast<long>(shared->size())); })
      .OnGet(u"Item", [shared](LateCall& call) {
        const long index = call.Int(0);
        if (index < 1 || static_cast<size_t>(index) > shared->size()) throw LateFailure{E_INVALIDARG, u"Invalid index"};
        return (*shared)[static_cast<size_t>(index - 1)];
      });
  return list;
}

FakeConnection::FakeConnection(std::shared_ptr<LateJournal> journal_in, std::u16string name)
    : journal(std::move(journal_in)) {
  std::shared_ptr<ConnectionState> s = state;
  std::shared_ptr<LateJournal> j = journal;
  product = LateObject::Make(u"ProductInfo", j);
  product->OnMethod(u"ZnVersion", [s](LateCall& call) {
    call.SetRef(0, _variant_t(s->major));
    call.SetRef(1, _variant_t(s->minor));
    call.SetRef(2, _variant_t(s->build));
    return _variant_t();
  });
  command = LateObject::Make(u"Command", j);
  auto text = std::make_shared<std::u16string>();
  command->OnPut(u"CommandText", [text](LateCall& call) { *text = call.Text(0); })
      .OnGet(u"CommandText", [text](LateCall&) { return _variant_t(text->c_str()); })
      .OnMethod(u"Execute", [s, j](LateCall&) {
        CComPtr<LateObject> set = MakeRecordSet(s->table, j, s->columnTypes);
        return _variant_t(static_cast<IDispatch*>(set));
      });
  object = LateObject::Make(std::move(name), j);
  CComPtr<LateObject> productObject = product;
  CComPtr<LateObject> commandObject = command;
  object->OnGet(u"Connected", [s](LateCall&) { return _variant_t(s->connected); })
      .OnGet(u"ProjectConnected", [s](LateCall&) { return _variant_t(s->projectConnected); })
      .OnMethod(u"InitConnection", [s](LateCall& call) { s->serverName = call.Text(0); s->connected = true; return _variant_t(); })
      .OnMethod(u"InitConnectionEx", [s](LateCall& call) { s->serverName = call.Text(0); s->connected = true; return _variant_t(); })
      .OnMethod(u"ConnectProject", [s](LateCall& call) {
        s->projectName = call.Text(0);
        s->userName = call.Text(1);
        s->projectConnected = true;
        return _variant_t();
      })
      .OnMethod(u"ConnectProjectEx", [s](LateCall& call) {
        s->domainName = call.Text(0);
        s->projectName = call.Text(1);
        s->userName = call.Text(2);
        s->projectConnected = true;
        return _variant_t();
      })
      .OnMethod(u"DisconnectProject", [s](LateCall&) { s->projectConnected = false; return _variant_t(); })
      .OnMethod(u"ReleaseConnection", [s](LateCall&) {
        s->projectConnected = false;
        s->connected = false;
        return _variant_t();
      })
      .OnGet(u"ProductInfo", [s, productObject](LateCall&) {
        if (!s->productInfo) throw LateFailure{DISP_E_MEMBERNOTFOUND, u"Member not found."};
        return _variant_t(static_cast<IDispatch*>(productObject));
      })
      .OnGet(u"KxParams", [s](LateCall& call) {
        auto found = s->params.find(call.Text(0));
        return _variant_t(found == s->params.end() ? u"" : found->second.c_str());
      })
      .OnGet(u"Command", [commandObject](LateCall&) { return _variant_t(static_cast<IDispatch*>(commandObject)); })
      .OnGet(u"ServerName", [s](LateCall&) { return _variant_t(s->serverName.c_str()); })
      .OnGet(u"DomainName", [s](LateCall&) { return _variant_t(s->domainName.c_str()); })
      .OnGet(u"ProjectName", [s](LateCall&) { return _variant_t(s->projectName.c_str()); })
      .OnGet(u"UserName", [s](LateCall&) { return _variant_t(s->userName.c_str()); });
}

}  // namespace kxtest
