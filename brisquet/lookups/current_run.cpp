/*
 * Buffers the steps of one run and posts them in blocks of 30. add_step switches to the run it is
 * given, opens a step list when none is held, fills a new step and appends it; flush_steps posts
 * the list and lets go of it. Step numbers count on from one full block to the next, and the field
 * accessors turn them into positions in the held block. An empty steps_ means that no block is
 * open.
 */
#include "lookups/current_run.h"

#include "frame/gates.h"
#include "frame/late_bound.h"
#include "frame/module_state.h"
#include "kx/clock.h"
#include "kx/oledate.h"
#include "log/api_call_log.h"
#include "lookups/session_objects.h"
#include "text/date_texts.h"

namespace {

constexpr int32_t kBlockSize = 30;

CComPtr<IDispatch> ObjectOf(const _variant_t& value) {
  return value.vt == VT_DISPATCH ? CComPtr<IDispatch>(value.pdispVal) : CComPtr<IDispatch>();
}

DATE LocalClock() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  DOUBLE value = 0;
  SystemTimeToVariantTime(&now, &value);
  return value;
}

DATE DateOf(const _variant_t& value) {
  _variant_t date;
  const HRESULT hr = VariantChangeType(&date, &value, 0, VT_DATE);
  if (FAILED(hr)) _com_issue_error(hr);
  return date.date;
}

void PutField(IDispatch* entity, const char16_t* field, const _variant_t& value) {
  LatePut(entity, u"Field", value, {LateArg(field)});
}

}  // namespace

Tcurr_run::~Tcurr_run() {
  try {
    flush_steps();
  } catch (...) {
  }
}

void Tcurr_run::OpenBlock() {
  CComPtr<IDispatch> factory = LateObjectOf(LateGet(ObjectOf(run_), u"StepFactory"));
  steps_ = LateMethod(factory, u"NewList", {LateArg(u"[empty]")});
}

int32_t Tcurr_run::add_step(const _variant_t& run, const std::u16string& name, const std::u16string& status,
                            const std::u16string& description, const std::u16string& path, int32_t lineNumber,
                            int32_t creationMode, DATE time) {
  CComPtr<IDispatch> runObject = ObjectOf(run);
  if (!runObject) return -1;
  CComPtr<IDispatch> held = ObjectOf(run_);
  // Runs are compared by ID, not by pointer, so another object for the same run continues the open
  // block.
  if (!held || LateInt(LateGet(runObject, u"ID")) != LateInt(LateGet(held, u"ID"))) {
    flush_steps();
    run_ = run;
    counter_ = 0;
    OpenBlock();
  } else {
    // A flush from outside left the run without a block; numbering restarts at 1, which keeps
    // number and position in the new block in step.
    if (!ObjectOf(steps_)) {
      OpenBlock();
      counter_ = 0;
    }
    // counter_ runs on here: after 30 steps the next is number 31, at position 1 of the new block.
    if (LateInt(LateGet(ObjectOf(steps_), u"Count")) >= kBlockSize) {
      flush_steps();
      OpenBlock();
    }
  }
  CComPtr<IDispatch> factory = LateObjectOf(LateGet(ObjectOf(run_), u"StepFactory"));
  _variant_t none;
  none.vt = VT_NULL;
  CComPtr<IDispatch> step = LateObjectOf(LateMethod(factory, u"AddItem", {none}));
  PutField(step, u"ST_STEP_NAME", LateArg(name));
  PutField(step, u"ST_STATUS", LateArg(status));
  PutField(step, u"ST_DESCRIPTION", LateArg(description));
  PutField(step, u"ST_PATH", LateArg(path));
  PutField(step, u"ST_LINE_NO", LateArg(lineNumber));
  try {
    SetExecutionTime(step, time);
  } catch (...) {
  }
  if (creationMode > -50) LatePut(step, u"CreationMode", LateArg(creationMode));
  LateMethod(ObjectOf(steps_), u"Add", {_variant_t(static_cast<IDispatch*>(step))});
  // Counted only once the list has taken the step, so an earlier exception uses up no number.
  return ++counter_;
}

void Tcurr_run::SetExecutionTime(IDispatch* step, DATE time) {
  IDispatch* connection = CurrentConnection();
  if (!connection) return;
  const int32_t version = FlatApi().version;
  DATE when = time;
  if (time == -1) when = From750(version) ? DateOf(LateGet(connection, u"ServerTime")) : LocalClock();
  if (!From750(version)) {
    PutField(step, u"ST_EXECUTION_DATE", LateArg(FormatDateMDY(when)));
    PutField(step, u"ST_EXECUTION_TIME", LateArg(FormatTimeHMS(when)));
    return;
  }
  _variant_t date;
  date.vt = VT_DATE;
  date.date = when;
  PutField(step, u"ST_EXECUTION_DATE", date);
  PutField(step, u"ST_EXECUTION_TIME", date);
  ApiCallLog().LogMessage(u"Tcurr_run.add_step: setting Step Date = " + FormatDateMDY(when) + u"; Time = " +
                          FormatTimeHMS(when));
}

void Tcurr_run::flush_steps() {
  CComPtr<IDispatch> steps = ObjectOf(steps_);
  if (steps) LateMethod(steps, u"Post");
  // Not reached when Post throws: the list is then kept for the next flush.
  steps_.Clear();
}

// Discards the block without posting it. VariantClear returns its failure, where _variant_t::Clear
// would throw. counter_ can stay, since add_step resets it when no run is held.
void Tcurr_run::Drop() noexcept {
  VariantClear(&steps_);
  VariantClear(&run_);
}

void Tcurr_run::get_block_bounds(int32_t& first, int32_t& last) const {
  // At 31 steps, (30 / 30) * 30 + 1 gives 31 to 60; at 30, 29 / 30 is 0 and gives 1 to 30.
  first = ((counter_ - 1) / kBlockSize) * kBlockSize + 1;
  last = first + kBlockSize - 1;
}

void Tcurr_run::set_step_field(int32_t number, const std::u16string& field, const _variant_t& value) {
  try {
    CComPtr<IDispatch> steps = ObjectOf(steps_);
    // Number 35 gives 34 % 30 + 1 = 5; number 0 gives -1 + 1 = 0 and is turned away below.
    const int32_t position = ((number - 1) % kBlockSize) + 1;
    if (!steps || position <= 0 || position > LateInt(LateGet(steps, u"Count"))) return;
    PutField(LateObjectOf(LateMethod(steps, u"Item", {LateArg(position)})), field.c_str(), value);
  } catch (...) {
  }
}

void Tcurr_run::get_step_field(int32_t number, const std::u16string& field, std::u16string& text) const {
  text.clear();
  try {
    CComPtr<IDispatch> steps = ObjectOf(steps_);
    const int32_t position = ((number - 1) % kBlockSize) + 1;
    if (!steps || position <= 0 || position > LateInt(LateGet(steps, u"Count"))) return;
    CComPtr<IDispatch> step = LateObjectOf(LateMethod(steps, u"Item", {LateArg(position)}));
    text = LateText(LateGet(step, u"Field", {LateArg(field)}));
  } catch (...) {
    text.clear();
  }
}

int32_t Tcurr_run::run_test_instance() const {
  CComPtr<IDispatch> run = ObjectOf(run_);
  if (!run) return -1;
  try {
    return LateInt(LateGet(run, u"Field", {LateArg(u"RN_TEST_INSTANCE")}));
  } catch (...) {
    return -1;
  }
}

Tcurr_run& CurrentRun() {
  // The session owns the object, so the returned reference holds only while currentRun keeps it.
  std::unique_ptr<Tcurr_run>& run = Session().currentRun;
  if (!run) run = std::make_unique<Tcurr_run>();
  return *run;
}
