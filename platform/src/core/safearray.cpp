// SAFEARRAYs of one or more dimensions. The element type is kept in a header in front of the
// descriptor. As on the designed platform, the descriptor keeps its bounds in reverse order
// (rgsabound[0] is the last dimension) and the data is laid out with the first dimension varying
// fastest; index vectors and the bounds handed to SafeArrayCreate are in dimension order.
#include "kx/safearray.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kx/bstr.h"
#include "kx/oaidl.h"
#include "variant_types.h"

namespace {

// Builds, indexes, copies, resizes and frees arrays whose elements may own strings, object
// references or variants. SafeArrayCreate allocates the zeroed data and a zeroed header with
// descriptor, and returns a pointer to the descriptor inside that block. The calls that need the
// type step back to the header, so they accept only arrays made here. CopyElement gives a
// destination its own share of a value and ReleaseElements gives that share up. A non-zero cLocks
// makes SafeArrayDestroy and SafeArrayRedim refuse, which keeps pvData valid for whoever holds the
// lock.
struct Block {
  VARTYPE vt;
  SAFEARRAY array;
};

// Limits the element count as well as the bytes. A count within it fits ULONG, and multiplying it
// by one more 32-bit bound still fits uint64_t.
constexpr uint64_t kMaxDataBytes = 0x7FFFFFFFull;

Block* BlockOf(SAFEARRAY* array) {
  return reinterpret_cast<Block*>(reinterpret_cast<unsigned char*>(array) - offsetof(Block, array));
}

// VT_EMPTY and VT_NULL are refused whatever IsScalarType says of them.
bool IsElementType(VARTYPE vt) {
  return vt == VT_VARIANT || (vt != VT_EMPTY && vt != VT_NULL && kx_variant::IsScalarType(vt));
}

// The flags only inform readers of the descriptor; copying and releasing go by the type in the
// header.
USHORT FeaturesOf(VARTYPE vt) {
  USHORT f = FADF_HAVEVARTYPE;
  if (vt == VT_BSTR) f |= FADF_BSTR;
  if (vt == VT_UNKNOWN) f |= FADF_UNKNOWN;
  if (vt == VT_DISPATCH) f |= FADF_DISPATCH;
  if (vt == VT_VARIANT) f |= FADF_VARIANT;
  return f;
}

VARTYPE TypeOf(SAFEARRAY* array) { return BlockOf(array)->vt; }

void* ElementAt(SAFEARRAY* array, ULONG offset) {
  return static_cast<unsigned char*>(array->pvData) + static_cast<size_t>(offset) * array->cbElements;
}

// Releases what elements [first, first + count) own and zeroes them.
void ReleaseElements(SAFEARRAY* array, ULONG first, ULONG count) {
  VARTYPE vt = TypeOf(array);
  for (ULONG i = first; i < first + count; ++i) {
    void* e = ElementAt(array, i);
    if (vt == VT_BSTR) SysFreeString(*static_cast<BSTR*>(e));
    if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && *static_cast<IUnknown**>(e)) (*static_cast<IUnknown**>(e))->Release();
    if (vt == VT_VARIANT) VariantClear(static_cast<VARIANT*>(e));
  }
  // Null pointers and VT_EMPTY variants are what remains, so releasing the same slots again does
  // nothing.
  if (count) std::memset(ElementAt(array, first), 0, static_cast<size_t>(count) * array->cbElements);
}

// Copies one element value into zeroed storage `to`.
HRESULT CopyElement(VARTYPE vt, const void* from, void* to, size_t size) {
  if (vt == VT_BSTR) {
    BSTR s = *static_cast<const BSTR*>(from);
    BSTR copy = nullptr;
    // Copying by byte length keeps embedded zeros and odd lengths. A null string stays null and is
    // not taken for a failed allocation.
    if (s && !(copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s)))) return E_OUTOFMEMORY;
    *static_cast<BSTR*>(to) = copy;
    return S_OK;
  }
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    IUnknown* p = *static_cast<IUnknown* const*>(from);
    // Both slots then refer to the same object, each with a reference of its own.
    if (p) p->AddRef();
    *static_cast<IUnknown**>(to) = p;
    return S_OK;
  }
  if (vt == VT_VARIANT) {
    // VariantCopy clears its destination first, so the destination must already be a valid
    // variant.
    VariantInit(static_cast<VARIANT*>(to));
    return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
  }
  std::memcpy(to, from, size);
  return S_OK;
}

// The bound of dimension `dim` (counted from 1).
SAFEARRAYBOUND& BoundOf(SAFEARRAY* array, UINT dim) { return array->rgsabound[array->cDims - dim]; }

// Elements in all dimensions together.
ULONG CountOf(SAFEARRAY* array) {
  uint64_t count = 1;
  for (UINT d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
  // The cast loses nothing, because creation and redimensioning keep the product within
  // kMaxDataBytes.
  return static_cast<ULONG>(count);
}

// Turns an index vector into an element number, adding each zero-based index times the product of
// the earlier dimensions' sizes. With sizes 2 and 3 and lower bounds 0, indices (1, 2) give 1*1 +
// 2*2 = 5, the last of six elements.
HRESULT OffsetOf(SAFEARRAY* array, const LONG* indices, ULONG& offset) {
  if (!array || !indices) return E_INVALIDARG;
  uint64_t at = 0;
  uint64_t stride = 1;
  for (UINT d = 1; d <= array->cDims; ++d) {
    const SAFEARRAYBOUND& bound = BoundOf(array, d);
    // The subtraction needs 64 bits: index 2000000000 with lower bound -2000000000 gives
    // 4000000000, which does not fit LONG.
    int64_t i = static_cast<int64_t>(indices[d - 1]) - bound.lLbound;
    if (i < 0 || i >= static_cast<int64_t>(bound.cElements)) return DISP_E_BADINDEX;
    at += static_cast<uint64_t>(i) * stride;
    stride *= bound.cElements;
  }
  offset = static_cast<ULONG>(at);
  return S_OK;
}

// The last index of a bound must stay within LONG.
bool BoundFits(const SAFEARRAYBOUND& bound) {
  return !bound.cElements || static_cast<int64_t>(bound.lLbound) + bound.cElements - 1 <= 0x7FFFFFFF;
}

// Zeroed memory doubles as valid empty elements: null strings, null interfaces and VT_EMPTY
// variants. An empty array still gets one byte, so a null result means failure.
void* AllocateData(ULONG count, ULONG element_size) {
  uint64_t bytes = static_cast<uint64_t>(count) * element_size;
  if (bytes > kMaxDataBytes) return nullptr;
  return std::calloc(bytes ? bytes : 1, 1);
}

}  // namespace

// Returns null for any bad argument as well as for lack of memory. The caller owns the array and
// gives it back through SafeArrayDestroy; the pointer is not the start of an allocation and must
// not go to free.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
  if (dims < 1 || dims > 0xFFFF || !bounds || !IsElementType(vt)) return nullptr;
  uint64_t count = 1;
  for (UINT d = 0; d < dims; ++d) {
    if (!BoundFits(bounds[d])) return nullptr;
    count *= bounds[d].cElements;
    // Checking after each factor keeps the running product from overflowing. A dimension of zero
    // elements makes the count zero for good, which is allowed.
    if (count > kMaxDataBytes) return nullptr;
  }
  ULONG size = static_cast<ULONG>(kx_variant::ValueSize(vt));
  void* data = AllocateData(static_cast<ULONG>(count), size);
  if (!data) return nullptr;
  // The descriptor already holds one bound, so only dims - 1 more are added. Zeroing also starts
  // the array with no locks.
  auto* block = static_cast<Block*>(std::calloc(1, sizeof(Block) + (dims - 1) * sizeof(SAFEARRAYBOUND)));
  if (!block) {
    std::free(data);
    return nullptr;
  }
  block->vt = vt;
  SAFEARRAY* array = &block->array;
  array->cDims = static_cast<USHORT>(dims);
  array->fFeatures = FeaturesOf(vt);
  array->cbElements = size;
  array->pvData = data;
  // Stores the bounds reversed: with two dimensions, bounds[0] lands in rgsabound[1].
  for (UINT d = 1; d <= dims; ++d) BoundOf(array, d) = bounds[d - 1];
  return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG count) {
  SAFEARRAYBOUND bound{count, lower_bound};
  return SafeArrayCreate(vt, 1, &bound);
}

// The elements must go before the data that holds them. A locked array is left whole, and null
// counts as success.
HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  if (array->cLocks) return DISP_E_ARRAYISLOCKED;
  ReleaseElements(array, 0, CountOf(array));
  std::free(array->pvData);
  std::free(BlockOf(array));
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (!array || !vt) return E_INVALIDARG;
  *vt = TypeOf(array);
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  *bound = BoundOf(array, dim).lLbound;
  return S_OK;
}

// An empty dimension reports one less than its lower bound: 0 elements from 0 give -1, while 3
// elements from 1 give 3.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = BoundOf(array, dim);
  *bound = static_cast<LONG>(static_cast<int64_t>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

// The caller receives an owned copy and must release it. Whatever the element storage held before
// is overwritten without being freed.
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* element) {
  ULONG offset = 0;
  if (HRESULT hr = OffsetOf(array, indices, offset); FAILED(hr)) return hr;
  if (!element) return E_INVALIDARG;
  return CopyElement(TypeOf(array), ElementAt(array, offset), element, array->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element) {
  ULONG offset = 0;
  if (HRESULT hr = OffsetOf(array, indices, offset); FAILED(hr)) return hr;
  VARTYPE vt = TypeOf(array);
  // BSTR and interface arrays take the value itself, everything else a pointer to it.
  const void* source = (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH) ? &element : element;
  // For strings and interfaces source points at the parameter itself, so a null value passes and
  // is stored as null. For other types null means there is nothing to read.
  if (!element && source == element) return E_INVALIDARG;
  alignas(VARIANT) unsigned char fresh[sizeof(VARIANT)] = {};
  // Copying before releasing leaves the old element intact if the copy fails, and lets a slot be
  // assigned the value it already holds.
  if (HRESULT hr = CopyElement(vt, source, fresh, array->cbElements); FAILED(hr)) return hr;
  ReleaseElements(array, offset, 1);
  // This moves ownership from the temporary into the slot, so the temporary must not be released
  // afterwards.
  std::memcpy(ElementAt(array, offset), fresh, array->cbElements);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  // One more lock would wrap the count to zero and make the array look unlocked.
  if (array->cLocks == 0xFFFFFFFFu) return E_UNEXPECTED;
  ++array->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

// Each success takes a lock that SafeArrayUnaccessData must give back; until then the array can be
// neither destroyed nor redimensioned.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  if (HRESULT hr = SafeArrayLock(array); FAILED(hr)) return hr;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

// The copy has its own elements and starts unlocked, even if the source is locked. A null source
// yields a null copy and success.
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  if (!array) return S_OK;
  VARTYPE vt = TypeOf(array);
  std::vector<SAFEARRAYBOUND> bounds(array->cDims);
  for (UINT d = 1; d <= array->cDims; ++d) bounds[d - 1] = BoundOf(array, d);
  SAFEARRAY* fresh = SafeArrayCreate(vt, array->cDims, bounds.data());
  if (!fresh) return E_OUTOFMEMORY;
  ULONG count = CountOf(array);
  for (ULONG i = 0; i < count; ++i) {
    if (HRESULT hr = CopyElement(vt, ElementAt(array, i), ElementAt(fresh, i), array->cbElements); FAILED(hr)) {
      // Elements not yet reached are still zero, so destroying the partial copy releases just what
      // was copied.
      SafeArrayDestroy(fresh);
      return hr;
    }
  }
  *copy = fresh;
  return S_OK;
}

// Only the last dimension changes (its elements are the outermost blocks of the data), so the
// kept elements stay where they are.
HRESULT SafeArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (array->cLocks) return DISP_E_ARRAYISLOCKED;
  if (!BoundFits(*bound)) return E_INVALIDARG;
  ULONG old_count = CountOf(array);
  uint64_t block = 1;  // elements of one index of the last dimension
  // rgsabound[0] is the last dimension, so starting at 1 multiplies the others. With one dimension
  // the block stays 1.
  for (UINT d = 1; d < array->cDims; ++d) block *= array->rgsabound[d].cElements;
  uint64_t new_count = block * bound->cElements;
  if (new_count > kMaxDataBytes) return E_OUTOFMEMORY;
  void* data = AllocateData(static_cast<ULONG>(new_count), array->cbElements);
  // Nothing has been changed up to here, so a failure leaves the array as it was.
  if (!data) return E_OUTOFMEMORY;
  ULONG kept = static_cast<ULONG>(old_count < new_count ? old_count : new_count);
  // Going from sizes 2 by 3 to 2 by 2 keeps four elements and releases those at offsets 4 and 5.
  // When growing, the added elements are the zeros from AllocateData.
  if (kept < old_count) ReleaseElements(array, kept, old_count - kept);
  // The kept elements change owner bytewise, so the old block is freed without releasing them.
  std::memcpy(data, array->pvData, static_cast<size_t>(kept) * array->cbElements);
  std::free(array->pvData);
  array->pvData = data;
  array->rgsabound[0] = *bound;
  return S_OK;
}
