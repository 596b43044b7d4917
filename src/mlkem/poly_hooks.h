#pragma once

namespace vorn::mlkem {

// The optional routines a backend may replace, which each backend lists in
// its `kHooks`. PolyOps checks the list against what the backend defines, so
// a misspelt or unlisted routine is a compile error instead of a silent fall
// back to the portable code.
struct PolyHooks {
  bool compress = false, decompress = false, frombytes = false, frommsg = false, tomsg = false, cbd2 = false,
       cbd3 = false;
};

}  // namespace vorn::mlkem
