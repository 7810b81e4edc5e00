// What a project's object cache asks of a cached entity data object. The entity data object
// implements it; the cache holds the entity through RefPtr<ICachedEntity>.
//
// Both questions are asked while the cache's own lock (and, for the purge sweep, the project
// data's lock) is held, where the entity's lock must not be taken (the entity's lock comes first
// in the lock order). So the answers come from state the entity keeps atomically and take no
// lock; they may be stale by the time the caller acts, which the cache tolerates (a spared entry
// is only kept longer, and an entry nobody else holds cannot become held while the cache's lock
// is held).
#pragma once

class ICachedEntity {
 public:
  virtual ~ICachedEntity() = default;
  // True while something besides the cache holds the entity (a COM client, a list, another
  // entity).
  virtual bool IsHeldElsewhere() const = 0;
  // True while the entity has field changes not yet posted.
  virtual bool HasUnsavedChanges() const = 0;
};
