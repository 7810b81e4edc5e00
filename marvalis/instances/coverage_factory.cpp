// The coverage factories' AddItem, list fetch, deletion with its count notifications, and the
// making of coverage entities.
#include "instances/coverage_factory.h"

#include <atomic>

#include "connection/event_refusal.h"
#include "connection/project_data.h"
#include "framework/factory_adding_scope.h"
#include "framework/factory_com_part.h"
#include "framework/kx_base_field.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr LONG kRequirementType = 7;
constexpr LONG kTestType = 10;
constexpr LONG kCoverCountEvent = 11;      // an entity's coverage count changed
constexpr LONG kInvalidCoverage = 1283;    // TEST_E_COV_DELETE
constexpr UINT kCoverageInvalidObjectText = 235;   // "Invalid object has been passed."

// Both are null until a builder is set. They are atomic so that one thread can set a builder while
// another loads it for a fetch.
std::atomic<CoverageRequestBuilder> g_coveringRequest{nullptr};
std::atomic<CoverageRequestBuilder> g_requirementRequest{nullptr};

// Recognises an empty value given directly or through one VARIANT reference. A reference to
// VT_NULL is not followed, so AddItem answers it with the coverage error.
bool IsEmptyCoverageData(const VARIANT& data) {
  if (data.vt == VT_EMPTY) return true;
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal && data.pvarVal->vt == VT_EMPTY;
}

// A count missing from the reply reaches the subscribers as an empty text.
CBstr ValueText(const CFRec& record, const WCHAR* name) {
  const WCHAR* value = record.GetValue(name);
  return CBstr(value ? value : u"");
}

}  // namespace

namespace Global {

// The builder being replaced is returned, so the caller can put it back later.
CoverageRequestBuilder SetCoverageRequestBuilder(CoverageRequestBuilder builder) {
  return g_coveringRequest.exchange(builder);
}

CoverageRequestBuilder SetReqCoverageRequestBuilder(CoverageRequestBuilder builder) {
  return g_requirementRequest.exchange(builder);
}

}  // namespace Global

HRESULT CCoverageFactoryPart::AddItem(VARIANT itemData, IDispatch** item) {
  return KxPartMethod(com_.Site(), "AddItem", [&]() -> HRESULT {
    CBaseFactory::LockGuard lock(factory_);
    // Runs before the check of item, so a refusal is answered even when the out pointer is null.
    HRESULT hr = factory_.VerifyAddItem();
    if (FAILED(hr)) return hr;
    if (!item) return E_POINTER;
    *item = nullptr;
    // Lives until the lambda returns, so it spans BeforeAddItem, the argument checks and
    // AddNewItem, on failure as well as success.
    CFactoryAddingScope adding(factory_);
    hr = factory_.BeforeAddItem();
    if (FAILED(hr)) return hr;
    if (IsEmptyCoverageData(itemData)) return E_INVALIDARG;
    if (itemData.vt != VT_NULL)
      return Global::MakeKxError(kInvalidCoverage, kCoverageInvalidObjectText, coverage_.Source(), KxIidOf<IBaseFactory>());
    return coverage_.AddNewItem(item);
  });
}

HRESULT CCoverageFactoryPart::FetchList(CFactoryFetchContext& context) {
  // Loaded once and captured by value: the pointer checked for null is the one the fetch calls,
  // even if another builder is set meanwhile.
  const CoverageRequestBuilder builder = (ofRequirement_ ? g_requirementRequest : g_coveringRequest).load();
  if (!builder) return com_.LeftOpen(u"The coverage request");
  return coverage_.FetchList(context, coverage_.FetchRange(),
                             [this, builder](const CBstr& filter, const CBstr& fieldNames, LONG limit, CFRec& request,
                                             CGroupingMap& groupingMap) {
                               return builder(factory_, filter, fieldNames, limit, request, groupingMap);
                             });
}

// Removes the coverage in one server call, then works through the reply. Its first record carries
// the owner's own count; each later one names a requirement or a test together with its count,
// which is passed to the subscribers of that entity.
HRESULT CCoverageFactoryPart::DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  return KxDataPartCall(factory_, [&]() -> HRESULT {
    CFRec request;
    coverage_.AddContext(request, kKxDeleteField);
    request.AddItem(u"IDS", ids.GetString());
    record = coverage_.Call(coverage_.Facts().remove, request);
    // The server removed what it was asked to: those entities leave the object cache.
    deletedIds = ids;

    CBstr ownerKey;
    {
      CBaseFactory::LockGuard lock(factory_);
      ownerKey = factory_.OwnerKey().id;
    }
    const ProjectDataRef project = factory_.ProjectData();
    // From here on an error is answered with record and deletedIds already filled, since the
    // server has done the removal.
    if (project.IsNull()) return factory_.MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CRemApiLinkXPtr link = factory_.Link();
    CFRec reply(record);
    // This read must precede the loop, as it consumes the owner's record; otherwise the loop would
    // take that record for a linked entity.
    const CBstr ownerCount = reply.ReadRecord() == 1 ? ValueText(reply, u"COVER_COUNT") : CBstr();
    while (reply.ReadRecord() == 1) {
      // The presence of REQID decides the kind. A record with TESTID 5 and TEST_COVER_COUNT 3
      // notifies type 10 with event 11 and the text "3", under a key made from the owner's key,
      // the number 5 and "TEST".
      const bool requirement = reply.IsAttribute(u"REQID");
      const LONG number = reply.GetLongValue(requirement ? u"REQID" : u"TESTID");
      const CBstr key = CExtensibleID::ReplaceNumericId(ownerKey, number, CBstr(requirement ? u"REQ" : u"TEST"));
      CBstr count = ValueText(reply, requirement ? u"COVER_COUNT" : u"TEST_COVER_COUNT");
      const LONG result =
          project->NotifySubscribers(requirement ? kRequirementType : kTestType, key, kCoverCountEvent, count, &link);
      // The first negative answer ends the work, leaving the remaining records and the owner
      // unannounced; zero and positive answers let it go on.
      if (result < 0) return result;
    }
    // The owner's count, set aside before the loop, goes out last, and the answer to it becomes
    // the method's result.
    CBstr count = ownerCount;
    return project->NotifySubscribers(kRequirementType, ownerKey, kCoverCountEvent, count, &link);
  });
}

HRESULT CCoverageFactoryPart::InitNewItem(CKxBaseField* entity, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  CBstr ownerKey;
  {
    // The key is copied in its own block so that the factory's lock is free again before the
    // entity is called.
    CBaseFactory::LockGuard lock(factory_);
    ownerKey = factory_.OwnerKey().id;
  }
  // The variant owns its text and frees it on leaving, also when InitNewItem fails or throws.
  const _variant_t owner(ownerKey.GetString());
  return entity->InitNewItem(owner, link);
}
