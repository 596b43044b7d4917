#pragma once
// Allocation-failure injection for one process: every allocation that goes
// through libcrypto (OPENSSL_malloc, _zalloc, _realloc, and the secure heap,
// which falls back to them when no secure heap is set up) and every one that
// libvorn-pqc makes itself (malloc, calloc, posix_memalign, new(nothrow))
// is counted while a window is armed, and the n-th of them fails. Every
// block is also tracked from allocation to release, so that what one run
// leaves behind can be listed.
//
// install_openssl_hooks() must run before libcrypto allocates anything (the
// first lines of main); hook_library() patches libvorn-pqc's own entries of
// its global offset table, so only the library's calls are redirected, and
// may be called again once more objects are loaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::alloctest {

enum class Source { OpenSSL, Library };

// false when libcrypto has already allocated (the hooks cannot be set).
bool install_openssl_hooks();
// Patches every loaded copy of libvorn-pqc not patched yet; the number of
// copies patched so far (0 where the ELF layout is not one this reads).
int hook_library();

// Where an allocation was asked for: the file and line OpenSSL passes, or
// the library's code address as a symbol and offset.
struct Site {
  Source source = Source::OpenSSL;
  std::string where;
  // For the refused allocation: the innermost frame of vornprovider's code
  // on the stack ("vornprovider.so+0x..."), empty when the provider was not
  // on it (libcrypto failing in its own code, between provider calls).
  std::string provider_frame;
};

// Blocks held by libcrypto's error queues (see Trial::live_blocks).
size_t error_queue_blocks();

struct LiveBlock {
  Site site;
  size_t size = 0;
  // Allocated by libcrypto's own code (which keeps caches) rather than by
  // the provider, the library or the test.
  bool in_libcrypto = false;
};

// One trial: every allocation made between begin() and end() is tagged
// with the trial, and the ones that are counted (while armed) may fail.
class Trial {
 public:
  // fail_at = 0: nothing fails (a dry run); n: the n-th counted allocation.
  explicit Trial(uint64_t fail_at);
  ~Trial();
  Trial(const Trial&) = delete;
  Trial& operator=(const Trial&) = delete;

  // Runs f with counting (and the failure) on, in this thread only.
  template <class F>
  auto armed(F&& f) {
    struct Off {
      Trial* t;
      ~Off() { t->disarm(); }
    } off{this};
    arm();
    return f();
  }

  uint64_t counted() const;  // allocations made while armed
  bool injected() const;     // the n-th allocation came and was refused
  Site failed_site() const;  // which one it was
  // Blocks allocated during the trial and not released yet, less the blocks
  // of earlier trials it released: what the trial added to the heap. (A
  // long-lived structure may replace an old block with a new one.)
  int64_t growth() const;
  // Blocks allocated during the trial and not released yet, but for the
  // text buffers the thread's error queue keeps for reuse.
  std::vector<LiveBlock> live_blocks() const;

 private:
  void arm();
  void disarm();
  uint64_t id_;
};

}  // namespace vorn::alloctest
