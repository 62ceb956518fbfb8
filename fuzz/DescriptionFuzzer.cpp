// libFuzzer harness of qxhost's description path on Linux: each input is a module file's
// bytes, read as the tool reads them (the ELF section, the encoding rule, the XML parser, the
// interpretation) and printed as the tool prints module text. The sanitizers judge: any fault,
// overrun, leak or undefined operation is a finding; refusals are answers like any other.

#include "support/TerminalSafe.h"

#include "description/Description.h"
#include "output/PrintableText.h"
#include "platform/Platform.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The printed form may hold no control character: a terminal would act on it.
void expectTerminalSafe(const std::string& text) {
    if (!qx::fuzz::terminalSafe(qxhost::printable(text))) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto document = qxhost::platform::descriptionInFile({data, size}, "input", error);
    if (!document) {
        return 0;
    }
    const auto description = qxhost::describeDocument(document->bytes, document->where, error);
    if (!description) {
        expectTerminalSafe(error);
        return 0;
    }
    for (const qxhost::PluginDescription& plugin : description->plugins) {
        for (const std::string* text :
             {&plugin.id, &plugin.name, &plugin.category, &plugin.helpUrl}) {
            expectTerminalSafe(*text);
        }
        for (const qxhost::PinDescription& pin : plugin.pins) {
            expectTerminalSafe(pin.name);
            for (const std::string& label : pin.enumLabels) {
                expectTerminalSafe(label);
            }
        }
    }
    return 0;
}
