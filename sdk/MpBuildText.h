#pragma once
/// @file
/// The module's build text, as the factory's reportBuildInfo hands it to the host: a
/// zero-terminated UTF-16 string. The framework's own definition (MpBuildText.cpp) gives
/// "MS Compiler V1938 (Release)". qx_add_module compiles a definition of the module's own into
/// each module (its project's name and version and the compiler that built it, or the text it
/// is given); the linker then takes that one, since it takes a library's definition only where
/// the module brings none.

namespace qx {

const char16_t* moduleBuildText() noexcept;

} // namespace qx
