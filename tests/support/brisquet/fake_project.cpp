/*
 * Builds scripted project objects by attaching handlers to LateObject instances. The handlers of
 * entities, lists and runs capture shared pointers to their data, so a test can read or change
 * that data through the struct while client code holds only the COM object. A factory's handlers
 * point back at the factory itself, which must therefore outlive the calls made on its objects.
 * Lists and steps made on request live on through the reference in the returned variant.
 */
#include "support/brisquet/fake_project.h"

#include <utility>

#include "kx/codepage.h"

namespace kxtest {

namespace {

std::u16string Number(long n) { return KxFromUtf8(std::to_string(n)); }

}  // namespace

FakeEntity::FakeEntity(std::shared_ptr<LateJournal> journal, std::u16string name, long id, std::u16string entityName) {
  object = LateObject::Make(std::move(name), std::move(journal));
  auto values = fields;
  object->Value(u"ID", _variant_t(id))
      .Value(u"Name", _variant_t(entityName.c_str()))
      .OnGet(u"Field", [values](LateCall& call) {
        // Field names are matched exactly, unlike member names, for which LateObject ignores case.
        auto found = values->find(call.Text(0));
        return found == values->end() ? _variant_t() : found->second;
      })
      .OnPut(u"Field", [values](LateCall& call) { (*values)[call.Text(0)] = call.Arg(1); })
      .OnMethod(u"Refresh", [](LateCall&) { return _variant_t(); });
}

FakeList::FakeList(std::shared_ptr<LateJournal> journal, std::u16string name, std::vector<_variant_t> initial,
                   std::shared_ptr<int> failures_in)
    : items(std::make_shared<std::vector<_variant_t>>(std::move(initial))) {
  // Must come before the handlers copy the pointer below, or Post would count down the list's own
  // zero counter and not the caller's.
  if (failures_in) postFailures = failures_in;
  object = LateObject::Make(std::move(name), std::move(journal));
  auto shared = items;
  auto failures = postFailures;
  auto sizes = posted;
  object->OnGet(u"Count", [shared](LateCall&) { return _variant_t(static_cast<long>(shared->size())); })
      .OnGet(u"Item", [shared](LateCall& call) {
        const long index = call.Int(0);
        // Valid indexes are 1 to size. The test for less than 1 comes first because a negative
        // index cast to size_t would become huge.
        if (index < 1 || static_cast<size_t>(index) > shared->size()) throw LateFailure{E_INVALIDARG, u"Invalid index"};
        return (*shared)[static_cast<size_t>(index - 1)];
      })
      .OnMethod(u"Add", [shared](LateCall& call) {
        shared->push_back(call.Arg(0));
        return _variant_t();
      })
      .OnMethod(u"Remove", [shared](LateCall& call) {
        const long index = call.Int(0);
        if (index < 1 || static_cast<size_t>(index) > shared->size()) throw LateFailure{E_INVALIDARG, u"Invalid index"};
        // Later items move down by one: after removing 1 from a, b, item 1 is b.
        shared->erase(shared->begin() + (index - 1));
        return _variant_t();
      })
      .OnMethod(u"Post", [shared, failures, sizes](LateCall&) {
        // With a counter of 2, the first two Posts throw and the third succeeds. A failed Post
        // leaves the items alone and records no size.
        if (*failures > 0) {
          --*failures;
          throw LateFailure{E_FAIL, u"Post failed"};
        }
        // Items stay in the list after a Post, so the sizes are running totals: three adds, Post,
        // two more adds and Post record 3 and 5.
        sizes->push_back(shared->size());
        return _variant_t();
      })
      .OnMethod(u"Refresh", [](LateCall&) { return _variant_t(); });
}

FakeFactory::FakeFactory(std::shared_ptr<LateJournal> journal_in, std::u16string name) : journal(journal_in) {
  object = LateObject::Make(name, journal);
  filter = LateObject::Make(name + u".Filter", journal);
  FakeFactory* self = this;
  // Asks `newList` at call time, so a test may set it after construction; when unset, the list is
  // empty. `made` ends here, but the variant keeps its object alive and the handlers keep its
  // items.
  const auto list = [self](const Conditions& conditions) {
    std::vector<_variant_t> items = self->newList ? self->newList(conditions) : std::vector<_variant_t>{};
    FakeList made(self->journal, u"List", std::move(items));
    return _variant_t(static_cast<IDispatch*>(made.object));
  };
  // Conditions add up over the factory's life. Writing a field again replaces its condition, and
  // NewList does not reset them.
  filter->OnPut(u"Filter", [self](LateCall& call) { self->conditions[call.Text(0)] = call.Text(1); })
      .OnPut(u"OrderDirection", [](LateCall&) {})
      .OnMethod(u"NewList", [self, list](LateCall&) { return list(self->conditions); });
  CComPtr<LateObject> filterObject = filter;
  object
      ->OnGet(u"Item", [self](LateCall& call) {
        auto found = self->items.find(call.Int(0));
        if (found == self->items.end()) throw LateFailure{E_INVALIDARG, u"No such item"};
        return found->second;
      })
      .OnMethod(u"NewList", [list](LateCall& call) { return list(Conditions{{u"", call.Text(0)}}); })
      .OnGet(u"Filter", [filterObject](LateCall&) { return _variant_t(static_cast<IDispatch*>(filterObject)); })
      .OnGet(u"Fields", [self](LateCall&) { return self->fields; });
}

CComPtr<LateObject> MakeField(std::shared_ptr<LateJournal> journal, std::u16string label, std::u16string column,
                              bool active, long size) {
  CComPtr<LateObject> property = LateObject::Make(u"Property", journal);
  property->Value(u"UserLabel", _variant_t(label.c_str()))
      .Value(u"DBColumnName", _variant_t(column.c_str()))
      .Value(u"IsActive", _variant_t(active))
      .Value(u"FieldSize", _variant_t(size));
  CComPtr<LateObject> field = LateObject::Make(u"Field_" + column, journal);
  // The stored variant holds the reference that keeps the property object alive, and every read
  // hands out that same object.
  field->Value(u"Property", _variant_t(static_cast<IDispatch*>(property)));
  return field;
}

FakeRun::FakeRun(std::shared_ptr<LateJournal> journal, long id) : run(journal, u"Run" + Number(id), id) {
  stepFactory = LateObject::Make(u"Steps", journal);
  auto madeLists = lists;
  auto failures = postFailures;
  // Held only by the AddItem handler, so step numbers run on across all of the run's lists.
  auto stepCount = std::make_shared<long>(0);
  stepFactory
      ->OnMethod(u"NewList", [journal, madeLists, failures](LateCall&) {
        // The failure counter is shared by the run's lists, so a count of 2 is used up by the next
        // two Posts, whichever lists they come from.
        FakeList list(journal, u"StepList" + Number(static_cast<long>(madeLists->size() + 1)), {}, failures);
        // The stored copy shares its items and posted sizes with the list handed out, so tests see
        // later adds and Posts through `lists`.
        madeLists->push_back(list);
        return _variant_t(static_cast<IDispatch*>(list.object));
      })
      .OnMethod(u"AddItem", [journal, stepCount](LateCall&) {
        FakeEntity step(journal, u"Step" + Number(++*stepCount), *stepCount);
        // The empty handler makes the property writable. Without it the write would fail with
        // DISP_E_MEMBERNOTFOUND; the journal records the value either way.
        step.object->OnPut(u"CreationMode", [](LateCall&) {});
        return _variant_t(static_cast<IDispatch*>(step.object));
      });
  CComPtr<LateObject> factory = stepFactory;
  run.object->OnGet(u"StepFactory", [factory](LateCall&) { return _variant_t(static_cast<IDispatch*>(factory)); });
}

}  // namespace kxtest
