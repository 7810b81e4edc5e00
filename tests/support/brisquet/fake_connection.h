// Typed fakes of the object model on LateObject: the connection object with its product
// information and command, a record set over a small table, and a 1-based list.
//
//   auto journal = std::make_shared<kxtest::LateJournal>();
//   kxtest::FakeConnection connection(journal);
//   connection.state->major = 9; connection.state->minor = 1;
//   connection.state->table = {{u"TS_TEST_ID", u"TS_NAME"}, {{1, u"Login"}, {2, u"Logout"}}};
//   ... hand connection.object to the library ...
//   EXPECT_EQ(journal->Matching("Connection.InitConnectionEx"), ...);
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/brisquet/late_object.h"

namespace kxtest {

// Rows of a record set: column names and the rows' values (one per column).
struct LateTable {
  std::vector<std::u16string> columns;
  std::vector<std::vector<_variant_t>> rows;
};

// A record set over `table` ("RecordSet" in the journal): RecordCount, Position (get and put,
// 0-based), First, Next, Prev, Last, FieldValue (read and written) by column name (case ignored)
// or 0-based index, ColCount, ColName, ColType (`types` by column where given, else VT of the first
// row's value, else VT_BSTR), ColSize (32). A field read outside the rows or a column not there fails.
CComPtr<LateObject> MakeRecordSet(LateTable table, std::shared_ptr<LateJournal> journal,
                                  std::vector<long> types = {});

// A 1-based list ("List"): Count, Item(1..Count) handing out `items`; outside that range it fails.
CComPtr<LateObject> MakeList(std::vector<_variant_t> items, std::shared_ptr<LateJournal> journal,
                             std::u16string name = u"List");

// What the connection fake answers and what its calls changed.
struct ConnectionState {
  bool connected = false;         // Connected; set by InitConnection(Ex), cleared by ReleaseConnection
  bool projectConnected = false;  // ProjectConnected; set by ConnectProject(Ex), cleared by DisconnectProject
  bool productInfo = true;        // false: ProductInfo is not a member
  long major = 12;                // ZnVersion
  long minor = 5;
  long build = 1234;
  std::map<std::u16string, std::u16string> params;  // KxParams by name (case kept); missing: ""
  LateTable table;                                  // the record set every Execute hands out
  std::vector<long> columnTypes;                    // its ColType answers, where given
  std::u16string serverName, domainName, projectName, userName;
};

class FakeConnection {
 public:
  explicit FakeConnection(std::shared_ptr<LateJournal> journal, std::u16string name = u"Connection");

  std::shared_ptr<LateJournal> journal;
  std::shared_ptr<ConnectionState> state = std::make_shared<ConnectionState>();
  CComPtr<LateObject> object;   // the connection: Connected, ProjectConnected, InitConnection(Ex),
                                // ConnectProject(Ex), DisconnectProject, ReleaseConnection,
                                // ProductInfo, KxParams, Command, ServerName, DomainName,
                                // ProjectName, UserName
  CComPtr<LateObject> product;  // ProductInfo: ZnVersion(major, minor, build) by reference
  CComPtr<LateObject> command;  // Command: CommandText (get, put), Execute
};

}  // namespace kxtest
