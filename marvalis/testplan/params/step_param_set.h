// CStepParamSet: the parameter values of one owner (a test, design step, test instance, run or
// run step) loaded all at once into a parameter collection, changed there, and saved in one post
// request and one removal request. The step-parameter COM object and the test's parameters rest on
// it; the server is reached through IStepParamServer, which the owner of the set provides.
//
// Owner types: 4 design step, 8 run, 9 run step, 10 test, 12 test instance. A run and a run step
// send nothing on Save: their requests wait as the pending post and removal records, which the run
// or run step sends after its own post.
//
// Locks: every operation holds the collection's lock (Collection().Lock()) for its whole run,
// server calls included; the caller tells the owner entity of a save after the lock was left.
#pragma once

#include <string>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"
#include "testplan/params/param_collection.h"

// The server functions a set calls: "GetStepParams" (the server's own function), and the generic
// calls "GetHistStepParams", "PostSimpleKeyEntity" and "DeleteSimpleKeyEntity".
class IStepParamServer {
 public:
  virtual ~IStepParamServer() = default;
  virtual HRESULT Call(const WCHAR* function, const CBstr& request, CBstr& reply) = 0;
};

// The owner of a set: its type, its keys (key 1 the test, key 2 the owner entity, key 3 the
// instance or -1) and the table of its type (SP_ENTITY).
struct StepParamOwner {
  LONG type = -1;
  LONG key1 = -1;
  LONG key2 = -1;
  LONG key3 = -1;
  CBstr table;
};

class CStepParamSet {
 public:
  static constexpr LONG kRunOwner = 8;
  static constexpr LONG kRunStepOwner = 9;
  static constexpr LONG kTestOwner = 10;

  CParamCollection& Collection() { return collection_; }
  StepParamOwner Owner();

  // Stores the owner and asks the server for the owner's parameters ("GetHistStepParams" with
  // VERSION_NUMBER when `history`, else "GetStepParams"); on success the collection holds them.
  // A failed call is answered and leaves the collection as it was.
  HRESULT Load(const StepParamOwner& owner, LONG version, bool history, IStepParamServer& server);
  // The same from a text the owner already holds, without a server call (key 3 becomes -1);
  // "Empty" (any case) holds no parameters.
  void LoadFromText(const StepParamOwner& owner, const CBstr& text);

  // Sends the changed values: one post request with a record per changed value that is not null,
  // one removal request with the value rows of the cleared ones. A run's or run step's requests
  // join the pending records instead. The modified marks of the items whose request succeeded are
  // cleared, also when a later request fails; `stored` tells whether anything was sent or kept
  // (the owner is then to be told).
  HRESULT Save(IStepParamServer& server, bool* stored);

  // The requests a run or run step keeps until it posts itself (empty when none).
  CBstr PendingRecord();
  CBstr PendingRemovalRecord();
  void ClearPendingRecords();

  // The test a prefixed parameter name comes from: the number before its "~"; -1 when the name
  // has no "~" after its first character.
  static LONG TestOfPrefixedName(const std::u16string& name);

 private:
  // The owner's parameters from the records of `reply`, into a newly initialised collection.
  void Fill(const StepParamOwner& owner, const CBstr& reply);
  CBstr LoadRequest(LONG version, bool history) const;
  CBstr PostRecordOf(const ParamItem& item) const;
  CBstr RemovalRequest(const std::u16string& ids) const;
  // The owner key of the removal and of a new row: key 2 when above 0, else key 1.
  LONG OwnerKey() const { return owner_.key2 > 0 ? owner_.key2 : owner_.key1; }
  void KeepPending(const CBstr& post, const std::u16string& ids);

  StepParamOwner owner_;
  CBstr pendingPost_;
  CBstr pendingRemoval_;
  CParamCollection collection_;
};
