#pragma once
// The provider's names for the shared OpenSSL holders (common/ossl/holders.h).
#include "ossl/holders.h"

namespace vorn::prov {

using ossl::BioMethodPtr;
using ossl::BioPtr;
using ossl::FreeWith;
using ossl::OpensslFree;
using ossl::OsslPtr;
using ossl::PkeyCtxPtr;
using ossl::PkeyPtr;
using ossl::SecureBytes;
using ossl::WipedArray;

}  // namespace vorn::prov
