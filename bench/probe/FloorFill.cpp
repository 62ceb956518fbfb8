/*
 * Hands the C floor plugin a plain function pointer to one of two fill loops, chosen by what the
 * CPU supports.
 */
#include "FloorFill.h"

#include "SampleFill.h"

namespace {

void fillNarrow(float* out, std::int32_t count, float value) {
    qx::fillSamplesNarrow(out, count, value);
}

#if defined(QX_WIDE_STORES)
// The attribute allows AVX instructions in this function alone, so it may run only after
// cpuHasWideStores() has said yes.
__attribute__((target("avx"))) void fillWide(float* out, std::int32_t count, float value) {
    qx::fillSamplesWide(out, count, value);
}
#endif

} // namespace

extern "C" QxFloorFill qxFloorFillForCpu(void) {
#if defined(QX_WIDE_STORES)
    if (qx::cpuHasWideStores()) {
        return &fillWide;
    }
#endif
    return &fillNarrow;
}
