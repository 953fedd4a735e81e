#include "midi/MidiMapping.h"

#include <gtest/gtest.h>

namespace {

MidiAddress note(int channel, int number) { return {MidiSource::Note, channel, number}; }
MidiAddress cc(int channel, int number) { return {MidiSource::Cc, channel, number}; }

} // namespace

// Good and bad lines in one file: the good ones bind, each bad one is reported with its line number and skipped.
TEST(MidiMapping, ReadsGoodLinesAndReportsBadOnesByLine) {
    struct Case {
        const char* line;
        bool good;
    };
    const Case cases[] = {
        {"# Controlador de prueba", true},
        {"dispositivo=Mixtrack Pro 3 MIDI 1", true},
        {"", true},
        {"Reproducir1 = note 1 36", true},
        {"Pitch1 = cc 1 0x10 absoluto", true},
        {"Jog1 = cc 1 0x20 relativo", true},
        {"  Vol2=CC 16 127  ", true},                 // default absoluto, any case, any spacing
        {"EQ9 = cc 2 0x7f absoluto", true},
        {"FXFlanger2 = note 3 0", true},
        {"AutoMix = cc 1 64", true},                  // a button on a controller
        {"Reproducir1 = note 1 37", false},           // bound twice
        {"Reproducir3 = note 1 36", false},           // no such control
        {"Pausa1 note 1 36", false},                  // no "="
        {"Pausa1 = key 1 36", false},                 // neither note nor cc
        {"Pausa1 = note 0 36", false},                // channel below 1
        {"Pausa1 = note 17 36", false},               // channel above 16
        {"Pausa1 = note 1 128", false},               // number above 127
        {"Pausa1 = note 1 0x80", false},
        {"Pausa1 = note 1", false},                   // too few words
        {"Pausa1 = note 1 36 absoluto", false},       // a note has no mode
        {"Pitch2 = note 1 40", false},                // a fader needs a controller
        {"Jog2 = cc 1 0x21 absoluto", false},         // a jog needs steps
        {"Mute1 = cc 1 5 relativo", false},           // a button does not step
        {"Pitch2 = cc 1 0x11 a veces", false},        // unknown mode
        {"dispositivo=Otro", false},                  // a second device
        {"Detener2 = note 10 0x2A", true},
    };
    QByteArray text;
    std::vector<int> badLines;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        text += QByteArray(cases[i].line) + (i % 2 ? "\r\n" : "\n");
        if (!cases[i].good)
            badLines.push_back(i + 1);
    }
    std::vector<MidiMappingError> errors;
    const MidiMapping m = MidiMapping::parse(text, &errors);

    std::vector<int> reported;
    for (const MidiMappingError& e : errors) {
        reported.push_back(e.line);
        EXPECT_FALSE(e.text.isEmpty()) << e.line;
    }
    EXPECT_EQ(reported, badLines);
    EXPECT_EQ(m.device(), QStringLiteral("Mixtrack Pro 3 MIDI 1"));
    ASSERT_EQ(m.bindings().size(), 8u);
    ASSERT_NE(m.bindingOf(QStringLiteral("Reproducir1")), nullptr);
    EXPECT_EQ(m.bindingOf(QStringLiteral("Reproducir1"))->address, note(1, 36));
    EXPECT_EQ(m.bindingOf(QStringLiteral("Pitch1"))->address, cc(1, 0x10));
    EXPECT_FALSE(m.bindingOf(QStringLiteral("Pitch1"))->relative);
    EXPECT_TRUE(m.bindingOf(QStringLiteral("Jog1"))->relative);
    EXPECT_EQ(m.bindingOf(QStringLiteral("Vol2"))->address, cc(16, 127));
    EXPECT_EQ(m.bindingOf(QStringLiteral("Detener2"))->address, note(10, 42));
    EXPECT_EQ(m.bindingOf(QStringLiteral("Pausa1")), nullptr);
    EXPECT_EQ(m.bindingsFor(note(1, 36)).size(), 1u);
}

// A new binding takes its control's line in place, a message moved to another control leaves its old one,
// and what the user wrote around them stays.
TEST(MidiMapping, RewritesBindingsInPlaceAndKeepsTheRest) {
    const QByteArray text = "# mi controlador\n"
                            "dispositivo=DJ\n"
                            "Reproducir1 = note 1 36\n"
                            "# el fader\n"
                            "Pitch1 = cc 1 0x10 absoluto\n"
                            "Raro = 1\n";
    MidiMapping m = MidiMapping::parse(text);
    m.bind(QStringLiteral("Reproducir1"), note(2, 40), false);
    m.bind(QStringLiteral("Vol1"), cc(1, 0x10), false); // Pitch1's controller moves to Vol1
    m.bind(QStringLiteral("Jog2"), cc(1, 0x21), true);
    EXPECT_EQ(m.text(), QByteArray("# mi controlador\n"
                                   "dispositivo=DJ\n"
                                   "Reproducir1 = note 2 40\n"
                                   "# el fader\n"
                                   "Raro = 1\n"
                                   "Vol1 = cc 1 0x10 absoluto\n"
                                   "Jog2 = cc 1 0x21 relativo\n"));
    m.clear(QStringLiteral("Reproducir1"));
    m.setDevice(QStringLiteral("Otro"));
    const MidiMapping again = MidiMapping::parse(m.text());
    EXPECT_EQ(again.device(), QStringLiteral("Otro"));
    EXPECT_EQ(again.bindingOf(QStringLiteral("Reproducir1")), nullptr);
    ASSERT_NE(again.bindingOf(QStringLiteral("Jog2")), nullptr);
    EXPECT_TRUE(again.bindingOf(QStringLiteral("Jog2"))->relative);
    EXPECT_EQ(again.bindingOf(QStringLiteral("Vol1"))->address, cc(1, 0x10));
}

TEST(MidiMessage, DecodesNotesAndControllersOnly) {
    auto note = MidiMessage::decode({0x93, 36, 100});
    ASSERT_TRUE(note);
    EXPECT_EQ(note->address, (MidiAddress{MidiSource::Note, 4, 36}));
    EXPECT_TRUE(note->press);
    EXPECT_FALSE(MidiMessage::decode({0x90, 36, 0})->press); // note-on at 0 is a release
    EXPECT_FALSE(MidiMessage::decode({0x80, 36, 64})->press);
    auto control = MidiMessage::decode({0xBF, 0x10, 127});
    ASSERT_TRUE(control);
    EXPECT_EQ(control->address, (MidiAddress{MidiSource::Cc, 16, 0x10}));
    EXPECT_EQ(control->value, 127);
    EXPECT_FALSE(MidiMessage::decode({0xE0, 0, 64}));  // pitch bend
    EXPECT_FALSE(MidiMessage::decode({0xF8}));         // clock
    EXPECT_EQ(noteOnBytes(2, 36, 127), (std::vector<std::uint8_t>{0x91, 36, 127}));
}

// A control cleared or learnt here leaves no other line of its own behind to come back at the next start.
TEST(MidiMapping, ClearingAControlTakesItsSkippedLinesToo) {
    std::vector<MidiMappingError> errors;
    MidiMapping m = MidiMapping::parse("Pausa1 = note 1 5\nPausa1 = note 1 6\nVol1 = note 1 7\nVol2 = cc 1 7\n", &errors);
    EXPECT_EQ(errors.size(), 2u); // the repeated Pausa1, and Vol1 on a note
    m.clear(QStringLiteral("Pausa1"));
    m.bind(QStringLiteral("Vol1"), {MidiSource::Cc, 1, 8}, false);
    EXPECT_EQ(m.text(), QByteArray("Vol1 = cc 1 0x08 absoluto\nVol2 = cc 1 7\n"));
    errors.clear();
    const MidiMapping again = MidiMapping::parse(m.text(), &errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(again.bindingOf(QStringLiteral("Pausa1")), nullptr);
}
