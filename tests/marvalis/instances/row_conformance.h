// What the row tests of this folder check the same way for every group: a row's factory made by
// the module's list of built classes, its data part, the unbound state against the row's table,
// type code and owner, the link's slot row, the answered and error-information sets against the
// row's expected names, and the positions of the registered parts' names. Each test keeps its own
// table of expected values and passes them in.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "connection/disp_cache.h"
#include "connection/factory_binding.h"
#include "connection/factory_class_install.h"
#include "connection/factory_getters.h"
#include "connection/factory_internal.h"
#include "connection/factory_slot_table.h"
#include "connection/project_data.h"
#include "framework/base_factory.h"
#include "kx/com/comptr.h"
#include "kx/com/module_lock.h"
#include "module/built_factory_classes.h"
#include "support/error_text.h"
#include "support/marvalis/built_factory.h"
#include "support/marvalis/class_conformance.h"
#include "support/seam_guard.h"

namespace rowtest {

using kxtest::NamedIid;

// The row's factory as the module's list of built classes makes it (its type code and table from
// its row), unbound; null when the list has no entry for the class.
inline CComPtr<IUnknown> MakeBuiltFactory(KxFactoryClass factoryClass) {
  return kxtest::MakeListedFactory(Global::BuiltFactoryClasses(), factoryClass);
}
template <KxFactoryClass kClass>
CComPtr<IUnknown> MakeBuiltFactory() {
  return MakeBuiltFactory(kClass);
}

template <class T>
std::vector<std::string> FactoryOrder(const std::vector<NamedIid>& known) {
  return kxtest::LateBoundOrder<T>(known);
}

template <class T>
bool IsA(IUnknown* object) {
  return dynamic_cast<T*>(object) != nullptr;
}

// The data part behind a factory (null for anything else).
inline CBaseFactory* FactoryPart(IUnknown* factory) {
  CComPtr<IKxFactoryLinkBinding> binding;
  if (!factory || FAILED(factory->QueryInterface(KxIidOf<IKxFactoryLinkBinding>(), reinterpret_cast<void**>(&binding))))
    return nullptr;
  return static_cast<CBaseFactory*>(binding.get());
}

// A factory not bound yet: the row's type code and table, no project, owner code -1 and the
// level's owner-id text (empty on the root and simple-key levels, "-1" from the owned level on).
inline void ExpectUnboundFactory(IUnknown* factory, LONG typeCode, const std::u16string& table,
                                 const std::u16string& ownerId) {
  CBaseFactory* part = FactoryPart(factory);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->EntityType(), typeCode);
  EXPECT_EQ(std::u16string(part->TableName().GetString()), table);
  EXPECT_TRUE(part->ProjectData().IsNull()) << "not bound yet";
  EXPECT_EQ(part->OwnerKey().code, -1);
  EXPECT_EQ(std::u16string(part->OwnerKey().id.GetString()), ownerId);
}

// The link's row of a factory class (Global::FactorySlotRow's or Global::FactoryClassRow's) says
// the row's type code and table.
inline void ExpectClassRow(const KxFactorySlotRow* slot, LONG typeCode, const std::u16string& table) {
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->typeCode, typeCode);
  EXPECT_EQ(std::u16string(slot->tableName), table);
}

// The names sorted (and each once), for sets whose order is not the point.
inline std::vector<std::string> SortedSet(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The object answers exactly `answers` of the candidates and lists exactly `errorInfo` for error
// information (as sets); every refusal leaves the out pointer null (AskInterface reports
// anything else as E_FAIL).
inline void ExpectAnswersAndErrorInfo(IUnknown* object, const std::vector<NamedIid>& candidates,
                                      const std::vector<std::string>& answers,
                                      const std::vector<std::string>& errorInfo) {
  EXPECT_EQ(SortedSet(kxtest::AnsweredOf(object, candidates)), SortedSet(answers));
  EXPECT_EQ(SortedSet(kxtest::ErrorInfoOf(object, candidates)), SortedSet(errorInfo));
  for (const NamedIid& candidate : candidates) {
    if (std::find(answers.begin(), answers.end(), candidate.name) != answers.end()) continue;
    EXPECT_EQ(kxtest::AskInterface(object, candidate.iid), E_NOINTERFACE) << candidate.name;
  }
}

// A factory's registered parts in their order (its factory interface, IBaseFactory3,
// ISupportEntitySubtypes, ISupportCopyPaste4): each name resolves to its part's position; an
// unknown name to none.
inline void ExpectFactoryNamePositions(IUnknown* factory) {
  const struct {
    const char16_t* name;
    int position;
  } names[] = {{u"Item", 0}, {u"InitializeFactoryEx", 1}, {u"Subtypes", 2}, {u"PasteToCurrentProject", 3},
               {u"NoSuchMember", -1}};
  for (const auto& n : names) EXPECT_EQ(kxtest::LateBoundPosition(factory, n.name), n.position) << KxToUtf8(n.name);
}

// The DISPID a name resolves to through the object's IDispatch; DISPID_UNKNOWN when it does not.
inline DISPID DispidOf(IUnknown* object, const char16_t* name) {
  CComPtr<IDispatch> dispatch;
  if (FAILED(object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)))) return DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  return SUCCEEDED(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id)) ? id : DISPID_UNKNOWN;
}

// A factory bound to the link's project, with the row's type code and table.
inline void ExpectBoundFactory(IUnknown* factory, LONG typeCode, const std::u16string& table) {
  CBaseFactory* part = FactoryPart(factory);
  ASSERT_NE(part, nullptr);
  EXPECT_FALSE(part->ProjectData().IsNull()) << "bound to the link's project";
  EXPECT_EQ(part->EntityType(), typeCode);
  EXPECT_EQ(std::u16string(part->TableName().GetString()), table);
}

// Item is the factory interface's default member: its name resolves to DISPID 0.
inline void ExpectItemIsDispidZero(IUnknown* factory) {
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(factory->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  LPOLESTR item[] = {const_cast<LPOLESTR>(u"Item")};
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, item, 1, 0, &id), S_OK);
  EXPECT_EQ(id, DISPID_VALUE);
}

// Item without an entity to make: E_NOTIMPL, the out set to null, the row's error text, and no entity
// object left alive.
inline void ExpectItemNotAvailable(IBaseFactory* factory, const std::u16string& error) {
  const LONG objectsBefore = KxModuleLockCount();
  IDispatch* item = reinterpret_cast<IDispatch*>(1);  // a failed call leaves the out null
  EXPECT_EQ(factory->get_Item(_variant_t(5L), &item), E_NOTIMPL);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(kxtest::TakeErrorDescription(), error);
  EXPECT_EQ(KxModuleLockCount(), objectsBefore) << "no entity object is left alive";
}

// One object made by every row (each row's `make`) holds the module lock; releasing them all
// gives it back.
template <class Rows>
void ExpectMakingAndReleasingEveryRowLeavesTheLock(const Rows& rows) {
  const LONG before = KxModuleLockCount();
  {
    std::vector<CComPtr<IUnknown>> made;
    for (const auto& row : rows) made.push_back(row.make());
    for (const auto& object : made) EXPECT_TRUE(object);
    EXPECT_GT(KxModuleLockCount(), before);
  }
  EXPECT_EQ(KxModuleLockCount(), before);
}

// What invoking DISPID 0 as a property get with key 5 answers: the call's result, and the failure
// code and description of its exception information.
struct DispidZeroAnswer {
  HRESULT hr = S_OK;
  HRESULT scode = S_OK;
  std::u16string description;
};
inline DispidZeroAnswer InvokeDispidZero(IUnknown* object) {
  DispidZeroAnswer answer;
  CComPtr<IDispatch> dispatch;
  answer.hr = object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch));
  if (FAILED(answer.hr)) return answer;
  _variant_t key(5L);
  DISPPARAMS params = {&key, nullptr, 1, 0};
  _variant_t result;
  EXCEPINFO info = {};
  answer.hr = dispatch->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result, &info, nullptr);
  answer.scode = info.scode;
  answer.description = info.bstrDescription ? info.bstrDescription : u"";
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
  return answer;
}

// The entries of the module's list of built classes for the group's factory classes, in the
// list's order.
inline std::vector<KxBuiltFactoryClass> BuiltEntriesOf(const std::vector<KxFactoryClass>& classes) {
  std::vector<KxBuiltFactoryClass> entries;
  for (const KxBuiltFactoryClass& entry : Global::BuiltFactoryClasses()) {
    if (std::find(classes.begin(), classes.end(), entry.factoryClass) != classes.end()) entries.push_back(entry);
  }
  return entries;
}

// Installs the entries in the link's creator registry as the module entry does; the creators
// registered before come back when `seams` restores them (remove the entries first).
[[nodiscard]] inline HRESULT InstallBuiltEntries(kxtest::SeamGuards& seams,
                                                 std::span<const KxBuiltFactoryClass> entries) {
  for (const KxBuiltFactoryClass& entry : entries)
    seams.Install(&Global::RegisterFactoryCreator, entry.factoryClass, nullptr);
  return Global::InstallFactoryClasses(entries);
}

// The link's factory of a class through its getter, as its IBaseFactory.
template <class Link>
CComPtr<IBaseFactory> LinkBaseFactory(Link& link, KxFactoryClass factoryClass) {
  CComPtr<IDispatch> made;
  EXPECT_EQ(LinkFactories::GetFactory(factoryClass, link, &made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IBaseFactory> factory;
  if (made) {
    EXPECT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  }
  return factory;
}

// Item is the factory interface's default member: its name resolves to DISPID 0, and invoked it
// fails as the early-bound call of the unbound factory does.
inline void ExpectDispidZeroIsItemInvokedAsEarlyBound(IUnknown* made) {
  ExpectItemIsDispidZero(made);
  CComPtr<IBaseFactory> factory;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<IDispatch> none;
  const HRESULT early = factory->get_Item(_variant_t(5L), &none);
  ASSERT_TRUE(FAILED(early));
  EXPECT_EQ(none, nullptr);
  kxtest::TakeErrorDescription();
  const DispidZeroAnswer invoked = InvokeDispidZero(made);
  EXPECT_EQ(invoked.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(invoked.scode, early);
}

// The two lists one after the other.
inline std::vector<NamedIid> Joined(std::vector<NamedIid> a, const std::vector<NamedIid>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The names sorted, duplicates kept.
inline std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// How many entities the project's object cache of the table holds (it is emptied on the way);
// 0 without a project or a cache.
inline size_t TakeCachedCount(const ProjectDataRef& project, const char16_t* table) {
  CDispCache* cache = project.IsNull() ? nullptr : project->FindObjectCache(table);
  if (!cache) return 0;
  CDispCache::Dropped dropped;
  cache->Empty(dropped);
  return dropped.size();
}

// The interfaces of the factory levels every factory row of the internal and Ex groups is asked
// for, in this order: the root level's standard entries, then those the levels above add.
inline const std::vector<NamedIid>& FactoryLevelCandidates() {
  static const std::vector<NamedIid> list = {
      KX_NAMED_IID(IBaseFactoryEx),
      KX_NAMED_IID(IBaseFactory),
      KX_NAMED_IID(IBaseFactory2),
      KX_NAMED_IID(IBaseFactory3),
      KX_NAMED_IID(ISupportCopyPaste),
      KX_NAMED_IID(ISupportCopyPaste2),
      KX_NAMED_IID(ISupportCopyPaste3),
      KX_NAMED_IID(ISupportCopyPaste4),
      KX_NAMED_IID(IBaseFactoryInternal2),
      KX_NAMED_IID(IDispatch),
      KX_NAMED_IID(_IBaseFactory),
      KX_NAMED_IID(ISupportErrorInfo),
      KX_NAMED_IID(_ISupportGetAncestors),
      KX_NAMED_IID(IBaseFactoryInternal),
      KX_NAMED_IID(IMailableFactory),
      KX_NAMED_IID(ISupportEntitySubtypes),
      KX_NAMED_IID(_ISupportGetChildrenLists),
      KX_NAMED_IID(_IFactorySupportBatchLock),
      KX_NAMED_IID(ISearchableFactory),
      KX_NAMED_IID(IVersionedEntitiesFactory),
      KX_NAMED_IID(IAlertableEntityFactory),
      KX_NAMED_IID(IKxBaseFactoryServices),
  };
  return list;
}

// What every plain factory answers besides its own interfaces.
inline std::vector<std::string> PlainFactoryAnd(std::vector<std::string> more) {
  std::vector<std::string> names = {"IBaseFactory",       "IBaseFactory2",         "IBaseFactory3",
                                    "ISupportCopyPaste",  "ISupportCopyPaste2",    "ISupportCopyPaste3",
                                    "ISupportCopyPaste4", "IBaseFactoryInternal2", "IDispatch",
                                    "_IBaseFactory",      "ISupportErrorInfo",     "_ISupportGetAncestors"};
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

}  // namespace rowtest
