#pragma once
// The module exports its entry point, its dispatch tables and a few helpers
// named for other modules of the provider; everything else stays hidden.
#define VORN_PROV_API __attribute__((visibility("default")))
