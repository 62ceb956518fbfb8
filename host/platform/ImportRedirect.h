#pragma once
// One entry of a loaded module's import table pointed elsewhere: the name the module imports a
// function by, the stand-in its calls are to reach instead, and the place the stand-in keeps
// the function the loader had bound, to forward to.

namespace qxhost::platform {

struct ImportRedirect {
    const char* name;
    void* replacement;
    void** bound;
};

} // namespace qxhost::platform
