/*
 * Plugs two hand-made modules into TXAPlayer and checks how the player drives them.
 * InvertingFilter counts the instances it creates and destroys, the commands it accepts and the
 * frames it processes. It also flags any call that reaches it on the test's own thread or with an
 * instance it did not create. CountingFeedback records the settings it was created with, every
 * command code and every feed. The tests show that filter commands reach every registered filter,
 * that a filter removed by name never processes, and that feedback runs only between startFeedback
 * and stopFeedback.
 */
#include <algorithm>
#include "EngineFixtures.h"
#include "support/TempFolder.h"

#include "engine/TXAPlayer.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace fixtures;

namespace {

// A filter that turns every sample upside down while switched on (code 101), as an effect would.
class InvertingFilter : public FilterModule {
public:
    // removeOutputFilter matches on this name, and both instances share it. The test expects only
    // the first one added to go, while spare stays.
    const char* name() const override { return "Invertir"; }
    // Fills info only when bit 1 of flags is set, and returns 0 either way.
    int describe(ModuleInfo& info, unsigned flags) override {
        if (flags & 1u) {
            info.first = 0;
            info.name = "Invertir";
            info.description = "Inverts the samples";
        }
        return 0;
    }
    int createInstance(std::unique_ptr<FilterInstance>& out) override {
        // deck 1 tags the instance, so process can tell whether it was handed back the one made
        // here.
        out = std::make_unique<FilterInstance>();
        out->deck = 1;
        ++created;
        return 0;
    }
    int destroyInstance(std::unique_ptr<FilterInstance>) override {
        ++destroyed;
        return 0;
    }
    // Frames are stereo, so count frames means count*2 samples. -32768 is mapped to 32767 because
    // negating it does not fit in int16.
    void process(FilterInstance& instance, std::int16_t* frames, std::size_t count) noexcept override {
        if (instance.deck != 1 || QThread::currentThread() == mainThread)
            wrongPlace = true;
        processed += count;
        if (on)
            for (std::size_t i = 0; i < count * 2; ++i)
                frames[i] = static_cast<std::int16_t>(frames[i] == -32768 ? 32767 : -frames[i]);
    }
    int command(int code, const void* pointer) override {
        // Only code 101 is accepted: a non-null pointer switches inversion on and null switches it
        // off. The 999 sent in the test returns -1 without counting, which leaves spare->commands
        // at 3.
        if (code != 101)
            return -1;
        on = pointer != nullptr;
        ++commands;
        return 0;
    }

    // Captured at construction, which is on the test thread, so process can flag any call that
    // arrives on that thread.
    QThread* mainThread = QThread::currentThread();
    // Atomic because process runs on another thread while the test reads these values.
    std::atomic<int> created{0}, destroyed{0}, commands{0};
    std::atomic<std::size_t> processed{0};
    std::atomic<bool> on{false}, wrongPlace{false};
};

class CountingFeedback : public FeedbackModule {
public:
    struct Instance : FeedbackInstance {};
    // Returns 0 only for the exact name "Feedback-Test" and -1 for anything else.
    int nameTest(const QByteArray& name) const override { return name == "Feedback-Test" ? 0 : -1; }
    int describe(ModuleInfo&, unsigned) override { return 0; }
    int createInstance(const FeedbackSettings& given, std::unique_ptr<FeedbackInstance>& out) override {
        settings = given;
        out = std::make_unique<Instance>();
        ++created;
        return 0;
    }
    int destroyInstance(std::unique_ptr<FeedbackInstance>) override {
        ++destroyed;
        return 0;
    }
    // Every code is recorded, but only 2052 reports success.
    int command(int code, const QByteArray& data) override {
        lastCommand = code;
        lastData = data;
        codes.push_back(code);
        return code == 2052 ? 0 : -1;
    }
    // badFeed marks a null instance, anything other than two channels, an empty block or null
    // data.
    int feed(FeedbackInstance* instance, int channels, int samples, const std::int16_t* data) noexcept override {
        if (instance == nullptr || channels != 2 || samples <= 0 || data == nullptr)
            badFeed = true;
        ++feeds;
        return 0;
    }

    FeedbackSettings settings;
    int created = 0, destroyed = 0, lastCommand = 0;
    std::vector<int> codes; // every command, in order
    QByteArray lastData;
    std::atomic<int> feeds{0};
    std::atomic<bool> badFeed{false};
};

class ModuleHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    TempFolder folder_;
};

TEST_F(ModuleHostTest, FiltersWorkOnEverySampleAndTakeTheirSwitches) {
    const std::string song = folder_.file(QStringLiteral("f.mp3")).toStdString();
    writeMp3(song, tone(44100, 2, 1.0, 1000.0), 44100, 2);
    auto filter = std::make_shared<InvertingFilter>();
    auto spare = std::make_shared<InvertingFilter>();
    {
        TXAPlayer player;
        EventLog log(player);
        player.setStartupSetting(45, 101);
        player.setOutput(QStringLiteral("wav:") + folder_.file(QStringLiteral("f.wav")));
        // Both filters are registered before any block is sent, so every command below goes to
        // both of them.
        player.addOutputFilter(filter, 2);
        player.addOutputFilter(spare, 2);
        static const int token = 10;
        player.sendFilterBlock(101, &token, 10);
        player.sendFilterBlock(101, nullptr, 10);
        // The on, off, on sequence leaves both filters inverting.
        player.sendFilterBlock(101, &token, 10); // on again: both filters invert, so the sound is unchanged...
        player.removeOutputFilter("Invertir");   // ...until the first one leaves
        player.sendFilterBlock(999, &token, 10);
        player.openInput(QString::fromStdString(song));
        player.play();
        ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 3")); }));
        // The filter was created and then destroyed when it was removed, before play began, so it
        // never saw a frame.
        EXPECT_EQ(filter->created, 1);
        EXPECT_EQ(filter->destroyed, 1);
        EXPECT_EQ(filter->processed, 0u);
        EXPECT_EQ(spare->commands, 3);
        EXPECT_TRUE(spare->on);
        EXPECT_EQ(spare->destroyed, 0);
    }
    // Leaving the block destroys the player, and that is when spare's instance is destroyed.
    EXPECT_EQ(spare->destroyed, 1) << "the engine destroys what it created";
    EXPECT_FALSE(spare->wrongPlace);
    const Sound out = readSound(folder_.file(QStringLiteral("f.wav")).toStdString());
    const Sound reference = decodeMp3(song);
    ASSERT_EQ(out.samples.size(), reference.samples.size());
    // Each decoded frame passes through spare exactly once.
    EXPECT_EQ(spare->processed, reference.frames());
    // With one inverting filter left, the output must be the decoded song inverted, sample for
    // sample.
    for (std::size_t i = 0; i < out.samples.size(); ++i)
        ASSERT_EQ(out.samples[i], reference.samples[i] == -32768 ? 32767 : -reference.samples[i]) << i;
}

TEST_F(ModuleHostTest, FeedbackModulesGetCopiesWhileStarted) {
    const std::string song = folder_.file(QStringLiteral("fb.mp3")).toStdString();
    writeMp3(song, tone(44100, 2, 1.0, 1000.0), 44100, 2);
    auto module = std::make_shared<CountingFeedback>();
    TXAPlayer player;
    EventLog log(player);
    player.setOutput(QStringLiteral("null:x2"));
    // Set before the module is registered, yet it still reaches createInstance's settings, as
    // checked below.
    player.setFeedbackProperty("DISPLAY.LEFT", 5);
    player.registerFeedbackModule(module);
    // The unknown name fails nameTest; the next call then selects the test module.
    player.selectFeedbackModule("Feedback-Unknown", 50);
    player.selectFeedbackModule("Feedback-Test", 50);
    player.setFeedbackRate(50);
    player.startFeedback();
    EXPECT_EQ(module->created, 1);
    EXPECT_EQ(module->settings.value("DISPLAY.LEFT").toInt(), 5);
    // The single byte 0x06 must reach command unchanged, along with its code.
    player.sendFeedbackBlock(2052, QByteArray("\x06", 1));
    EXPECT_EQ(module->lastCommand, 2052);
    EXPECT_EQ(module->lastData, QByteArray("\x06", 1));

    player.openInput(QString::fromStdString(song));
    player.play();
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("state 3")); }));
    EXPECT_EQ(log.starting(QStringLiteral("error 141 -1")).size(), 1);
    // Half a second of play at 50 feeds a second at most.
    EXPECT_GE(module->feeds, 10);
    EXPECT_LE(module->feeds, 30);
    EXPECT_FALSE(module->badFeed);
    // Playing stops the display's rest timer; the end of the song starts it again.
    EXPECT_NE(std::find(module->codes.begin(), module->codes.end(), 3073), module->codes.end());
    EXPECT_EQ(module->codes.back(), 3072);

    player.stopFeedback();
    EXPECT_EQ(module->destroyed, 1);
    // Snapshot of the feed count, taken after stopFeedback and before playing a second time.
    const int fed = module->feeds;
    player.play();
    // Waits for the second "state 3", meaning the song ended again with feedback stopped.
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("state 3")) == 2; }));
    EXPECT_EQ(module->feeds, fed) << "no feeding after stop";
}

} // namespace
