#pragma once
/// @file
/// The module's one export. A host finds it by this plain, undecorated name.

#include "qx/MpResult.h"

#if defined(_WIN32)
#define QX_EXPORT __declspec(dllexport)
#else
#define QX_EXPORT __attribute__((visibility("default")))
#endif

/// Any host thread, after load. Stores the factory's interface pointer in *out (the caller's
/// slot) and returns ResultOk; a null out is refused with ResultFail.
extern "C" QX_EXPORT qx::MpResult MP_GetFactory(void** out) noexcept;
