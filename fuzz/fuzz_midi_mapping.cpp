// MIDI mapping files: any text reads without harm, and the text a mapping writes reads back as the same mapping.
#include "FuzzSupport.h"
#include "midi/MidiMapping.h"

namespace {

bool same(const MidiMapping& a, const MidiMapping& b) {
    if (a.device() != b.device() || a.bindings().size() != b.bindings().size())
        return false;
    for (std::size_t i = 0; i < a.bindings().size(); ++i) {
        const MidiBinding& x = a.bindings()[i];
        const MidiBinding& y = b.bindings()[i];
        if (x.control != y.control || !(x.address == y.address) || x.relative != y.relative)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    std::vector<MidiMappingError> errors;
    MidiMapping m = MidiMapping::parse(input, &errors);
    for (const MidiMappingError& e : errors)
        if (e.line < 1 || e.text.isEmpty())
            __builtin_trap();
    if (!same(m, MidiMapping::parse(m.text())))
        __builtin_trap();

    // Moving the first binding's message to another control and clearing a control keep the file readable as
    // the mapping in memory.
    if (!m.bindings().empty()) {
        const MidiBinding first = m.bindings().front();
        m.bind(QStringLiteral("Jog2"), {MidiSource::Cc, first.address.channel, first.address.number}, true);
        m.clear(QStringLiteral("Reproducir1"));
        if (!same(m, MidiMapping::parse(m.text())))
            __builtin_trap();
    }
    return 0;
}
