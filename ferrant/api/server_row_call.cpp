/*
 * Carries one generated member's call to the server and its answer back into the caller's out
 * parameters. CallServerRowOn checks and clears the outs, then, inside the error boundary, Send
 * converts the arguments and calls the transport object, and the answer values are assigned. The
 * row's flags choose the session check, the file transfer and what becomes of the object's project
 * session id. If anything raises on the way, a guard frees the texts and variants already handed
 * out.
 */
#include "api/server_row_call.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kx/bstr.h"
#include "kx/variant.h"
#include "transport/com_values.h"
#include "transport/error_conversion.h"
#include "transport/file_transfer_thread.h"
#include "transport/quillon_com_object.h"

namespace {

// Frees what an out received, leaving it as Clear would.
void Release(const TServerOut& out) {
  if (out.IsNull()) return;
  switch (out.Kind()) {
    case TKxValueKind::WideString:
    case TKxValueKind::AnsiString: {
      BSTR* target = static_cast<BSTR*>(out.Target());
      SysFreeString(*target);
      *target = nullptr;
      break;
    }
    case TKxValueKind::Variant:
      VariantClear(static_cast<VARIANT*>(out.Target()));
      break;
    // A number or boolean already assigned stays as it is, as there is nothing to free.
    default:
      break;
  }
}

// Empties the outs again unless the call got through.
class OutsGuard {
 public:
  // Keeps a reference to the call, so it must not outlive it. The destructor does its work unless
  // Done was reached, which covers exceptions from any step in between.
  explicit OutsGuard(const TServerCall& call) : call_(call) {}
  ~OutsGuard() {
    if (done_) return;
    for (const TServerOut& out : call_.Outs) Release(out);
  }
  void Done() { done_ = true; }

 private:
  const TServerCall& call_;
  bool done_ = false;
};

std::vector<CComVariant> Send(TQuillonComObject& object, const TServerFunctionRow& row, const TServerCall& call) {
  std::vector<TKxArg> arguments;
  arguments.reserve(call.Arguments.size());
  for (const TServerIn& in : call.Arguments) arguments.push_back(in.ToArg());
  const uint8_t flags = row.SessionCheck() ? kCallFlagsChecked : kCallFlagsUnchecked;
  // Declared at function level because CallServer gets a pointer to it, which must stay valid
  // until that call returns. It stays empty, and the pointer null, for rows without a file.
  std::optional<TFileTransferThreadFactory> transfer;
  if (row.IsFileTransfer()) {
    TFileTransferParameters parameters;
    // A row with both transfer flags set counts as a download.
    parameters.Direction = row.Has(kServerRowDownload) ? TTransferDirection::Download : TTransferDirection::Upload;
    parameters.FileName = BstrText(call.FileName);
    transfer.emplace(std::move(parameters));
  }
  return object.CallServer(row.Function, arguments, row.Answers, flags, kDefaultTimeoutName,
                           transfer ? &*transfer : nullptr);
}

}  // namespace

HRESULT CallServerRowOn(TQuillonComObject& object, REFIID errorIid, const TServerFunctionRow& row,
                        const TServerCall& call) noexcept {
  // All outs are checked before the first is cleared, so E_POINTER leaves every one of them
  // untouched.
  for (const TServerOut& out : call.Outs)
    if (out.IsNull()) return E_POINTER;
  for (const TServerOut& out : call.Outs) out.Clear();
  const std::u16string source(object.ClassName());
  return QuillonComBoundary(errorIid, source.c_str(), [&] {
    OutsGuard guard(call);
    std::vector<CComVariant> values;
    // The reset is due on failure too, so it is done here before rethrowing and once more below
    // for success.
    try {
      values = Send(object, row, call);
    } catch (...) {
      if (row.Has(kServerRowResetsProjectSession)) object.SetProjectSessionId(-1);
      throw;
    }
    if (row.Has(kServerRowResetsProjectSession)) object.SetProjectSessionId(-1);
    // The id is the value right after the outs: with OutCount 2 it is values[2], the third answer.
    // If it is absent or VT_EMPTY, the object's id is not set here. This runs after the reset, so
    // in a row with both flags the answered id wins.
    if (row.Has(kServerRowKeepsProjectSession) && values.size() > row.OutCount &&
        values[row.OutCount].vt != VT_EMPTY)
      object.SetProjectSessionId(static_cast<int32_t>(OutNumber(values[row.OutCount])));
    // The smallest of the three bounds both indexes. With three outs but two values, count is 2
    // and the third out stays as Clear left it, still with S_OK.
    const size_t count = std::min<size_t>({row.OutCount, call.Outs.size(), values.size()});
    for (size_t i = 0; i < count; ++i) {
      const HRESULT hr = call.Outs[i].Assign(values[i]);
      // If the second value fails to convert, the guard also frees a text already given to the
      // first out.
      if (FAILED(hr))
        throw EOleSysError(u"The answer of " + std::u16string(row.Function) + u" holds a value of the wrong kind.", hr);
    }
    // Must follow the last assignment; from here on the caller owns the values.
    guard.Done();
    return S_OK;
  });
}
