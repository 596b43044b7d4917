#pragma once
// Known-answer checks of each library family, run on request.
#include "core/visibility.h"

extern "C" {
// 1 when every answer is right, else 0; nothing is raised.
int vorn_self_test(void* provctx);
// Test hook: flips a bit of expected answer `answer` (an index of
// vorn::prov::kat::Answer), so that the self-test must fail; a second call
// restores it. 1 for a valid index, else 0.
VORN_PROV_API int vorn_self_test_corrupt(int answer);
}
