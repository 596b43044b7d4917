/*
 * Makes one chosen allocation fail and keeps a ledger of live blocks, both for libcrypto, through
 * its replaceable memory functions, and for the libvorn-pqc.so object, whose relocation slots are
 * overwritten. An allocating hook first asks refuse(), which counts on an armed thread and picks
 * the call to fail, then calls the real allocator and records the block with track(); the freeing
 * hooks call untrack() before releasing. A Trial resets the shared counters and reads them back,
 * under the mutex in State. Install the libcrypto hooks before its first allocation, and patch the
 * library once it is loaded; opening a Trial does not arm the thread.
 */
#include "alloc_inject.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <openssl/crypto.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <unordered_map>

namespace vorn::alloctest {
namespace {

#if UINTPTR_MAX == UINT64_MAX
inline size_t rela_symbol(uint64_t info) { return ELF64_R_SYM(info); }
#else
inline size_t rela_symbol(uint32_t info) { return ELF32_R_SYM(info); }
#endif

// Block addresses are stored scrambled: LeakSanitizer scans every live word
// for pointers, and a plain copy here would make every leaked block look
// reachable.
constexpr uintptr_t kScramble = static_cast<uintptr_t>(0x5a17c3e9d24b6f81ull);

struct BlockInfo {
  // The trial open at allocation, 0 for none; a realloc does not change it.
  uint64_t trial;
  Source source;
  const char* file;  // OpenSSL: the caller's file and line
  int line;
  const void* caller;  // library: the return address of its call
  size_t size;
};

// Trials are process-wide while arming is per thread: a hooked allocation on an unarmed thread is
// not counted, but its block still belongs to the open trial.
struct State {
  std::mutex mu;
  std::unordered_map<uintptr_t, BlockInfo> blocks;
  // Incremented before use, so ids start at 1 and 0 stays free to mean no trial.
  uint64_t next_trial = 0;
  uint64_t trial = 0;        // the open trial, 0 for none
  uint64_t trial_live = 0;   // blocks of the open trial still allocated
  uint64_t trial_freed = 0;  // blocks of earlier trials released in the open one
  uint64_t count = 0;        // allocations counted in the open trial
  // Counts from 1. With 0 nothing is refused, since count is incremented before the comparison.
  uint64_t fail_at = 0;
  bool injected = false;
  BlockInfo failed{};
  // Not cleared by a new trial: the entries mean something only while injected is true, and only
  // up to failed_depth.
  void* failed_stack[64];
  int failed_depth = 0;
};

// Never destroyed: OpenSSL frees its last blocks from an exit handler.
State& state() {
  static State* s = new State;
  return *s;
}

thread_local bool t_armed = false;

}  // namespace

// Called on every refusal: a place for a debugger's breakpoint, to see who
// asked for the allocation that failed.
extern "C" __attribute__((noinline, used)) void vorn_alloctest_refused() { __asm__ volatile(""); }

namespace {

// Counts the allocation when this thread is armed; true when it is the
// one to refuse.
bool refuse(Source source, const char* file, int line, const void* caller) {
  if (!t_armed) return false;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  // Equality gives a single refusal per trial: with fail_at 3, calls 1 and 2 pass, call 3 fails,
  // and call 4 is counted but passes.
  if (++s.count != s.fail_at) return false;
  s.injected = true;
  s.failed = BlockInfo{s.trial, source, file, line, caller, 0};
  s.failed_depth = backtrace(s.failed_stack, static_cast<int>(sizeof s.failed_stack / sizeof s.failed_stack[0]));
  // The mutex is still held here, so calling a hooked function from the debugger at this point
  // would block.
  vorn_alloctest_refused();
  return true;
}

// Enters p in the ledger under the open trial, or under the identity in keep when the block
// existed before.
void track(void* p, size_t size, Source source, const char* file, int line, const void* caller,
           const BlockInfo* keep = nullptr) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  BlockInfo info{s.trial, source, file, line, caller, size};
  if (keep != nullptr) {
    // A block moved by realloc stays the block it was.
    info.trial = keep->trial;
    info.file = keep->file;
    info.line = keep->line;
    info.caller = keep->caller;
  }
  // With no trial open both ids are 0, and the first test keeps the block out of the count. A
  // block kept from an earlier trial is not counted either.
  if (info.trial != 0 && info.trial == s.trial) s.trial_live++;
  // Assignment replaces a stale record, left when an earlier block at this address was released by
  // a path without a hook.
  s.blocks[reinterpret_cast<uintptr_t>(p) ^ kScramble] = info;
}

// Forgets p; its record, when it was tracked, goes to *out.
bool untrack(void* p, BlockInfo* out = nullptr) {
  if (p == nullptr) return false;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.blocks.find(reinterpret_cast<uintptr_t>(p) ^ kScramble);
  // An unknown address is normal: the block may predate the hooks or come from throwing operator
  // new, which is not redirected.
  if (it == s.blocks.end()) return false;
  // With trial 5 open, releasing a block of trial 5 lowers trial_live, while one of trial 3, or of
  // no trial, raises trial_freed.
  if (s.trial != 0) {
    if (it->second.trial == s.trial)
      s.trial_live--;
    else
      s.trial_freed++;
  }
  if (out != nullptr) *out = it->second;
  s.blocks.erase(it);
  return true;
}

// ---- libcrypto's allocator -------------------------------------------------

void* crypto_malloc(size_t n, const char* file, int line) {
  if (refuse(Source::OpenSSL, file, line, nullptr)) return nullptr;
  void* p = std::malloc(n);
  if (p != nullptr) track(p, n, Source::OpenSSL, file, line, nullptr);
  return p;
}

void crypto_free(void* p, const char*, int) {
  if (p == nullptr) return;
  // Must precede free(): afterwards another thread could receive and track the same address, and a
  // late untrack would erase that new record.
  untrack(p);
  std::free(p);
}

void* crypto_realloc(void* p, size_t n, const char* file, int line) {
  // Handed over before refuse() is called here, so the request is counted once.
  if (p == nullptr) return crypto_malloc(n, file, line);
  if (n == 0) {
    crypto_free(p, file, line);
    return nullptr;
  }
  // Refused before the record is touched, so the old block stays valid and tracked, as callers of
  // a failed realloc expect.
  if (refuse(Source::OpenSSL, file, line, nullptr)) return nullptr;
  // The record goes before realloc can hand the address to another thread.
  BlockInfo old{};
  const bool known = untrack(p, &old);
  void* q = std::realloc(p, n);
  if (q == nullptr) {
    // A failed realloc leaves p allocated, so its record returns with the old size; passing old as
    // keep restores the trial id too.
    if (known) track(p, old.size, old.source, old.file, old.line, old.caller, &old);
    return nullptr;
  }
  track(q, n, Source::OpenSSL, file, line, nullptr, known ? &old : nullptr);
  return q;
}

// ---- libvorn-pqc's own allocations ------------------------------------------

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using MemalignFn = int (*)(void**, size_t, size_t);
using AlignedAllocFn = void* (*)(size_t, size_t);
using FreeFn = void (*)(void*);
using NewNothrowFn = void* (*)(size_t, const std::nothrow_t&);
using DeleteNothrowFn = void (*)(void*, const std::nothrow_t&);
using DeleteSizedFn = void (*)(void*, size_t);

// Filled by resolve_reals() before any slot is patched; the hooks call these pointers without a
// null check.
MallocFn real_malloc;
CallocFn real_calloc;
ReallocFn real_realloc;
MemalignFn real_posix_memalign;
AlignedAllocFn real_aligned_alloc;
FreeFn real_free;
NewNothrowFn real_new_nothrow;
NewNothrowFn real_new_array_nothrow;
FreeFn real_delete;
FreeFn real_delete_array;
DeleteNothrowFn real_delete_nothrow;
DeleteSizedFn real_delete_sized;

// A macro because level 0 means the function it is expanded in: inside a helper it would yield an
// address in the hook, not in the library.
#define VORN_CALLER __builtin_extract_return_addr(__builtin_return_address(0))

void* lib_malloc(size_t n) {
  const void* caller = VORN_CALLER;
  if (refuse(Source::Library, nullptr, 0, caller)) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = real_malloc(n);
  if (p != nullptr) track(p, n, Source::Library, nullptr, 0, caller);
  return p;
}

void* lib_calloc(size_t count, size_t size) {
  const void* caller = VORN_CALLER;
  if (refuse(Source::Library, nullptr, 0, caller)) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = real_calloc(count, size);
  // The product cannot have wrapped here, because calloc fails when count times size overflows.
  if (p != nullptr) track(p, count * size, Source::Library, nullptr, 0, caller);
  return p;
}

// A null p needs no branch: untrack() returns false for it and the result is recorded as a new
// block.
void* lib_realloc(void* p, size_t n) {
  const void* caller = VORN_CALLER;
  if (refuse(Source::Library, nullptr, 0, caller)) {
    errno = ENOMEM;
    return nullptr;
  }
  BlockInfo old{};
  const bool known = untrack(p, &old);
  void* q = real_realloc(p, n);
  if (q == nullptr) {
    if (known) track(p, old.size, old.source, old.file, old.line, old.caller, &old);
    return nullptr;
  }
  track(q, n, Source::Library, nullptr, 0, caller, known ? &old : nullptr);
  return q;
}

int lib_posix_memalign(void** out, size_t alignment, size_t n) {
  const void* caller = VORN_CALLER;
  // posix_memalign reports failure through its return value, so errno and *out are left alone.
  if (refuse(Source::Library, nullptr, 0, caller)) return ENOMEM;
  const int rc = real_posix_memalign(out, alignment, n);
  if (rc == 0) track(*out, n, Source::Library, nullptr, 0, caller);
  return rc;
}

void* lib_aligned_alloc(size_t alignment, size_t n) {
  const void* caller = VORN_CALLER;
  if (refuse(Source::Library, nullptr, 0, caller)) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = real_aligned_alloc(alignment, n);
  if (p != nullptr) track(p, n, Source::Library, nullptr, 0, caller);
  return p;
}

void* lib_new_nothrow(size_t n, const std::nothrow_t& tag) {
  const void* caller = VORN_CALLER;
  // The nothrow form signals failure by null alone, so errno is not set.
  if (refuse(Source::Library, nullptr, 0, caller)) return nullptr;
  void* p = real_new_nothrow(n, tag);
  if (p != nullptr) track(p, n, Source::Library, nullptr, 0, caller);
  return p;
}

void* lib_new_array_nothrow(size_t n, const std::nothrow_t& tag) {
  const void* caller = VORN_CALLER;
  if (refuse(Source::Library, nullptr, 0, caller)) return nullptr;
  void* p = real_new_array_nothrow(n, tag);
  if (p != nullptr) track(p, n, Source::Library, nullptr, 0, caller);
  return p;
}

void lib_free(void* p) {
  untrack(p);
  real_free(p);
}
// Each form of delete forwards to its own real counterpart, since sanitizers check that a block is
// released by the match of the call that made it.
void lib_delete(void* p) {
  untrack(p);
  real_delete(p);
}
void lib_delete_array(void* p) {
  untrack(p);
  real_delete_array(p);
}
void lib_delete_nothrow(void* p, const std::nothrow_t& tag) {
  untrack(p);
  real_delete_nothrow(p, tag);
}
void lib_delete_sized(void* p, size_t n) {
  untrack(p);
  real_delete_sized(p, n);
}

struct Redirect {
  // The name as it stands in the dynamic symbol table, so C++ operators are mangled; the m in them
  // is size_t as unsigned long.
  const char* symbol;
  void* hook;
  void** real;
};

// Throwing operator new is left alone: a refusal there would be an
// exception through C frames, which no caller of a C library handles.
const Redirect kRedirects[] = {
    {"malloc", reinterpret_cast<void*>(&lib_malloc), reinterpret_cast<void**>(&real_malloc)},
    {"calloc", reinterpret_cast<void*>(&lib_calloc), reinterpret_cast<void**>(&real_calloc)},
    {"realloc", reinterpret_cast<void*>(&lib_realloc), reinterpret_cast<void**>(&real_realloc)},
    {"posix_memalign", reinterpret_cast<void*>(&lib_posix_memalign), reinterpret_cast<void**>(&real_posix_memalign)},
    {"aligned_alloc", reinterpret_cast<void*>(&lib_aligned_alloc), reinterpret_cast<void**>(&real_aligned_alloc)},
    {"free", reinterpret_cast<void*>(&lib_free), reinterpret_cast<void**>(&real_free)},
    {"_ZnwmRKSt9nothrow_t", reinterpret_cast<void*>(&lib_new_nothrow), reinterpret_cast<void**>(&real_new_nothrow)},
    {"_ZnamRKSt9nothrow_t", reinterpret_cast<void*>(&lib_new_array_nothrow),
     reinterpret_cast<void**>(&real_new_array_nothrow)},
    {"_ZdlPv", reinterpret_cast<void*>(&lib_delete), reinterpret_cast<void**>(&real_delete)},
    {"_ZdaPv", reinterpret_cast<void*>(&lib_delete_array), reinterpret_cast<void**>(&real_delete_array)},
    {"_ZdlPvRKSt9nothrow_t", reinterpret_cast<void*>(&lib_delete_nothrow),
     reinterpret_cast<void**>(&real_delete_nothrow)},
    {"_ZdlPvm", reinterpret_cast<void*>(&lib_delete_sized), reinterpret_cast<void**>(&real_delete_sized)},
};

// The functions the library would have reached: the first definition in
// the process's global scope (the sanitizer's, in an instrumented build).
bool resolve_reals() {
  for (const Redirect& r : kRedirects) {
    if (*r.real != nullptr) continue;
    *r.real = dlsym(RTLD_DEFAULT, r.symbol);
    // One missing name stops hook_library() before anything is patched; pointers already found are
    // kept for the next call.
    if (*r.real == nullptr) return false;
  }
  return true;
}

// Handed through dl_iterate_phdr to patch_object() and kept between calls of hook_library(), so a
// second call handles just the copies not yet patched.
struct Patching {
  std::set<uintptr_t> done;  // load addresses of the copies patched
  int patched = 0;
};

// Writes `hook` into the slot; the page is made writable for it and, when
// the loader had made it read-only after relocation, read-only again.
bool write_slot(void** slot, void* hook, uintptr_t relro_lo, uintptr_t relro_hi) {
  const uintptr_t page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Rounds down to the page start: with 4096-byte pages, a slot at 0x5678 lies in page 0x5000.
  const uintptr_t page = reinterpret_cast<uintptr_t>(slot) & ~(page_size - 1);
  if (mprotect(reinterpret_cast<void*>(page), page_size, PROT_READ | PROT_WRITE) != 0) return false;
  *slot = hook;
  // Both bounds round down, as in the loader, which leaves a partial last page writable. For
  // 0x3d00 to 0x4f80 only page 0x3000 is protected again; page 0x4000 can also hold ordinary data,
  // and writes to it would crash if it became read-only.
  const bool relro = page >= (relro_lo & ~(page_size - 1)) && page < (relro_hi & ~(page_size - 1));
  if (relro) mprotect(reinterpret_cast<void*>(page), page_size, PROT_READ);
  return true;
}

// Called by dl_iterate_phdr for each loaded object. A nonzero return would end the walk, so 0 is
// returned in every case and results travel through Patching.
int patch_object(dl_phdr_info* info, size_t, void* arg) {
  auto* patching = static_cast<Patching*>(arg);
  if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "libvorn-pqc.so") == nullptr) return 0;
  if (patching->done.count(info->dlpi_addr) != 0) return 0;
  const ElfW(Dyn)* dyn = nullptr;
  uintptr_t relro_lo = 0, relro_hi = 0;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_DYNAMIC) dyn = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + ph.p_vaddr);
    if (ph.p_type == PT_GNU_RELRO) {
      relro_lo = info->dlpi_addr + ph.p_vaddr;
      relro_hi = relro_lo + ph.p_memsz;
    }
  }
  if (dyn == nullptr) return 0;
  // The loader relocates these entries in place on most targets; where it
  // does not, they are still offsets from the load address.
  auto at = [info](ElfW(Addr) a) -> uintptr_t { return a < info->dlpi_addr ? info->dlpi_addr + a : a; };
  uintptr_t symtab = 0, strtab = 0, jmprel = 0, rela = 0;
  size_t pltrelsz = 0, relasz = 0;
  // An object without PLT relocations has no DT_PLTREL entry; this default lets it pass the format
  // check below.
  long pltrel = DT_RELA;
  for (const ElfW(Dyn)* d = dyn; d->d_tag != DT_NULL; d++) {
    switch (d->d_tag) {
      case DT_SYMTAB:
        symtab = at(d->d_un.d_ptr);
        break;
      case DT_STRTAB:
        strtab = at(d->d_un.d_ptr);
        break;
      case DT_JMPREL:
        jmprel = at(d->d_un.d_ptr);
        break;
      case DT_PLTRELSZ:
        pltrelsz = d->d_un.d_val;
        break;
      case DT_PLTREL:
        pltrel = static_cast<long>(d->d_un.d_val);
        break;
      case DT_RELA:
        rela = at(d->d_un.d_ptr);
        break;
      case DT_RELASZ:
        relasz = d->d_un.d_val;
        break;
      default:
        break;
    }
  }
  // Only RELA tables (x86-64, AArch64) are read.
  if (symtab == 0 || strtab == 0 || pltrel != DT_RELA) return 0;
  const auto* syms = reinterpret_cast<const ElfW(Sym)*>(symtab);
  const auto* names = reinterpret_cast<const char*>(strtab);
  bool ok = true;
  auto patch_table = [&](uintptr_t table, size_t bytes) {
    const auto* r = reinterpret_cast<const ElfW(Rela)*>(table);
    for (size_t i = 0; table != 0 && i < bytes / sizeof(ElfW(Rela)); i++) {
      const size_t sym = rela_symbol(r[i].r_info);
      // Symbol 0 means a relocation without a name, such as a relative one. With an addend the
      // slot would not hold the plain function address.
      if (sym == 0 || r[i].r_addend != 0) continue;
      const char* name = names + syms[sym].st_name;
      // write_slot() stands left of the && so that it still runs after an earlier failure; ok
      // remembers that failure.
      for (const Redirect& redirect : kRedirects)
        if (std::strcmp(name, redirect.symbol) == 0)
          ok = write_slot(reinterpret_cast<void**>(info->dlpi_addr + r[i].r_offset), redirect.hook, relro_lo,
                          relro_hi) &&
               ok;
    }
  };
  // This table covers calls through the PLT; the next covers function addresses held in the GOT or
  // in data.
  patch_table(jmprel, pltrelsz);
  patch_table(rela, relasz);
  // A copy with a failed slot is not marked done, so a later call tries again; rewriting a slot
  // already hooked stores the same value.
  if (!ok) return 0;
  patching->done.insert(info->dlpi_addr);
  patching->patched++;
  return 0;
}

// The thread's error queue keeps the text buffers of its slots for the
// next errors: they belong to the queue, which frees them with the thread.
// (libcrypto's error code is also the one caller that passes no file.)
bool kept_by_error_queue(const BlockInfo& b) {
  return b.source == Source::OpenSSL && (b.file == nullptr || std::strstr(b.file, "crypto/err/") != nullptr);
}

std::string describe(const BlockInfo& b) {
  char buf[512];
  if (b.source == Source::OpenSSL) {
    std::snprintf(buf, sizeof buf, "OPENSSL_malloc at %s:%d", b.file != nullptr ? b.file : "?", b.line);
    return buf;
  }
  Dl_info di{};
  if (b.caller != nullptr && dladdr(b.caller, &di) != 0 && di.dli_fname != nullptr) {
    const char* base = std::strrchr(di.dli_fname, '/');
    // An offset from the load base stays the same across runs despite address randomisation:
    // 0x7f0000012345 in an object loaded at 0x7f0000010000 gives 0x2345.
    const uintptr_t off = reinterpret_cast<uintptr_t>(b.caller) - reinterpret_cast<uintptr_t>(di.dli_fbase);
    std::snprintf(buf, sizeof buf, "libvorn-pqc allocation called from %s+0x%zx (after %s)",
                  base != nullptr ? base + 1 : di.dli_fname, static_cast<size_t>(off),
                  di.dli_sname != nullptr ? di.dli_sname : "?");
    return buf;
  }
  std::snprintf(buf, sizeof buf, "libvorn-pqc allocation called from %p", b.caller);
  return buf;
}

}  // namespace

// Counts over the whole ledger, whichever trial the blocks belong to.
size_t error_queue_blocks() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  size_t n = 0;
  for (const auto& [key, info] : s.blocks)
    if (kept_by_error_queue(info)) n++;
  return n;
}

bool install_openssl_hooks() {
  // The first backtrace() loads the unwinder, allocating: not inside a hook.
  void* frames[4];
  (void)backtrace(frames, 4);
  // OpenSSL rejects the replacement once it has allocated anything, and the result is then false.
  return CRYPTO_set_mem_functions(crypto_malloc, crypto_realloc, crypto_free) == 1;
}

// Returns the total of copies patched so far, not those new in this call. Call it again after
// another copy is loaded.
int hook_library() {
  static Patching patching;
  if (!resolve_reals()) return 0;
  dl_iterate_phdr(patch_object, &patching);
  return patching.patched;
}

// Opening a trial makes it the current one but leaves the ledger alone, so blocks of earlier
// trials can still be recognised when they are released.
Trial::Trial(uint64_t fail_at) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  id_ = ++s.next_trial;
  s.trial = id_;
  s.trial_live = 0;
  s.trial_freed = 0;
  s.count = 0;
  s.fail_at = fail_at;
  s.injected = false;
  s.failed = BlockInfo{};
}

Trial::~Trial() {
  // Disarms the calling thread only, so the trial should end on the thread that armed it.
  t_armed = false;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  // If a newer trial has been opened meanwhile, its state must not be closed from here.
  if (s.trial == id_) {
    s.trial = 0;
    s.fail_at = 0;
  }
}

void Trial::arm() { t_armed = true; }
void Trial::disarm() { t_armed = false; }

// Includes the refused call. After a run with fail_at 0, a count of 7 means that values 1 to 7
// each hit an allocation in an identical run.
uint64_t Trial::counted() const {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.count;
}

// Stays false when fail_at lies beyond the allocations made, such as 10 in a run that makes 7.
bool Trial::injected() const {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.injected;
}

Site Trial::failed_site() const {
  State& s = state();
  BlockInfo b;
  std::vector<void*> stack;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    b = s.failed;
    // Without a refusal in this trial, the stored frames and depth could be those of an earlier
    // one.
    if (s.injected) stack.assign(s.failed_stack, s.failed_stack + s.failed_depth);
  }
  Site site{b.source, describe(b), std::string()};
  // Frames run from the innermost outwards, so the first match is the provider code nearest to the
  // refused call; with no match provider_frame stays empty.
  for (void* frame : stack) {
    Dl_info di{};
    if (dladdr(frame, &di) == 0 || di.dli_fname == nullptr || std::strstr(di.dli_fname, "vornprovider") == nullptr)
      continue;
    char buf[64];
    std::snprintf(buf, sizeof buf, "vornprovider.so+0x%zx",
                  static_cast<size_t>(reinterpret_cast<uintptr_t>(frame) - reinterpret_cast<uintptr_t>(di.dli_fbase)));
    site.provider_frame = buf;
    break;
  }
  return site;
}

// Three own blocks still live and one older block released give 2. The result is negative when
// more old blocks were released than own ones remain, and 0 once the trial is no longer the open
// one.
int64_t Trial::growth() const {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.trial != id_) return 0;
  return static_cast<int64_t>(s.trial_live) - static_cast<int64_t>(s.trial_freed);
}

std::vector<LiveBlock> Trial::live_blocks() const {
  State& s = state();
  std::vector<BlockInfo> found;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // The counter describes the open trial alone, so the shortcut needs the id check; for any
    // other trial the ledger is searched.
    if (s.trial == id_ && s.trial_live == 0) return {};
    for (const auto& [key, info] : s.blocks)
      if (info.trial == id_ && !kept_by_error_queue(info)) found.push_back(info);
  }
  std::vector<LiveBlock> out;
  // The path decides in_libcrypto: crypto/evp/a.c counts as libcrypto, whereas
  // x/provider/crypto/a.c does not, because it contains /provider/.
  for (const BlockInfo& b : found) {
    // OpenSSL's sources are named relative to its build tree.
    const bool in_libcrypto =
        b.source == Source::OpenSSL && b.file != nullptr &&
        (std::strstr(b.file, "crypto/") != nullptr || std::strstr(b.file, "providers/") != nullptr) &&
        std::strstr(b.file, "/provider/") == nullptr;
    out.push_back(LiveBlock{Site{b.source, describe(b), std::string()}, b.size, in_libcrypto});
  }
  return out;
}

}  // namespace vorn::alloctest
