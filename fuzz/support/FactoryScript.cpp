/*
 * Decodes a byte string into calls on the factory, works out from the decoded arguments what each
 * call must answer, and stops at the first answer that differs. run() fetches the factory and
 * holds it while step() picks one operation after another; the decode helpers consume an
 * operation's bytes before its call is made. Operations share the script memory and the recording
 * host, so whichever uses them first fills the memory with a canary or clears the trace. What a
 * call wrote, or whether it reached the host, can then be read off afterwards.
 */
#include "FactoryScript.h"

#include "BlockInvariants.h"
#include "ByteReader.h"
#include "FactoryScriptFormat.h"
#include "qx/MpEventRecord.h"
#include "qx/MpFactoryInterfaces.h"
#include "qx/MpPluginInterfaces.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qx::fuzz {

namespace {

using namespace factory_script;

// Bounds the work of one input, however long it is.
constexpr int kMaxOps = 64;
// A modulus, so small capacities run from 0 to 40.
constexpr std::uint32_t kSmallCapacities = 41;
constexpr std::int32_t kNegativeMask = 0xFF;
constexpr char16_t kTextCanary = 0xA55A;
// Still in place after the call, this value shows that the revision was not written.
constexpr std::int32_t kRevisionCanary = 0x5EED5EED;

// The block a created plugin is given to show it works: Mode 1 from the first sample.
constexpr std::int32_t kProofBlockLength = 16;
constexpr std::int32_t kProofMode = 1;
constexpr std::int32_t kProofCountdown = 1000;
constexpr std::int32_t kOutputPinId = 1;

// An identifier as the host passes it: up to its zero unit, or null.
struct Identifier {
    // Extended needs the most room: 40 registered units and 40 extra ones make 80 of the 82, so
    // the zero-initialized tail still ends the text.
    std::array<char16_t, 2 * kMaxExtraUnits + 2> units{};
    bool null = false;

    const char16_t* pointer() const noexcept { return null ? nullptr : units.data(); }
    // Stops at the first zero unit and ignores null, so callers test null before they rely on the
    // text.
    std::u16string_view view() const noexcept { return units.data(); }
};

// One run over one input. It keeps references to the context and its host, so both must outlive
// it.
class FactoryRun {
public:
    FactoryRun(FactoryRunContext& runContext, std::span<const std::uint8_t> input) noexcept
        : context(runContext), host(runContext.host), in(input.data(), input.size()) {}
    ~FactoryRun() = default;
    FactoryRun(const FactoryRun&) = delete;
    FactoryRun& operator=(const FactoryRun&) = delete;
    FactoryRun(FactoryRun&&) = delete;
    FactoryRun& operator=(FactoryRun&&) = delete;

    FactoryViolation run() {
        void* entry = nullptr;
        if (context.getFactory(&entry) != ResultOk || entry == nullptr) {
            return FactoryViolation::EntryAnswer;
        }
        // The factory is a single object: later answers from getFactory and queryInterface are
        // compared with this address.
        factoryIdentity = entry;
        void* asFactory2 = nullptr;
        if (static_cast<IMpUnknown*>(entry)->queryInterface(&kIidFactoryB, &asFactory2) !=
                ResultOk ||
            asFactory2 != entry) {
            return FactoryViolation::QueryAnswer;
        }
        factory = static_cast<IMpFactory2*>(asFactory2);
        FactoryViolation found = FactoryViolation::None;
        // Ends at the first violation, after 64 operations or when the input is used up, whichever
        // comes first.
        for (int ops = 0; found == FactoryViolation::None && ops < kMaxOps && !in.empty(); ++ops) {
            found = step();
        }
        // Gives back both references, the one from queryInterface and the one from getFactory.
        factory->release();
        static_cast<IMpUnknown*>(entry)->release();
        return found;
    }

private:
    FactoryViolation step() {
        // The modulo maps any byte to an operation, so no input is rejected: byte 7 gives 7 % 5 =
        // 2, which is Build.
        switch (static_cast<FactoryOp>(in.byte() % kFactoryOpCount)) {
        case FactoryOp::Create:
            return create(/*bare=*/false);
        case FactoryOp::Bare:
            return create(/*bare=*/true);
        case FactoryOp::Build:
            return buildInfo();
        case FactoryOp::Query:
            return query();
        case FactoryOp::Entry:
            return entry();
        }
        return FactoryViolation::None;
    }

    Identifier decodeIdentifier() {
        // Every field is read before the kind is looked at, so the bytes consumed depend on the
        // length alone and changing the kind does not shift the operations that follow.
        const auto kind = static_cast<IdentifierKind>(in.byte() % kIdentifierKindCount);
        const std::uint8_t place = in.byte();
        const char16_t unit = in.u16();
        // Keeps the length within the extra array: 40 stays 40, 41 becomes 0 and 100 becomes 18.
        const std::size_t length = in.byte() % (kMaxExtraUnits + 1);
        std::array<char16_t, kMaxExtraUnits> extra{};
        for (std::size_t i = 0; i < length; ++i) {
            extra[i] = in.u16();
        }
        Identifier identifier;
        const std::u16string_view registered = context.registeredIdentifier.substr(
            0, std::min(context.registeredIdentifier.size(), kMaxExtraUnits));
        auto* const end = std::copy(registered.begin(), registered.end(), identifier.units.begin());
        switch (kind) {
        case IdentifierKind::Registered:
            break;
        case IdentifierKind::OneUnitChanged:
            // An empty registered text would make the modulo divide by zero. With 10 registered
            // units, place 12 changes the unit at index 2.
            if (!registered.empty()) {
                identifier.units[place % registered.size()] = unit;
            }
            break;
        case IdentifierKind::Extended:
            // Appends directly after the registered units. If the first extra unit is zero, the
            // text still reads as the registered one.
            std::copy_n(extra.begin(), length, end);
            break;
        case IdentifierKind::Random:
            // Clears the registered copy first; otherwise its tail would show behind a shorter
            // random text.
            std::fill(identifier.units.begin(), identifier.units.end(), u'\0');
            std::copy_n(extra.begin(), length, identifier.units.begin());
            break;
        case IdentifierKind::Null:
            identifier.null = true;
            break;
        }
        return identifier;
    }

    std::int32_t decodeSubType() {
        const auto kind = static_cast<SubTypeKind>(in.byte() % kSubTypeKindCount);
        // Read even for Zero and One, which do not use it, so the body has the same size for each
        // kind.
        const std::int32_t raw = in.i32();
        switch (kind) {
        case SubTypeKind::Zero:
            return 0;
        case SubTypeKind::One:
            return 1;
        case SubTypeKind::Raw:
            return raw;
        }
        return raw;
    }

    FactoryViolation create(bool bare) {
        const Identifier identifier = decodeIdentifier();
        const std::int32_t subType = decodeSubType();
        const std::uint8_t flags = in.byte();
        // instantiateBare takes no host, so a bare creation is judged like one with a null host.
        const bool nullHost = bare || (flags & kNullHostBit) != 0;
        const bool nullSlot = (flags & kNullSlotBit) != 0;

        // A stale pointer in the slot shows whether the factory clears it.
        auto* const stale = reinterpret_cast<IMpUnknown*>(&host);
        IMpUnknown* created = stale;
        IMpUnknown** const slot = nullSlot ? nullptr : &created;
        // Drops calls recorded by earlier operations, so whatever the trace holds afterwards comes
        // from this creation.
        host.clearTrace();
        MpResult result = ResultOk;
        if (bare) {
            result = factory->instantiateBare(identifier.pointer(), subType, slot);
        } else {
            result = factory->instantiate(identifier.pointer(), subType,
                                          nullHost ? nullptr : host.unknown(), slot);
        }

        // Judged by the finished text, not by the kind that made it: a changed unit may equal the
        // old one, and a Raw sub-type may be 0.
        const bool registered =
            !identifier.null && subType == 0 && identifier.view() == context.registeredIdentifier;
        // Null arguments are judged first: a null slot must give ResultFail even when the
        // identifier is unknown, where ResultUnavailable would otherwise be due.
        if (nullSlot || identifier.null) {
            // Refused before anything is made: the host is not even asked.
            const bool refused =
                result == ResultFail && host.trace().empty() && (nullSlot || created == nullptr);
            return refused ? FactoryViolation::None : discard(created, stale);
        }
        if (!registered) {
            return result == ResultUnavailable && created == nullptr ? FactoryViolation::None
                                                                     : discard(created, stale);
        }
        if (result != ResultOk || created == nullptr) {
            return FactoryViolation::CreationAnswer;
        }
        const bool attached = !host.trace().empty();
        // Equal values mean a mismatch: either a host was passed and never called, or none was
        // passed and the host was called all the same.
        if (attached == nullHost) {
            return FactoryViolation::CreatedObjectBroken;
        }
        return prove(created) ? FactoryViolation::None : FactoryViolation::CreatedObjectBroken;
    }

    // A wrong creation answer; an object made where none should be is let go again.
    static FactoryViolation discard(IMpUnknown* created, IMpUnknown* stale) {
        // The stale value is the host's address and carries no reference to give back. With a null
        // slot, created still holds it.
        if (created != nullptr && created != stale) {
            created->release();
        }
        return FactoryViolation::CreationAnswer;
    }

    // A created plugin takes a buffer, produces a block and goes away with its last release.
    bool prove(IMpUnknown* created) {
        void* found = nullptr;
        // Success adds a second reference, so from here on both found and created have to be
        // released.
        if (created->queryInterface(&kIidPlugin2, &found) != ResultOk || found == nullptr) {
            created->release();
            return false;
        }
        auto* const plugin = static_cast<IMpPlugin2*>(found);
        const std::span<float> samples = context.memory.samples();
        // The canary covers the whole area, not just the block, and checkSamples gets the whole
        // area along with the block length.
        fillWithCanary(samples);
        MpEventRecord mode{};
        mode.eventType = EventPinValue;
        mode.size = static_cast<std::int32_t>(sizeof kProofMode);
        // The value travels as raw bytes in the record, with size giving their number.
        std::memcpy(mode.inlineData, &kProofMode, sizeof kProofMode);
        const std::int32_t answer = kProofCountdown;
        host.setCountdownAnswers(std::span(&answer, 1));
        const bool bufferTaken = plugin->setBuffer(kOutputPinId, samples.data()) == ResultOk;
        plugin->process(kProofBlockLength, &mode);
        const bool produced = checkSamples(samples, kProofBlockLength) == Violation::None;
        fillWithCanary(samples.first(kProofBlockLength));
        // The two releases must count down 1, then 0. Any other number means that a reference was
        // leaked or dropped too early. Both run even if an earlier check failed.
        const bool oneLeft = plugin->release() == 1;
        const bool gone = created->release() == 0;
        return bufferTaken && produced && oneLeft && gone;
    }

    std::int32_t decodeCapacity() {
        const auto kind = static_cast<CapacityKind>(in.byte() % kCapacityKindCount);
        const std::int32_t raw = in.i32();
        switch (kind) {
        case CapacityKind::Full:
            return static_cast<std::int32_t>(context.buildText.size() + 1);
        case CapacityKind::Small:
            // The unsigned cast keeps the remainder from going negative: a raw -1 becomes
            // 4294967295, and modulo 41 that is 36.
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) % kSmallCapacities);
        case CapacityKind::Raw:
            return raw;
        case CapacityKind::Negative:
            // Gives 0 to -255: a raw 0x1234 has the low byte 0x34 and becomes -52. A zero low byte
            // gives capacity 0.
            return -(raw & kNegativeMask);
        }
        return raw;
    }

    FactoryViolation buildInfo() {
        const std::uint8_t flags = in.byte();
        const std::int32_t capacity = decodeCapacity();
        const std::span<char16_t> area = context.memory.textUnits();
        std::fill(area.begin(), area.end(), kTextCanary);

        // With room for capacity units the text ends right at the guard page. A larger claim
        // than the area gets the whole area: the module needs far less than it holds.
        const auto areaUnits = static_cast<std::int64_t>(area.size());
        const auto room =
            static_cast<std::size_t>(std::clamp<std::int64_t>(capacity, 0, areaUnits));
        const bool nullText = (flags & kNullTextBit) != 0;
        // With no room the pointer is the area's start, where a stray write changes a canary and
        // is reported as TextOutsideCapacity. At the area's end it would fault on the guard page
        // instead.
        char16_t* const text =
            nullText ? nullptr : (room > 0 ? area.data() + (area.size() - room) : area.data());
        std::int32_t revision = kRevisionCanary;
        std::int32_t* const revisionSlot = (flags & kNullRevisionBit) != 0 ? nullptr : &revision;

        const MpResult result = factory->reportBuildInfo(revisionSlot, capacity, text);

        const std::size_t full = context.buildText.size() + 1;
        // Taken over the whole area, so a write far from the text pointer counts too.
        const bool untouched = std::all_of(area.begin(), area.end(),
                                           [](char16_t unit) { return unit == kTextCanary; });
        // Without a usable buffer the call must fail and leave everything alone, including a
        // revision slot that was passed.
        if (nullText || capacity <= 0) {
            if (!untouched) {
                return FactoryViolation::TextOutsideCapacity;
            }
            return result == ResultFail && revision == kRevisionCanary
                       ? FactoryViolation::None
                       : FactoryViolation::BuildInfoAnswer;
        }
        // The text, cut to the room there is, then its zero unit; the rest untouched.
        const std::size_t kept = std::min(full - 1, static_cast<std::size_t>(capacity) - 1);
        // Checks the kept units, the zero unit, then the canary behind and in front of the text. A
        // stray write in either place is reported as BuildInfoAnswer here.
        const bool textRight =
            std::equal(context.buildText.begin(), context.buildText.begin() + kept, text) &&
            text[kept] == u'\0' &&
            std::all_of(text + kept + 1, area.data() + area.size(),
                        [](char16_t unit) { return unit == kTextCanary; }) &&
            std::all_of(area.data(), text, [](char16_t unit) { return unit == kTextCanary; });
        if (!textRight) {
            return FactoryViolation::BuildInfoAnswer;
        }
        // The revision must be filled in even when the text was cut and the result is ResultFail.
        const bool revisionRight = revisionSlot == nullptr || revision == context.revision;
        // A text of 10 units with capacity 5 keeps 4 units and a zero unit, so ResultFail is due;
        // capacity 11 keeps all 10 and gives ResultOk.
        const MpResult expected = kept == full - 1 ? ResultOk : ResultFail;
        return revisionRight && result == expected ? FactoryViolation::None
                                                   : FactoryViolation::BuildInfoAnswer;
    }

    FactoryViolation query() {
        static constexpr std::array<const MpGuid*, 4> kNamed = {&kIidFactoryA, &kIidFactoryB,
                                                                &kIidUnknown, &kIidPlugin};
        // Covers the first three entries of kNamed, which the factory answers. The fourth,
        // kIidPlugin, it must refuse, so the order of the array matters.
        constexpr std::size_t kFactoryIids = 3;
        constexpr auto kGuidBytes = static_cast<std::uint8_t>(kIidBytes);
        const auto choice = static_cast<IidChoice>(in.byte() % kIidChoiceCount);
        std::uint8_t raw[kGuidBytes];
        in.bytes(raw, kGuidBytes);
        const bool nullSlot = (in.byte() & kNullQuerySlotBit) != 0;

        MpGuid iid{};
        switch (choice) {
        case IidChoice::Known:
            iid = *kNamed[raw[0] % kNamed.size()];
            break;
        case IidChoice::KnownOneByteChanged: {
            iid = *kNamed[raw[0] % kFactoryIids];
            std::uint8_t bytes[kGuidBytes];
            std::memcpy(bytes, &iid, sizeof iid);
            // Setting the lowest bit makes the mask nonzero, so the XOR always changes the chosen
            // byte.
            bytes[raw[1] % kGuidBytes] ^= static_cast<std::uint8_t>(raw[2] | 1U);
            std::memcpy(&iid, bytes, sizeof iid);
            break;
        }
        case IidChoice::Raw:
            std::memcpy(&iid, raw, sizeof iid);
            break;
        }
        // Decided by the final bytes, since a raw or changed identifier could still equal one the
        // factory answers.
        const bool answered = iid == kIidFactoryA || iid == kIidFactoryB || iid == kIidUnknown;

        void* found = &host; // stale, to show that the slot is cleared
        const MpResult result = factory->queryInterface(&iid, nullSlot ? nullptr : &found);
        if (nullSlot) {
            // Any result but ResultOk is accepted for a null slot.
            return result != ResultOk ? FactoryViolation::None : FactoryViolation::QueryAnswer;
        }
        if (answered) {
            if (result != ResultOk || found != factoryIdentity) {
                return FactoryViolation::QueryAnswer;
            }
            // Balances the reference the successful query added, so repeated queries leave the
            // count as it was.
            static_cast<IMpUnknown*>(found)->release();
            return FactoryViolation::None;
        }
        return result == ResultUnavailable && found == nullptr ? FactoryViolation::None
                                                               : FactoryViolation::QueryAnswer;
    }

    FactoryViolation entry() {
        void* again = nullptr;
        const bool same = context.getFactory(&again) == ResultOk && again == factoryIdentity;
        // Releases whatever was handed out, even when it is not the expected factory, before the
        // null call is tried.
        if (again != nullptr) {
            static_cast<IMpUnknown*>(again)->release();
        }
        const bool nullRefused = context.getFactory(nullptr) == ResultFail;
        return same && nullRefused ? FactoryViolation::None : FactoryViolation::EntryAnswer;
    }

    FactoryRunContext& context;
    RecordingHost& host;
    // Shared by all operations: each must consume exactly its own body, or the next one starts at
    // the wrong byte.
    ByteReader in;
    // For comparison only; no reference is held through it.
    void* factoryIdentity = nullptr;
    // Set by run() before the first step and valid until run() releases it.
    IMpFactory2* factory = nullptr;
};

} // namespace

const char* describe(FactoryViolation violation) noexcept {
    switch (violation) {
    case FactoryViolation::None:
        return "no rule broken";
    case FactoryViolation::CreationAnswer:
        return "a creation call answered with the wrong result or slot";
    case FactoryViolation::CreatedObjectBroken:
        return "a created plugin does not behave as one";
    case FactoryViolation::BuildInfoAnswer:
        return "reportBuildInfo answered with the wrong result, revision or text";
    case FactoryViolation::TextOutsideCapacity:
        return "reportBuildInfo wrote where it had no room";
    case FactoryViolation::QueryAnswer:
        return "the factory's queryInterface answered wrongly";
    case FactoryViolation::EntryAnswer:
        return "MP_GetFactory did not answer the one factory";
    }
    // Reached only by a value that matches no enumerator.
    return "unknown rule";
}

FactoryViolation runFactoryScript(FactoryRunContext& context, std::span<const std::uint8_t> input) {
    FactoryRun run(context, input);
    return run.run();
}

} // namespace qx::fuzz
