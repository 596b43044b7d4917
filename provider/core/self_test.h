#pragma once
// One generate-use-check cycle of each library family, run on request.
extern "C" int vorn_self_test(void* provctx);
