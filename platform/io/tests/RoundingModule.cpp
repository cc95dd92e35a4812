// SPDX-License-Identifier: MIT
//
// A module whose initialiser changes the floating-point rounding mode, as
// some libraries' start-up code does: the loader must give the caller its
// own mode back.

#include <cfenv>

namespace {

const int changed = std::fesetround(FE_UPWARD);

} // namespace

extern "C" int ravlo_rounding_module_loaded() {
    return changed == 0 ? 1 : 0;
}
