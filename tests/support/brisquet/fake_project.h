// Fakes of the project side of the object model on LateObject: entities with fields, factory
// lists that take new items and record their Post, filters that record each condition, factories,
// field objects with their property object, runs with a step factory, and a repository storage.
//
//   auto journal = std::make_shared<kxtest::LateJournal>();
//   kxtest::FakeRun run(journal, 7);                       // "Run7", its StepFactory and steps
//   kxtest::FakeFactory sets(journal, u"TestSetFactory");
//   sets.newList = [&](const kxtest::Conditions& c) { return std::vector<_variant_t>{...}; };
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/brisquet/late_object.h"

namespace kxtest {

inline _variant_t Dispatch(IDispatch* object) { return _variant_t(object); }

// An entity ("<name>"): ID, Name, Field(name) read and written (a read of a field never written
// gives empty), Refresh, and Attachments when given.
struct FakeEntity {
  FakeEntity(std::shared_ptr<LateJournal> journal, std::u16string name, long id, std::u16string entityName = {});
  CComPtr<LateObject> object;
  std::shared_ptr<std::map<std::u16string, _variant_t>> fields = std::make_shared<std::map<std::u16string, _variant_t>>();
};

// A factory list ("<name>"): Count, Item(1..Count), Add(item), Remove(index), Post, Refresh.
// `postFailures` Posts fail (scode E_FAIL, "Post failed") before they succeed again.
struct FakeList {
  FakeList(std::shared_ptr<LateJournal> journal, std::u16string name, std::vector<_variant_t> items = {},
           std::shared_ptr<int> postFailures = nullptr);
  CComPtr<LateObject> object;
  std::shared_ptr<std::vector<_variant_t>> items;
  std::shared_ptr<int> postFailures = std::make_shared<int>(0);
  std::shared_ptr<std::vector<size_t>> posted = std::make_shared<std::vector<size_t>>();  // sizes posted
};

// The conditions a filter was given: field -> condition text.
using Conditions = std::map<std::u16string, std::u16string>;

// A factory ("<name>"): Item(key) from `items` (unknown keys fail), NewList(text) by `newList`
// (the text given as the condition of field ""), Filter (a "<name>.Filter" object recording its
// Filter(field) and OrderDirection(field) writes, whose NewList asks `newList` with them), Fields,
// AddItem and RemoveItem when given.
struct FakeFactory {
  FakeFactory(std::shared_ptr<LateJournal> journal, std::u16string name);
  FakeFactory(const FakeFactory&) = delete;
  FakeFactory& operator=(const FakeFactory&) = delete;
  CComPtr<LateObject> object;
  CComPtr<LateObject> filter;
  std::map<long, _variant_t> items;
  std::function<std::vector<_variant_t>(const Conditions&)> newList;
  Conditions conditions;  // of the filter, since the factory was made
  _variant_t fields;      // the Fields list
  std::shared_ptr<LateJournal> journal;
};

// A field object: Property with UserLabel, DBColumnName, IsActive and FieldSize.
CComPtr<LateObject> MakeField(std::shared_ptr<LateJournal> journal, std::u16string label, std::u16string column,
                              bool active, long size = 40);

// A run ("Run<id>") with its StepFactory ("Steps"): NewList("[empty]") makes a new step list
// ("StepList<n>", n from 1), AddItem(null) a new step ("Step<n>", n from 1) whose Field and
// CreationMode writes are recorded.
struct FakeRun {
  FakeRun(std::shared_ptr<LateJournal> journal, long id);
  FakeEntity run;
  CComPtr<LateObject> stepFactory;
  std::shared_ptr<std::vector<FakeList>> lists = std::make_shared<std::vector<FakeList>>();
  std::shared_ptr<int> postFailures = std::make_shared<int>(0);  // for the next lists' Posts
};

}  // namespace kxtest
