#pragma once

#include "engine/EngineControl.h"
#include "engine/PeakLimiter.h"
#include "engine/RenderHistory.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AudioOutput;
class AudioSource;
class Equalizer;
class TempoStage;

// One decoder engine instance (one per deck, one more for saving as WAV). Made on the window thread;
// commands are queued to its decoding thread and return at once; events come back on the window thread
// as signals, in the order they happened. The decoding thread runs decode -> pitch or key lock -> equaliser ->
// output filters -> volume, mute and master gain -> feedback copy -> output.
//
// Outputs (setOutput): "/dev/dsound/N" (N-th sound device; a missing device falls back to "null:" with
// one error event), "wav:PATH" (a 16-bit stereo WAV at the stream's rate), "null:" (real time to no
// device) and "null:xN" (N times real time, for tests). Until setOutput the engine plays to "null:".
// Start-up setting 45 with 101 decodes as fast as possible (no real-time pacing on "null:").
//
// Construction raises EXAException when the engine cannot come up.
class TXAPlayer : public EngineControl {
    Q_OBJECT
public:
    explicit TXAPlayer(QObject* parent = nullptr);
    ~TXAPlayer() override;

    void openInput(const QString& path) override;
    // Opens a stream that is not a file (a CD's frames) as command 8 opens a file; name goes to the
    // input-name event. make runs on the decoding thread, which alone reads the source from then on; it
    // answers null with an error code and text when the stream cannot be opened.
    using SourceMaker = std::function<std::unique_ptr<AudioSource>(int& code, std::string& text)>;
    void openSource(SourceMaker make, const QString& name);
    // Lets go of the input (and of what it holds open, a disc's drive): stopped, with nothing to play.
    void closeInput();
    void play() override;
    void pause() override;
    void stop() override;
    void seek(int offset, int range) override;
    void mute() override;
    void unmute() override;
    void setVolume(int level) override;
    void setProperty(const QByteArray& name, int value) override;
    void setOutputModule(const QByteArray& module) override;
    void setOutput(const QString& output) override;
    // Plays to an output made elsewhere (tests and benchmarks: outputs of their own), as setOutput does.
    void useOutput(std::unique_ptr<AudioOutput> output);
    void setStartupSetting(int code, int value) override;
    void addOutputFilter(std::shared_ptr<FilterModule> module, int argument) override;
    void removeOutputFilter(const QByteArray& name) override;
    void registerFeedbackModule(std::shared_ptr<FeedbackModule> module) override;
    void selectFeedbackModule(const QByteArray& name, int value) override;
    void setFeedbackProperty(const QByteArray& name, const QVariant& value) override;
    void setFeedbackRate(int rate) override;
    void startFeedback() override;
    void stopFeedback() override;
    void sendFilterBlock(int code, const void* pointer, int size) override;
    void sendFeedbackBlock(int code, const QByteArray& data) override;
    void setEqualizer(const std::array<std::int8_t, 64>& levels) override;
    void setPriority(int priority) override;
    int priority() const override { return priority_; }
    double playedSeconds() const override;

    // Times the sound device ran dry while playing; any thread.
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

private:
    struct Filter {
        std::shared_ptr<FilterModule> module;
        std::unique_ptr<FilterInstance> instance;
        std::string name;
    };
    struct Mark {
        std::uint64_t output; // output frames produced up to here
        std::int64_t source;  // the source frame they reach
    };

    // Window thread.
    void post(std::function<void()> command);
    // Decoding thread.
    void run();
    std::chrono::microseconds step();
    void produce();
    void runChain(const std::int16_t* frames, std::size_t count);
    std::size_t readSource(std::int16_t* frames, std::size_t count);
    // Whether the chain's state can be kept now, to render the sound from here again later.
    bool canRenderAgain() const;
    void keepCheckpoint();
    // A control moved: the sound still queued at the output, from a few milliseconds after the play point
    // on, is rendered again with the settings of now (where the output and the chain allow it).
    void renderAgain();
    void applyGain(std::int16_t* frames, std::size_t count);
    // The level the engine itself puts on the frames: volume, mute and master, or 1 where the output sets them.
    float engineLevel() const;
    // Window thread: the level an output that sets it follows at once, without waiting for the decoding thread.
    void publishLevel();
    void applySongGain(std::int16_t* frames, std::size_t count);
    void feed(const std::int16_t* frames, std::size_t count);
    // Where the output queues sound long ahead, the displays get the frames being heard, not those just made.
    void feedHeard(std::size_t count);
    // After a rewind that could not put the chain back exactly, the new frames fade in over those made
    // before.
    void blendWithEarlier(std::size_t count);
    void finishStream();
    void report(bool force);
    std::int64_t playedSourceFrame();
    void resetChain(std::int64_t sourceFrame);
    void setState(State state);
    void changeOutput(const QString& output);
    void installOutput(std::unique_ptr<AudioOutput> next);
    void outputLost(const std::string& why);
    void doClose();
    bool beginOutput();
    void emitError(int command, int code, const QString& text);
    void emitLater(std::function<void()> signal);
    void doOpen(const QString& path);
    void useSource(std::unique_ptr<AudioSource> source, int code, const std::string& text, const QString& name);
    void doPlay();
    void doStop();
    void doSeek(int offset, int range);
    void doAddFilter(std::shared_ptr<FilterModule> module, int argument);
    void doRemoveFilter(const QByteArray& name);
    void doFilterCommand(int code, bool on);
    void applyPriority(int priority);
    void applyScheduling();
    // Tells the window when the output ran dry since the last look.
    void noteUnderruns();
    void doShift(int milliseconds);
    void jump();

    // Window thread only.
    int priority_ = 2;
    std::vector<std::shared_ptr<FeedbackModule>> feedbackModules_;
    std::shared_ptr<FeedbackModule> selectedFeedback_;
    FeedbackSettings feedbackSettings_;

    // Shared: guarded by mutex_ (window thread posts, decoding thread takes).
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> commands_;
    bool quit_ = false;

    // Feedback instance in use: the window thread swaps it under feedbackMutex_; the decoding thread
    // feeds it only when try_lock succeeds, so it never waits and never feeds a dying instance.
    std::mutex feedbackMutex_;
    std::shared_ptr<FeedbackModule> feedbackModule_;
    std::unique_ptr<FeedbackInstance> feedbackInstance_;
    std::atomic<int> feedbackRate_{50}; // feeds per second at most; any thread

    std::atomic<std::uint64_t> underruns_{0}; // written by the decoding thread
    // Where the song is heard, as of the last report: source seconds, the moment, and the speed after it.
    // The moment is written last and read on both sides of the rest, so a reader sees one whole report.
    std::atomic<double> heardSeconds_{-1.0};
    std::atomic<double> heardSpeed_{0.0};
    std::atomic<std::int64_t> heardAt_{0};

    // Decoding thread only.
    std::unique_ptr<AudioSource> source_;
    std::unique_ptr<TempoStage> tempo_;
    std::unique_ptr<Equalizer> equalizer_;
    std::unique_ptr<AudioOutput> output_;
    std::vector<Filter> filters_;
    QString path_;
    State state_ = Stopped;
    bool fast_ = false;          // 45 with 101
    double nullSpeed_ = 1.0;
    bool draining_ = false;      // the source is exhausted; waiting for the output to play the rest
    bool atEnd_ = false;         // the last stream reached its end
    int threadPriority_ = 2;     // the priority (0..4) the decoding thread runs at
    std::uint64_t seenUnderruns_ = 0; // the output's underruns already told
    int volume_ = 100;
    bool muted_ = false;
    int masterGain_ = 65535;
    // The same three as last set on the window thread, and the level they make, read by the output.
    int publishedVolume_ = 100;
    bool publishedMute_ = false;
    int publishedMaster_ = 65535;
    std::atomic<float> level_{1.0f};
    float appliedGain_ = 1.0f;   // the gain of the last frame, ramped towards the new one
    float songGain_ = 1.0f;      // the song's own gain (loudness), before the equaliser; 1 skips the stage
    float appliedSongGain_ = 1.0f;
    PeakLimiter songLimiter_{PeakLimiter::kSongCeiling};
    std::int64_t shiftFrames_ = 0; // a move of the song waiting for its fade-out block
    bool fadingOut_ = false;
    bool jumped_ = false;          // the song moved: the next position mark may go back
    std::vector<std::int16_t> decoded_;
    std::vector<std::int16_t> pitched_;
    std::vector<std::int16_t> pending_;  // finished frames the output has not taken yet
    std::size_t pendingAt_ = 0;          // frames of pending_ already taken
    std::vector<std::int16_t> planar_;
    std::int64_t sourceFrame_ = 0;       // next frame the source gives
    std::uint64_t producedFrames_ = 0;   // frames handed towards the output
    std::deque<Mark> marks_;
    RenderHistory history_;
    bool renderAgain_ = false;        // a control moved since the last block
    std::vector<std::int16_t> shown_; // the finished frames by output frame (a ring), for feedHeard
    std::vector<std::int16_t> heardCopy_;
    std::vector<std::int16_t> primer_; // source frames before a rewind's point, for the pitch stage
    std::uint64_t blendFrom_ = ~std::uint64_t{0}; // output frame a blend starts at (none: all ones)
    Mark lastMark_{0, 0};
    int lastPosition_ = -1;
    std::chrono::steady_clock::time_point lastTimecode_{};
    std::chrono::steady_clock::time_point lastFeed_{};

    std::thread thread_; // last: started once everything above exists
};
