/*
 * Obtains and returns one aligned block, the struct itself recording which heap served it. A null
 * raw marks an empty block, so releasing after a failed allocation, or twice, does nothing.
 * Allocation overwrites the struct unread, so a block still held must be released first.
 */
#include "platform/secret_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform/secure.h"

namespace vorn::platform {

namespace {
constexpr size_t kAlign = 64;
}

bool block_allocate(SecretBlock* b, size_t size, bool lock, const VORN_SECRET_ALLOCATOR* allocator) noexcept {
  *b = SecretBlock{};
  b->size = size;
  if (allocator != nullptr && allocator->alloc != nullptr && allocator->release != nullptr) {
    // No alignment is promised by a caller's allocator: room to align.
    b->allocator = *allocator;
    b->raw_size = size + kAlign - 1;
    b->raw = allocator->alloc(allocator->arg, b->raw_size);
    if (b->raw == nullptr) return false;
    // Rounds up to a multiple of 64: raw 0x1010 gives 0x1040, skipping 48 bytes. At most 63 are
    // skipped, which the padding covers.
    const uintptr_t at = (reinterpret_cast<uintptr_t>(b->raw) + kAlign - 1) & ~uintptr_t{kAlign - 1};
    b->body = reinterpret_cast<void*>(at);
    return true;
  }
  if (posix_memalign(&b->raw, kAlign, size) != 0) {
    b->raw = nullptr;
    return false;
  }
  b->body = b->raw;
  b->raw_size = size;
  // Best effort, as secure_alloc: an unlocked block is still usable.
  b->locked = lock && mlock(b->body, size) == 0;
  return true;
}

void block_release(SecretBlock* b) noexcept {
  if (b->raw == nullptr) return;
  secure_wipe(b->body, b->size);
  // A stored alloc marks the caller's heap, which gets back raw and raw_size, not the aligned
  // body.
  if (b->allocator.alloc != nullptr) {
    b->allocator.release(b->allocator.arg, b->raw, b->raw_size);
  } else {
    // Unlocked only after the wipe, so the key cannot be swapped out in between.
    if (b->locked) (void)munlock(b->body, b->size);
    std::free(b->raw);
  }
  *b = SecretBlock{};
}

}  // namespace vorn::platform
