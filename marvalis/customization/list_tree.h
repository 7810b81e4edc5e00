// What the lists and nodes of one lists section share: one lock over the whole section (its
// sequence of lists, the lists' node maps, the trees and every node's values), and the weak
// references by which a node names its father and its list.
//
// A weak reference is the target's anchor: the target clears it when its last reference goes,
// both under the tree lock, so a holder that reads the anchor under that lock either finds a live
// object and counts it, or finds none. A node kept by a client after its father or list is gone
// thus answers as a node without them.
#pragma once

#include <memory>
#include <mutex>

typedef std::recursive_mutex ListTreeMutex;
typedef std::shared_ptr<ListTreeMutex> ListTreeLock;
typedef std::lock_guard<ListTreeMutex> ListTreeGuard;

template <class T>
struct ListWeakAnchor {
  explicit ListWeakAnchor(T* object) : target(object) {}
  T* target;  // null once the object is gone; read and cleared under the tree lock
};

template <class T>
using ListWeakRef = std::shared_ptr<ListWeakAnchor<T>>;
