#pragma once
// Windows has no symbol interposition: a module calls the C runtime's allocator through its own
// import table. The counter therefore redirects the allocation entries of each loaded module's
// import table to counting ones (and those of the heap to guarding ones, which count too).

namespace qxhost::platform {

// Counts one allocation of a module's, when counting is on; for the stand-ins that guard the
// module's heap blocks (GuardedHeapWindows.cpp), which count as the counter's own do.
void noteModuleAllocation() noexcept;

// Points the module's imports of the heap functions at the counter. module is an HMODULE.
void countAllocationsOf(void* module) noexcept;

} // namespace qxhost::platform
