// Global memory blocks on the C heap, each known to one process-wide table so that a handle which
// is no live block is refused rather than followed.
#include "kx/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kx/lasterror.h"

namespace {

struct Block {
  void* data = nullptr;
  SIZE_T size = 0;
  bool moveable = false;
  ULONG locks = 0;
};

struct Blocks {
  std::mutex lock;
  std::unordered_map<HGLOBAL, Block> byHandle;
};

Blocks& TheBlocks() {
  static Blocks* blocks = new Blocks;  // outlives static destruction: modules free blocks late
  return *blocks;
}

void* Allocate(SIZE_T bytes, bool zero) {
  const SIZE_T real = bytes ? bytes : 1;
  return zero ? std::calloc(real, 1) : std::malloc(real);
}

Block* Find(Blocks& blocks, HGLOBAL handle) {
  auto found = blocks.byHandle.find(handle);
  return found == blocks.byHandle.end() ? nullptr : &found->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  Block block;
  block.data = Allocate(bytes, flags & GMEM_ZEROINIT);
  block.size = bytes;
  block.moveable = flags & GMEM_MOVEABLE;
  if (!block.data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A moveable block's handle is a cell of its own, so the data may move under it.
  HGLOBAL handle = block.data;
  if (block.moveable) {
    handle = std::malloc(1);
    if (!handle) {
      std::free(block.data);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  Blocks& blocks = TheBlocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  blocks.byHandle.emplace(handle, block);
  return handle;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  if (!memory) return nullptr;
  Block block;
  {
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    Block* found = Find(blocks, memory);
    if (!found) {
      SetLastError(ERROR_INVALID_HANDLE);
      return memory;
    }
    block = *found;
    blocks.byHandle.erase(memory);
  }
  std::free(block.data);
  if (block.moveable) std::free(memory);
  return nullptr;
}

LPVOID GlobalLock(HGLOBAL memory) {
  Blocks& blocks = TheBlocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  Block* block = Find(blocks, memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (block->moveable) ++block->locks;
  return block->data;
}

BOOL GlobalUnlock(HGLOBAL memory) {
  Blocks& blocks = TheBlocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  Block* block = Find(blocks, memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--block->locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  Blocks& blocks = TheBlocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  Block* block = Find(blocks, memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return block->size;
}

HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags) {
  Blocks& blocks = TheBlocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  Block* block = Find(blocks, memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A fixed block is its own address: it may only shrink in place, or move when allowed.
  if (!block->moveable && bytes > block->size && !(flags & GMEM_MOVEABLE)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Locked addresses stay valid: a locked block does not move.
  if (block->locks > 0 && bytes > block->size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bytes <= block->size && (!block->moveable || block->locks > 0)) {
    block->size = bytes;
    return memory;
  }
  void* data = Allocate(bytes, flags & GMEM_ZEROINIT);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(data, block->data, bytes < block->size ? bytes : block->size);
  std::free(block->data);
  block->data = data;
  block->size = bytes;
  if (block->moveable) return memory;
  Block moved = *block;
  blocks.byHandle.erase(memory);
  blocks.byHandle.emplace(data, moved);
  return data;
}
