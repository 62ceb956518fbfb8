// The framework's build text, alone in its file: a module that brings its own definition of
// moduleBuildText never pulls this one in.

#include "MpBuildText.h"

#include "MpFactory.h"

#include <string_view>

namespace qx {

namespace {

// "MS Compiler V" + kCompilerVersion + " (Release)".
constexpr char16_t kFrameworkBuildText[] = u"MS Compiler V1938 (Release)";
static_assert(std::u16string_view(kFrameworkBuildText).size() + 1 == kBuildTextCapacity);

} // namespace

const char16_t* moduleBuildText() noexcept {
    return kFrameworkBuildText;
}

} // namespace qx
