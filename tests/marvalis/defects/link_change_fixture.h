// The fixture of the link and change-set tests: the defect tests' logged-in project with the LINK,
// CHANGE and CHANGE_ENTRY fields, the module's built classes installed (the change factory, the
// data creators of links and change entries), the factories of entity kinds found by type name
// (defects: the connection's defect factory; tests: a double whose items are plain objects), and
// doubles that stand for cached entities and record what they are told.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bug_fixture.h"
#include "connection/project_data.h"
#include "defects/change.h"
#include "defects/change_entry.h"
#include "defects/change_factory.h"
#include "defects/link.h"
#include "framework_seams_doubles.h"
#include "idlgen/not_implemented.h"
#include "support/fake_object.h"

namespace linkchangetest {

using kxtest::FieldItems;

// A plain object: neither a defect nor a list.
class PlainObject : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(PlainObject)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
};

// The tests' factory of TEST entities: Item of an id answers the plain object kept for it.
class TestFactoryDouble : public kxtest::FakeRoot, public KxNotImplemented<IBaseFactory, IDispatchImpl<IBaseFactory>> {
 public:
  BEGIN_COM_MAP(TestFactoryDouble)
    COM_INTERFACE_ENTRY(IBaseFactory)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseFactory)
  END_COM_MAP()
  HRESULT get_Item(VARIANT id, IDispatch** item) override;
  std::map<LONG, CComPtr<PlainObject>> tests;
};
extern CComPtr<TestFactoryDouble> g_tests;

// A cached entity's stand-in: records each event and text it hears and answers `answer`.
class Listener : public CBase {
 public:
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) override {
    heard.emplace_back(payload.event, std::u16string(payload.text.GetString() ? payload.text.GetString() : u""));
    return answer;
  }
  LONG answer = 0;
  std::vector<std::pair<LONG, std::u16string>> heard;
};

class LinkChangeTest : public bugtest::BugTest {
 protected:
  fieldtest::Definitions Fields() const override;
  void InstallBugClass() override;
  void SetUp() override;
  void TearDown() override;

  // The key text of an entity of the project ("DOMAIN:...~TYPE:<table>~ID:<id>").
  std::u16string KeyOf(const WCHAR* table, LONG id);
  // Subscribes the listener as the cached entity (type code, table, id) until the test ends.
  void Listen(Listener& listener, LONG code, const WCHAR* table, LONG id);

  // The bug-link factory of defect `id` (IBaseFactory), and its link `linkId` read alone.
  CComPtr<IBaseFactory> BugLinks(LONG id);
  CComPtr<ILink> LinkOf(IBaseFactory* links, LONG linkId);
  static CKxBaseLink& LinkData(IUnknown* link);

  // The connection's change factory, a stored change set and a new one.
  CComPtr<IBaseFactory> Changes();
  CComPtr<IChange> ChangeSet(LONG id);
  static CKxBaseChange& ChangeData(IUnknown* change);

  // Whether the data object's field is modified.
  static bool Modified(CKxBaseField& data, const WCHAR* name) { return data.IsFieldModifiedLocked(CBstr(name)); }
  // A field read through IBaseField.Field as text ("<error>" on a failure).
  static std::u16string FieldText(IUnknown* entity, const WCHAR* name);
  // The identity of an object (for comparing two references).
  static CComPtr<IUnknown> Identity(IUnknown* object);

 private:
  struct Subscription {
    CEntityKey key;
    Listener* listener;
  };
  std::vector<Subscription> subscriptions_;
};

}  // namespace linkchangetest
