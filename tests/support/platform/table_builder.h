// Dispatch tables made at run time for tests of the lookup over tables: any number of members,
// any names (non-ASCII ones too), chains of tables. Every member takes LONG arguments named as
// given (at most 12) and returns, as a LONG retval, the sum of its arguments with each one
// weighted by its position (1*a1 + 2*a2 + ...), so a result shows which argument went where.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "kx/dispatch/table_dispatch.h"

class TableBuilder {
 public:
  struct Member {
    std::u16string name;
    DISPID dispid;
    WORD kind = DISPATCH_METHOD;
    std::vector<std::u16string> params = {};
  };

  explicit TableBuilder(std::vector<Member> members, const KxDispTable* base = nullptr)
      : members_(std::move(members)) {
    for (const Member& m : members_) {
      std::vector<KxDispParam>& params = params_.emplace_back();
      for (const std::u16string& p : m.params) params.push_back({p.c_str(), VT_I4, nullptr, KX_PARAM_IN, {}});
      params.push_back({u"result", VT_I4, nullptr, KX_PARAM_OUT | KX_PARAM_RETVAL, {}});
      rows_.push_back({m.name.c_str(), m.dispid, m.kind, params.data(), static_cast<UINT>(params.size()),
                       ThunkFor(m.params.size())});
    }
    table_ = {u"Built", &IID_IDispatch, base, base != nullptr ? &Same : nullptr, rows_.data(),
              static_cast<UINT>(rows_.size())};
  }
  TableBuilder(const TableBuilder&) = delete;
  TableBuilder& operator=(const TableBuilder&) = delete;

  const KxDispTable& table() const { return table_; }

 private:
  template <size_t N>
  static HRESULT Weighted(void*, void* const* args) {
    LONG sum = 0;
    for (size_t i = 0; i < N; ++i) sum += static_cast<LONG>(i + 1) * *static_cast<LONG*>(args[i]);
    *static_cast<LONG*>(args[N]) = sum;
    return S_OK;
  }
  template <size_t... I>
  static KxDispThunk ThunkFor(size_t arguments, std::index_sequence<I...>) {
    static const KxDispThunk thunks[] = {&Weighted<I>...};
    return arguments < sizeof...(I) ? thunks[arguments] : nullptr;
  }
  static KxDispThunk ThunkFor(size_t arguments) { return ThunkFor(arguments, std::make_index_sequence<13>()); }
  static void* Same(void* object) { return object; }

  std::vector<Member> members_;
  std::deque<std::vector<KxDispParam>> params_;
  std::vector<KxDispMember> rows_;
  KxDispTable table_ = {};
};
