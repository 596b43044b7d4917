// The run-time choice of multi-lane SHA-2 copies.
//
// Measured on an AMD EPYC (Zen 4) with SHA-NI and AVX-512, ns per 64-byte
// SHA-256 block per lane: one-lane SHA-NI 34, SHA-NI two streams 23, four 19,
// eight 16; AVX2 eight lanes 46, AVX-512 sixteen lanes 21; portable 124.
// SHA-512 per 128-byte block: portable 157, AVX2 four lanes 100, AVX-512
// eight lanes 36. So SHA-256 takes interleaved SHA-NI where the processor has
// it and the vector copies only where it lacks it; SHA-512 always takes the
// widest vector copy (x86 has no SHA-512 instructions before Arrow Lake).
#include "hash/sha2_lanes.h"

#include <atomic>
#include <cstring>
#include <string_view>

#include "hash/sha2_internal.h"
#include "platform/secure.h"
#include "platform/services.h"

namespace vorn::hash {
namespace {

constexpr unsigned kMaxWidth = 16;

// The copies of one hash, widest first. A group of fewer than `width`
// lanes runs on the copy with dummy lanes when it has at least `min_fill`
// real ones (cheaper than that many one-lane compressions), else on the next
// narrower copy.
struct Copy {
  Sha2LanesFn fn;
  unsigned width;
  unsigned min_fill;
};

struct Plan {
  Copy copies[4];
  unsigned ncopies;
  unsigned width;  // the widest copy's width, 1 without any
  const char* name;
};

using OneLaneFn = void (*)(uint8_t*, const uint8_t*, size_t) noexcept;

template <size_t kState>
void run(const Plan& plan, OneLaneFn one, uint8_t* const state[], const uint8_t* const data[], unsigned count,
         size_t nblocks) noexcept {
  unsigned c = 0;
  while (c < count) {
    const unsigned left = count - c;
    const Copy* pick = nullptr;
    for (unsigned i = 0; i < plan.ncopies && pick == nullptr; i++) {
      const Copy& k = plan.copies[i];
      if (left >= k.width || left >= k.min_fill) pick = &k;
    }
    if (pick == nullptr) {
      one(state[c], data[c], nblocks);
      c++;
      continue;
    }
    if (left >= pick->width) {
      pick->fn(state + c, data + c, nblocks);
      c += pick->width;
      continue;
    }
    // The last group: dummy lanes repeat lane c into scratch states.
    alignas(64) uint8_t scratch[kMaxWidth][kState];
    uint8_t* st[kMaxWidth];
    const uint8_t* in[kMaxWidth];
    for (unsigned i = 0; i < pick->width; i++) {
      if (i >= left) std::memcpy(scratch[i], state[c], kState);
      st[i] = i < left ? state[c + i] : scratch[i];
      in[i] = i < left ? data[c + i] : data[c];
    }
    pick->fn(st, in, nblocks);
    secure_wipe(scratch, sizeof scratch);
    c = count;
  }
}

Plan finish(Plan p) noexcept {
  p.width = p.ncopies != 0 ? p.copies[0].width : 1;
  if (p.ncopies == 0) p.name = "one lane";
  return p;
}

// The plan of one named copy family for SHA-256 (wide false) or SHA-512;
// false when the processor lacks it or the family has no copy of that hash.
bool named_plan(std::string_view c, bool wide, Plan& p) noexcept {
  p = Plan{};
#if defined(__x86_64__)
  if (c == "SHA-NI") {
    if (wide || sha256_blocks_accelerated() == nullptr) return false;
    p.copies[0] = {sha256_x8_shani, 8, 8};
    p.copies[1] = {sha256_x4_shani, 4, 4};
    p.copies[2] = {sha256_x2_shani, 2, 2};
    p.ncopies = 3;
    p.name = "SHA-NI x8/x4/x2";
  } else if (c == "AVX-512") {
    if (!platform::cpu_has_avx512()) return false;
    p.copies[0] = wide ? Copy{sha512_x8_avx512, 8, 2} : Copy{sha256_x16_avx512, 16, 3};
    p.ncopies = 1;
    p.name = wide ? "AVX-512 x8" : "AVX-512 x16";
  } else if (c == "AVX2") {
    if (!platform::cpu_has_avx2()) return false;
    p.copies[0] = wide ? Copy{sha512_x4_avx2, 4, 3} : Copy{sha256_x8_avx2, 8, 3};
    p.ncopies = 1;
    p.name = wide ? "AVX2 x4" : "AVX2 x8";
  } else {
    return false;
  }
  p = finish(p);
  return true;
#else
  (void)c;
  (void)wide;
  return false;
#endif
}

// The measured order of preference (see the top of this file). Processors
// with SHA-512 instructions keep them for SHA-512, one lane at a time.
Plan make_plan(bool wide) noexcept {
  Plan p{};
  if (wide && sha512_blocks_accelerated() != nullptr) return finish(p);
  for (const char* c : {"SHA-NI", "AVX-512", "AVX2"})
    if (named_plan(c, wide, p)) return p;
  return finish(Plan{});
}

Plan make_sha256_plan() noexcept { return make_plan(false); }
Plan make_sha512_plan() noexcept { return make_plan(true); }

// Made once, on the first call; every thread makes the same plan, so a race
// between first calls stores equal values. 0: not made yet, 1: making or
// made by another thread (the caller makes its own copy meanwhile), 2: made.
struct PlanCache {
  std::atomic<int> state{0};
  Plan plan{};
};

const Plan& plan_of(PlanCache& cache, Plan (*make)() noexcept, Plan& local) noexcept {
  if (cache.state.load(std::memory_order_acquire) == 2) return cache.plan;
  local = make();
  int expected = 0;
  if (cache.state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
    cache.plan = local;
    cache.state.store(2, std::memory_order_release);
  }
  return local;
}

PlanCache g_sha256;
PlanCache g_sha512;

void set_plan(PlanCache& cache, const Plan& p) noexcept {
  cache.state.store(1, std::memory_order_relaxed);
  cache.plan = p;
  cache.state.store(2, std::memory_order_release);
}

}  // namespace

bool sha2_lanes_use(const char* copy) noexcept {
  const std::string_view c = copy != nullptr ? copy : "";
  Plan p256{}, p512{};
  if (c == "auto") {
    p256 = make_sha256_plan();
    p512 = make_sha512_plan();
  } else if (c == "one lane") {
    p256 = p512 = finish(Plan{});
  } else if (c == "SHA-NI") {
    // SHA-NI has no SHA-512: that keeps its measured choice.
    if (!named_plan(c, false, p256)) return false;
    p512 = make_sha512_plan();
  } else if (!named_plan(c, false, p256) || !named_plan(c, true, p512)) {
    return false;
  }
  set_plan(g_sha256, p256);
  set_plan(g_sha512, p512);
  return true;
}

void sha256_blocks_many(uint8_t* const state[], const uint8_t* const data[], unsigned count,
                        size_t nblocks) noexcept {
  if (platform::force_portable()) {
    for (unsigned i = 0; i < count; i++) sha256_blocks_portable(state[i], data[i], nblocks);
    return;
  }
  Plan local;
  run<32>(plan_of(g_sha256, make_sha256_plan, local), sha256_blocks, state, data, count, nblocks);
}

void sha512_blocks_many(uint8_t* const state[], const uint8_t* const data[], unsigned count,
                        size_t nblocks) noexcept {
  if (platform::force_portable()) {
    for (unsigned i = 0; i < count; i++) sha512_blocks_portable(state[i], data[i], nblocks);
    return;
  }
  Plan local;
  run<64>(plan_of(g_sha512, make_sha512_plan, local), sha512_blocks, state, data, count, nblocks);
}

unsigned sha256_lanes_width() noexcept {
  if (platform::force_portable()) return 1;
  Plan local;
  return plan_of(g_sha256, make_sha256_plan, local).width;
}

unsigned sha512_lanes_width() noexcept {
  if (platform::force_portable()) return 1;
  Plan local;
  return plan_of(g_sha512, make_sha512_plan, local).width;
}

const char* sha256_lanes_copy() noexcept {
  if (platform::force_portable()) return "one lane";
  Plan local;
  return plan_of(g_sha256, make_sha256_plan, local).name;
}

const char* sha512_lanes_copy() noexcept {
  if (platform::force_portable()) return "one lane";
  Plan local;
  return plan_of(g_sha512, make_sha512_plan, local).name;
}

}  // namespace vorn::hash
