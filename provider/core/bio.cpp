/*
 * Lets libcrypto code read and write through a BIO that belongs to the core. Dispatch entries
 * offered at initialisation are saved in process-wide atomic slots, and the exported wrappers call
 * through those slots or return a failure value when one is empty. A custom BIO method routes
 * libcrypto's callbacks to the same wrappers, with the core BIO kept as the bridge's data pointer.
 * The dispatch must therefore be read, and the method stored in the provider context, before a
 * bridge can be made. Each bridge owns one reference to its core BIO and drops it when destroyed.
 */
#include "core/bio.h"

#include <openssl/core_dispatch.h>

#include <atomic>

#include "core/errors.h"
#include "core/holders.h"
#include "core/prov_ctx.h"

namespace {

// Filled while providers initialise, possibly in several threads at once;
// the first core to offer a function fixes it for the process.
std::atomic<OSSL_FUNC_BIO_new_file_fn*> c_bio_new_file{nullptr};
std::atomic<OSSL_FUNC_BIO_new_membuf_fn*> c_bio_new_membuf{nullptr};
std::atomic<OSSL_FUNC_BIO_read_ex_fn*> c_bio_read_ex{nullptr};
std::atomic<OSSL_FUNC_BIO_write_ex_fn*> c_bio_write_ex{nullptr};
std::atomic<OSSL_FUNC_BIO_gets_fn*> c_bio_gets{nullptr};
std::atomic<OSSL_FUNC_BIO_puts_fn*> c_bio_puts{nullptr};
std::atomic<OSSL_FUNC_BIO_ctrl_fn*> c_bio_ctrl{nullptr};
std::atomic<OSSL_FUNC_BIO_up_ref_fn*> c_bio_up_ref{nullptr};
std::atomic<OSSL_FUNC_BIO_free_fn*> c_bio_free{nullptr};

// The exchange succeeds only while the slot is null, so of several racing threads one wins and the
// rest leave its pointer in place. Offering null changes nothing, and a later offer can still fill
// the slot.
template <class Fn>
void keep_first(std::atomic<Fn*>& slot, Fn* fn) {
  // Must be a variable: a failed exchange writes the slot's current value into it, which is
  // ignored here.
  Fn* empty = nullptr;
  slot.compare_exchange_strong(empty, fn, std::memory_order_acq_rel);
}

// The saved function's result, or `fallback` when none was offered.
template <class Fn, class... Args>
int forward(const std::atomic<Fn*>& slot, int fallback, Args... args) {
  // Loaded once, so the pointer tested is the pointer called.
  Fn* fn = slot.load(std::memory_order_acquire);
  return fn != nullptr ? fn(args...) : fallback;
}

// Null until vorn_bio_new_from_core_bio attaches a core BIO.
OSSL_CORE_BIO* core_of(BIO* bio) { return static_cast<OSSL_CORE_BIO*>(BIO_get_data(bio)); }

int bridge_write_ex(BIO* bio, const char* data, size_t len, size_t* written) {
  return vorn_prov_bio_write_ex(core_of(bio), data, len, written);
}
int bridge_read_ex(BIO* bio, char* data, size_t len, size_t* bytes_read) {
  return vorn_prov_bio_read_ex(core_of(bio), data, len, bytes_read);
}
int bridge_puts(BIO* bio, const char* str) { return vorn_prov_bio_puts(core_of(bio), str); }
int bridge_gets(BIO* bio, char* buf, int size) { return vorn_prov_bio_gets(core_of(bio), buf, size); }
long bridge_ctrl(BIO* bio, int cmd, long num, void* ptr) { return vorn_prov_bio_ctrl(core_of(bio), cmd, num, ptr); }
// Runs inside BIO_new, before any core BIO is attached. Without the init flag libcrypto would
// refuse reads and writes on the bridge.
int bridge_create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}
int bridge_destroy(BIO* bio) {
  BIO_set_init(bio, 0);
  // A bridge whose reference take failed carries no core BIO.
  if (OSSL_CORE_BIO* core = core_of(bio); core != nullptr) vorn_prov_bio_free(core);
  return 1;
}

}  // namespace

extern "C" {

// The array ends at function id 0, and a null array is accepted as empty. Ids not listed are
// skipped, since the core passes its other functions in the same array.
int vorn_prov_bio_from_dispatch(const OSSL_DISPATCH* in) {
  for (; in != nullptr && in->function_id != 0; in++) {
    switch (in->function_id) {
      case OSSL_FUNC_BIO_NEW_FILE: keep_first(c_bio_new_file, OSSL_FUNC_BIO_new_file(in)); break;
      case OSSL_FUNC_BIO_NEW_MEMBUF: keep_first(c_bio_new_membuf, OSSL_FUNC_BIO_new_membuf(in)); break;
      case OSSL_FUNC_BIO_READ_EX: keep_first(c_bio_read_ex, OSSL_FUNC_BIO_read_ex(in)); break;
      case OSSL_FUNC_BIO_WRITE_EX: keep_first(c_bio_write_ex, OSSL_FUNC_BIO_write_ex(in)); break;
      case OSSL_FUNC_BIO_UP_REF: keep_first(c_bio_up_ref, OSSL_FUNC_BIO_up_ref(in)); break;
      case OSSL_FUNC_BIO_FREE: keep_first(c_bio_free, OSSL_FUNC_BIO_free(in)); break;
      case OSSL_FUNC_BIO_PUTS: keep_first(c_bio_puts, OSSL_FUNC_BIO_puts(in)); break;
      case OSSL_FUNC_BIO_GETS: keep_first(c_bio_gets, OSSL_FUNC_BIO_gets(in)); break;
      case OSSL_FUNC_BIO_CTRL: keep_first(c_bio_ctrl, OSSL_FUNC_BIO_ctrl(in)); break;
      default: break;
    }
  }
  return 1;
}

int vorn_prov_bio_read_ex(OSSL_CORE_BIO* corebio, void* data, size_t data_len, size_t* bytes_read) {
  return forward(c_bio_read_ex, 0, corebio, data, data_len, bytes_read);
}
int vorn_prov_bio_write_ex(OSSL_CORE_BIO* corebio, const void* data, size_t data_len, size_t* written) {
  return forward(c_bio_write_ex, 0, corebio, data, data_len, written);
}
// gets, puts and ctrl fall back to -1 because 0 can be an ordinary result for them; the other
// wrappers report failure as 0.
int vorn_prov_bio_gets(OSSL_CORE_BIO* corebio, char* buf, int size) {
  return forward(c_bio_gets, -1, corebio, buf, size);
}
int vorn_prov_bio_puts(OSSL_CORE_BIO* corebio, const char* str) { return forward(c_bio_puts, -1, corebio, str); }
int vorn_prov_bio_ctrl(OSSL_CORE_BIO* corebio, int cmd, long num, void* ptr) {
  return forward(c_bio_ctrl, -1, corebio, cmd, num, ptr);
}
// The fallback of 0 reads as "no reference taken", so without this core function no bridge is
// created.
int vorn_prov_bio_up_ref(OSSL_CORE_BIO* corebio) { return forward(c_bio_up_ref, 0, corebio); }
int vorn_prov_bio_free(OSSL_CORE_BIO* corebio) { return forward(c_bio_free, 0, corebio); }

BIO_METHOD* vorn_bio_prov_init_bio_method(void) {
  vorn::prov::BioMethodPtr meth(BIO_meth_new(BIO_TYPE_CORE_TO_PROV, "BIO to Core filter"));
  // The first setter that fails ends the chain, and the holder then frees the half-built method.
  if (!meth || !BIO_meth_set_write_ex(meth.get(), bridge_write_ex) ||
      !BIO_meth_set_read_ex(meth.get(), bridge_read_ex) || !BIO_meth_set_puts(meth.get(), bridge_puts) ||
      !BIO_meth_set_gets(meth.get(), bridge_gets) || !BIO_meth_set_ctrl(meth.get(), bridge_ctrl) ||
      !BIO_meth_set_create(meth.get(), bridge_create) || !BIO_meth_set_destroy(meth.get(), bridge_destroy)) {
    VORN_RAISE(vorn::prov::VORN_R_INTERNAL_ERROR, "vorn_bio_prov_init_bio_method");
    return nullptr;
  }
  // Ownership passes to the caller.
  return meth.release();
}

BIO* vorn_bio_new_from_core_bio(void* provctx, OSSL_CORE_BIO* corebio) {
  auto* ctx = static_cast<VORN_PROV_CTX*>(provctx);
  // Returns null without raising an error, unlike the allocation failure below.
  if (ctx == nullptr || ctx->corebiometh == nullptr) return nullptr;
  vorn::prov::BioPtr bio(BIO_new(ctx->corebiometh));
  if (!bio) {
    VORN_RAISE(vorn::prov::VORN_R_MALLOC_FAILURE, "vorn_bio_new_from_core_bio");
    return nullptr;
  }
  // No reference, no bridge: the destroy callback would drop one not taken.
  if (vorn_prov_bio_up_ref(corebio) == 0) return nullptr;
  // Attached only once the reference is held; from here on, freeing the bridge also drops that
  // reference.
  BIO_set_data(bio.get(), corebio);
  return bio.release();
}

}  // extern "C"
