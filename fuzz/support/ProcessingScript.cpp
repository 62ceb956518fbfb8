/*
 * Decodes a byte script into calls on a plugin made by the factory and reports the first rule
 * found broken. Each input gets its own ProcessingRun: run() creates the plugin, step() decodes
 * and performs one operation, and afterCall() judges the host's trace and empties it. Calls into
 * the plugin are bracketed by ModuleCall, so the trace shows which host calls came from inside the
 * module. Operations read their fields in the order of the format header, even when the plugin is
 * absent, because a skipped read would shift the meaning of the bytes after it.
 */
#include "ProcessingScript.h"

#include "ByteReader.h"
#include "ProcessingScriptFormat.h"
#include "qx/MpPluginInterfaces.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qx::fuzz {

namespace {

using namespace script;

// Enough operations to reach every state of the plugin, few enough to keep a run short.
constexpr int kMaxOps = 48;

// State of a single script, meant for one call of run(). The destructor does not release the
// plugin; run() does, so that the calls made during release are checked too.
class ProcessingRun {
public:
    ProcessingRun(ProcessingRunContext& runContext, std::span<const std::uint8_t> input) noexcept
        : context(runContext), host(runContext.host), in(input.data(), input.size()) {}
    ~ProcessingRun() = default;
    ProcessingRun(const ProcessingRun&) = delete;
    ProcessingRun& operator=(const ProcessingRun&) = delete;
    ProcessingRun(ProcessingRun&&) = delete;
    ProcessingRun& operator=(ProcessingRun&&) = delete;

    Violation run() {
        fillWithCanary(context.memory.samples());
        create(in.byte());
        Violation found = afterCall();
        // Creation does not count towards kMaxOps. Bytes left after the last allowed operation are
        // ignored.
        for (int ops = 0; found == Violation::None && ops < kMaxOps && !in.empty(); ++ops) {
            found = step();
            if (found == Violation::None) {
                found = afterCall();
            }
        }
        // Runs after a violation as well, so the plugin does not outlive its script. A violation
        // found earlier takes precedence over one seen at release.
        releasePlugin();
        const Violation atRelease = afterCall();
        return found != Violation::None ? found : atRelease;
    }

private:
    Violation step() {
        // The modulo gives every byte a meaning: 8 % 6 = 2 selects SetHost, and 6 wraps round to
        // Block.
        switch (static_cast<Op>(in.byte() % kOpCount)) {
        case Op::Block:
            return block();
        case Op::SetBuffer:
            setBuffer();
            break;
        case Op::SetHost:
            setHost();
            break;
        case Op::Recreate:
            // The release and the new creation share one trace, since afterCall() runs only once
            // the whole operation is done.
            releasePlugin();
            create(in.byte());
            break;
        case Op::Identity:
            identity();
            break;
        case Op::Paired:
            paired();
            break;
        }
        return Violation::None;
    }

    // The rules for every call into the module; then the host goes about its other business.
    Violation afterCall() {
        Violation found = checkCallsInsideModule(host.trace());
        if (found == Violation::None) {
            found = checkCountdownFollowedByStop(host.trace(), context.plugin.outputPinId);
        }
        // Emptied per operation, so the next check sees only new calls. It comes before the hook,
        // so host calls the hook causes would count towards the next operation.
        host.clearTrace();
        if (context.betweenCalls) {
            context.betweenCalls();
        }
        return found;
    }

    // Expects no plugin to be held, as a pointer still set here would be overwritten without a
    // release. The refusal flag is set first because the plugin may ask for services while it is
    // being created.
    void create(std::uint8_t creation) {
        host.setRefusesServices((creation & kRefusesServicesBit) != 0);
        const auto attachment = static_cast<Attachment>(creation & kAttachmentMask);
        IMpUnknown* created = nullptr;
        {
            const ModuleCall call(host);
            IMpFactory2& factory = context.factory;
            const PluginUnderTest& target = context.plugin;
            switch (attachment) {
            case Attachment::InstantiateWithHost:
                factory.instantiate(target.identifier, target.subType, host.unknown(), &created);
                break;
            case Attachment::InstantiateWithoutHost:
                factory.instantiate(target.identifier, target.subType, nullptr, &created);
                break;
            case Attachment::BareThenSetHost:
            case Attachment::BareNeverAttached:
                factory.instantiateBare(target.identifier, target.subType, &created);
                break;
            }
        }
        // A failed creation leaves the plugin and its views null. The script goes on, and later
        // operations decode their bytes without calling anything.
        if (created == nullptr) {
            return;
        }
        plugin = created;
        asPlugin = view<IMpPlugin>(kIidPlugin);
        asPlugin2 = view<IMpPlugin2>(kIidPlugin2);
        asLegacy = view<IMpLegacyInitialization>(kIidLegacyInitialization);
        if (attachment == Attachment::BareThenSetHost && asPlugin2 != nullptr) {
            const ModuleCall call(host);
            asPlugin2->setHost(host.unknown());
        }
    }

    // A view of the plugin, kept without a reference of its own: the creation reference
    // keeps the object alive.
    template <class View> View* view(const MpGuid& iid) {
        const ModuleCall call(host);
        void* found = nullptr;
        // Needs a non-null plugin, which create() has checked. Success with a null pointer is
        // treated like a refusal, so callers have only null to test for.
        if (plugin->queryInterface(&iid, &found) != ResultOk || found == nullptr) {
            return nullptr;
        }
        auto* const answer = static_cast<View*>(found);
        answer->release();
        return answer;
    }

    void releasePlugin() {
        if (plugin == nullptr) {
            return;
        }
        const ModuleCall call(host);
        plugin->release();
        // The views own no reference, so they must be cleared together with the plugin or they
        // would dangle. A second call then returns at the null test.
        plugin = nullptr;
        asPlugin = nullptr;
        asPlugin2 = nullptr;
        asLegacy = nullptr;
    }

    // Reads five bytes whichever kind is chosen. For a block of 64, InsideBlock turns a raw 130
    // into 130 % 65 = 0 and a raw -1, taken as unsigned, into 60; BeyondBlock turns 0x1FF into 64
    // + 1 + 255 = 320.
    std::int32_t decodeOffset(std::int32_t blockLength, std::int32_t previous) {
        const std::uint8_t kind = in.byte();
        const std::int32_t raw = in.i32();
        switch (static_cast<OffsetKind>(kind % kOffsetKindCount)) {
        case OffsetKind::Raw:
            return raw;
        case OffsetKind::InsideBlock:
            // Negative lengths have no inside, so the raw value is used. Without this test a
            // length of -1 would make the divisor zero.
            return blockLength < 0
                       ? raw
                       : static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) %
                                                   (static_cast<std::uint32_t>(blockLength) + 1));
        case OffsetKind::BeyondBlock:
            return blockLength + 1 + (raw & 0xFF);
        case OffsetKind::SameAsBefore:
            return previous;
        }
        return raw;
    }

    // The table has seven entries, so kind 7 falls past its end and takes the raw value. A byte of
    // 13 gives kind 5 and type 99; a byte of 15 gives kind 7.
    std::int32_t decodeType() {
        const std::uint8_t kind = in.byte() % kTypeKindCount;
        const std::int32_t raw = in.i32();
        return kind < std::size(kEventTypes) ? kEventTypes[kind] : raw;
    }

    std::int32_t decodePin() {
        const std::uint8_t kind = in.byte();
        const std::int32_t raw = in.i32();
        switch (static_cast<PinKind>(kind % kPinKindCount)) {
        case PinKind::Mode:
            return 0;
        case PinKind::Output:
            return context.plugin.outputPinId;
        case PinKind::MinusOne:
            return -1;
        case PinKind::Raw:
            return raw;
        }
        return raw;
    }

    // A raw -1 becomes 3 under Small, 65535 under Wide and stays -1 under Raw. ValueWidth ignores
    // it and gives 4.
    std::int32_t decodeSize() {
        constexpr std::uint32_t kSmallSizes = 9;
        constexpr std::int32_t kWideMask = 0xFFFF;
        const std::uint8_t kind = in.byte();
        const std::int32_t raw = in.i32();
        switch (static_cast<SizeKind>(kind % kSizeKindCount)) {
        case SizeKind::ValueWidth:
            return static_cast<std::int32_t>(sizeof(std::int32_t));
        case SizeKind::Small:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) % kSmallSizes);
        case SizeKind::Raw:
            return raw;
        case SizeKind::Wide:
            return raw & kWideMask;
        }
        return raw;
    }

    Violation block() {
        // Code 0 gives -8, 72 gives 64 and 4104 gives 4096; 4105 wraps to -8 again. Negative and
        // zero lengths are therefore part of the test.
        const std::int32_t blockLength = kMinBlockLength + in.u16() % kBlockLengthCount;
        const bool throughPlugin = (in.byte() & kThroughPluginBit) != 0;

        std::array<std::int32_t, kMaxCountdownAnswers> answers{};
        // The modulo keeps the count between 0 and 4, the capacity of the array; a byte of 5 means
        // no answers.
        const std::size_t answerCount = in.byte() % (kMaxCountdownAnswers + 1);
        for (std::size_t i = 0; i < answerCount; ++i) {
            answers[i] = in.i32();
        }
        host.setCountdownAnswers(std::span(answers.data(), answerCount));

        std::array<MpEventRecord, kMaxEvents> events{};
        const std::size_t eventCount = in.byte() % (kMaxEvents + 1);
        // SameAsBefore on the first event therefore yields offset 0.
        std::int32_t previousOffset = 0;
        for (std::size_t i = 0; i < eventCount; ++i) {
            MpEventRecord& event = events[i];
            event.sampleOffset = decodeOffset(blockLength, previousOffset);
            previousOffset = event.sampleOffset;
            event.eventType = decodeType();
            event.pinId = decodePin();
            event.size = decodeSize();
            const bool external = (in.byte() & kExternalDataBit) != 0;
            std::uint8_t value[kValueBytes];
            in.bytes(value, kValueBytes);
            if (external) {
                // The event's claimed size, which may be negative or huge, goes to the script
                // memory along with the value. The inline branch copies all eight bytes whatever
                // the size says.
                event.externalData = context.memory.externalValue(event.size, value);
            } else {
                std::memcpy(event.inlineData, value, kValueBytes);
            }
            // Links the events in script order, not sorted by offset. The pointers lead into the
            // local array, which stays alive until process() has returned.
            event.next = i + 1 < eventCount ? &events[i + 1] : nullptr;
        }

        // Checked only after decoding, so a block without a plugin still consumes its bytes.
        if (asPlugin == nullptr || asPlugin2 == nullptr) {
            return Violation::None;
        }
        const MpEventRecord* const head = eventCount > 0 ? events.data() : nullptr;
        {
            const ModuleCall call(host);
            if (throughPlugin) {
                asPlugin->process(blockLength, head);
            } else {
                asPlugin2->process(blockLength, head);
            }
        }

        const std::span<float> samples = context.memory.samples();
        Violation found = checkSamples(samples, blockLength);
        if (found == Violation::None) {
            found = checkPositions(host.trace(), blockLength);
        }
        // The next block starts from a clean buffer again.
        const auto produced = static_cast<std::size_t>(std::clamp(blockLength, 0, kMaxBlockLength));
        fillWithCanary(samples.first(produced));
        return found;
    }

    void setBuffer() {
        const std::uint8_t kind = in.byte();
        const std::int32_t rawPin = in.i32();
        // Both fields are already read here, so a missing view does not shift the rest of the
        // script.
        if (asPlugin2 == nullptr) {
            return;
        }
        float* const samples = context.memory.samples().data();
        const std::int32_t output = context.plugin.outputPinId;
        const ModuleCall call(host);
        switch (static_cast<BufferKind>(kind % kBufferKindCount)) {
        case BufferKind::Output:
            asPlugin2->setBuffer(output, samples);
            break;
        case BufferKind::NullForOutput:
            asPlugin2->setBuffer(output, nullptr);
            break;
        case BufferKind::Mode:
            asPlugin2->setBuffer(0, samples);
            break;
        case BufferKind::AnyPin:
            asPlugin2->setBuffer(rawPin, samples);
            break;
        }
    }

    void setHost() {
        const std::uint8_t flags = in.byte();
        IMpUnknown* const given = (flags & kSetHostNullBit) != 0 ? nullptr : host.unknown();
        const ModuleCall call(host);
        // Without a legacy view the request falls through to IMpPlugin2. Flags of 3 ask for a null
        // host through the legacy interface.
        if ((flags & kSetHostLegacyBit) != 0 && asLegacy != nullptr) {
            asLegacy->setHost(given);
        } else if (asPlugin2 != nullptr) {
            asPlugin2->setHost(given);
        }
    }

    // Asks one of the plugin's views for an interface and gives back any reference it receives.
    // The raw identifier is read for every kind but matters only for IidKind::Raw.
    void identity() {
        constexpr int kViewCount = 3;
        const auto kind = static_cast<IidKind>(in.byte() % kIidKindCount);
        MpGuid raw{};
        std::uint8_t bytes[kIidBytes];
        in.bytes(bytes, kIidBytes);
        std::memcpy(&raw, bytes, sizeof raw);
        const int viewChoice = in.byte() % kViewCount;
        const MpGuid* iid = &raw;
        switch (kind) {
        case IidKind::Plugin:
            iid = &kIidPlugin;
            break;
        case IidKind::Plugin2:
            iid = &kIidPlugin2;
            break;
        case IidKind::Unknown:
            iid = &kIidUnknown;
            break;
        case IidKind::LegacyInitialization:
            iid = &kIidLegacyInitialization;
            break;
        case IidKind::Raw:
            break;
        }
        IMpUnknown* const views[kViewCount] = {asPlugin, asPlugin2, asLegacy};
        IMpUnknown* const through = views[viewChoice];
        if (through == nullptr) {
            return;
        }
        const ModuleCall call(host);
        void* found = nullptr;
        if (through->queryInterface(iid, &found) == ResultOk && found != nullptr) {
            static_cast<IMpUnknown*>(found)->release();
        }
        // The addRef comes first so that this pair does not take the count below the creation
        // reference the views rely on.
        through->addRef();
        through->release();
    }

    void paired() {
        const std::uint8_t flags = in.byte();
        const std::int32_t selector = in.i32();
        const std::int32_t index = in.i32();
        const std::int32_t value = in.i32();
        const std::uint8_t dataKind = in.byte();
        std::int32_t data = 0;
        // An odd byte passes a zeroed local, an even one passes null. The local is valid only
        // during the call.
        void* const dataPointer = (dataKind & 1U) != 0 ? &data : nullptr;
        const ModuleCall call(host);
        if ((flags & kPairedThroughPlugin2Bit) != 0 && asPlugin2 != nullptr) {
            asPlugin2->pairedEntry(selector, index, value, dataPointer);
        } else if (asPlugin != nullptr) {
            asPlugin->pairedEntry(selector, index, value, dataPointer);
        }
    }

    ProcessingRunContext& context;
    RecordingHost& host;
    ByteReader in;
    // The one reference this run owns. Whenever it is null, the three views below are null too.
    IMpUnknown* plugin = nullptr;
    IMpPlugin* asPlugin = nullptr;
    IMpPlugin2* asPlugin2 = nullptr;
    IMpLegacyInitialization* asLegacy = nullptr;
};

} // namespace

Violation runProcessingScript(ProcessingRunContext& context, std::span<const std::uint8_t> input) {
    ProcessingRun run(context, input);
    return run.run();
}

} // namespace qx::fuzz
