#pragma once
// Windows has no symbol interposition: a module calls the C runtime's allocator through its own
// import table. The counter therefore redirects the allocation entries of each loaded module's
// import table to counting ones.

namespace qxhost::platform {

// Points the module's imports of the heap functions at the counter. module is an HMODULE.
void countAllocationsOf(void* module) noexcept;

} // namespace qxhost::platform
