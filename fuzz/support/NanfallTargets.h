#pragma once
// The module's own plugin and entry as the targets of the two scripts. Each call runs one
// input; the memory and host they use are made once per process.

#include "BlockInvariants.h"
#include "FactoryScript.h"

#include <cstdint>
#include <span>

namespace qx::fuzz {

// A processing script against Nanfall, created through a factory that registers it the way
// the module does.
Violation runNanfallProcessing(std::span<const std::uint8_t> input);

// A fill script against the store loops of Nanfall's fill.
Violation runNanfallFill(std::span<const std::uint8_t> input);

// A factory script against the module's own entry, MP_GetFactory, and its load-time registry.
FactoryViolation runModuleFactory(std::span<const std::uint8_t> input);

// What a harness does with the answer of a script: nothing for none, else names the broken
// rule and stops the process, which the fuzzer reports as a finding.
void stopAtBrokenRule(Violation found) noexcept;
void stopAtBrokenRule(FactoryViolation found) noexcept;

} // namespace qx::fuzz
