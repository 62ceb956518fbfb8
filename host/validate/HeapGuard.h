#pragma once
// The plugin's heap blocks guarded while it is created or prepared, where the tool can place
// them, so that a line or table sized there faults when it is overrun later; with zeros in
// memory not asked for zeros, as fresh pages hold, since these checks judge other things.

#include "platform/Platform.h"

namespace qxhost::validate {

class HeapGuard {
public:
    HeapGuard() {
        if (platform::canGuardAllocations()) {
            platform::startGuardingAllocations(false, kZeros);
        }
    }
    ~HeapGuard() {
        if (platform::canGuardAllocations()) {
            platform::stopGuardingAllocations();
        }
    }
    HeapGuard(const HeapGuard&) = delete;
    HeapGuard& operator=(const HeapGuard&) = delete;
    HeapGuard(HeapGuard&&) = delete;
    HeapGuard& operator=(HeapGuard&&) = delete;

private:
    static constexpr std::uint32_t kZeros = 0;
};

} // namespace qxhost::validate
