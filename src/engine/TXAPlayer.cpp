/*
 * Plays one audio source at a time. Calls from the window thread are queued as commands to a
 * decoding thread, which runs them between blocks. On each step it either writes what is pending
 * to the output, waits for the output to drain at the end, or produces a new block. A block passes
 * through source or history, tempo/pitch stage, song gain with limiter, equaliser, filters, volume
 * gain, optional blend and visual feedback. Marks pair output frames with source frames so that
 * position and timecode follow what is heard. Where the output can rewind, checkpoints of the
 * chain let control changes be rendered again from the earliest point the output can still
 * replace. Results go back to the window as queued signals.
 */
#include "engine/TXAPlayer.h"

#include "engine/AudioSource.h"
#include "engine/EXAException.h"
#include "engine/Equalizer.h"
#include "engine/NullOutput.h"
#include "engine/OutputDevices.h"
#include "engine/SampleRounding.h"
#include "engine/ThreadPriority.h"
#include "engine/TempoStage.h"
#include "engine/WavFileOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <portaudio.h>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr int kPortAudioMajor = 19;
constexpr int kPortAudioMinor = 7;
constexpr std::size_t kRealTimeBlock = 256;  // small, so that volume and pitch changes are heard at once
// Used when the output is not real time, and also sets how much the working buffers reserve.
constexpr std::size_t kFastBlock = 4096;
constexpr auto kTimecodeInterval = 50ms;      // 20 timecode events a second while playing
// Where the output can be rewound, the chain's state is kept at most this often (in seconds of sound): a
// control is then heard at most this much after the point the output can still replace.
constexpr double kCheckpointSeconds = 0.004;
// A power of two, so that an output frame number maps to its slot in shown_ with the mask
// kShownFrames - 1.
constexpr std::size_t kShownFrames = std::size_t{1} << 15; // the finished frames kept (displays, blends)
constexpr std::size_t kBlendFrames = 256;                  // a fade of about 6 ms
// All bits set marks "no blend pending"; blendWithEarlier only compares frame numbers against it,
// and no real frame count reaches that value.
constexpr std::uint64_t kNoBlend = ~std::uint64_t{0};

// Decoding-thread niceness of the priorities 0..4 (idle .. high).
constexpr int kNiceness[5] = {19, 10, 0, -5, -10};

// Error codes of the error event besides those of AudioSource.
constexpr int kNoInput = -1;
constexpr int kOutputFailed = -5;
constexpr int kNoDevice = -6;

std::int16_t clampSample(float value) { return roundToSample(value); }

// Volume (0-100), mute and master gain (0-65535) as one factor: 0 silent, 1 as decoded.
float levelOf(int volume, bool muted, int master) {
    // Volume 50 with master 65535 gives 0.5; volume 100 with master 32767 gives about 0.5 too;
    // muted gives 0 whatever the other two are.
    return muted ? 0.0f : static_cast<float>(volume) / 100.0f * static_cast<float>(master) / 65535.0f;
}

} // namespace

TXAPlayer::TXAPlayer(QObject* parent) : EngineControl(parent) {
    // Signals go back through queued invocations on this object, so construction is refused
    // without a Qt application object.
    if (QCoreApplication::instance() == nullptr)
        throw EXAException("No se pudo crear la ventana oculta del reproductor");
    const PaVersionInfo* version = Pa_GetVersionInfo();
    // Only the major version is compared, and only when PortAudio reports one; the minor number
    // appears in the message alone.
    if (version != nullptr && version->versionMajor != kPortAudioMajor)
        throw EXAException(QString::asprintf("La versión del decodificador no coincide:\r\nVersión esperada: "
                                             "%.2d.%.2d\r\nVersión encontrada: %.2d.%.2d",
                                             kPortAudioMajor, kPortAudioMinor, version->versionMajor,
                                             version->versionMinor)
                               .toStdString());
    // Any failure while building the stages, reserving buffers or starting the thread becomes the
    // same EXAException.
    try {
        tempo_ = std::make_unique<TempoStage>();
        equalizer_ = std::make_unique<Equalizer>();
        // Room for the largest block at the lowest pitch (twice the frames): no block grows a buffer.
        decoded_.reserve(kFastBlock * 2);
        pitched_.reserve(kFastBlock * 4 + 256);
        pending_.reserve(kFastBlock * 4 + 256);
        // output_ starts as a NullOutput and is only ever replaced, never cleared before run()
        // ends, so the decoding thread calls it without null checks.
        output_ = std::make_unique<NullOutput>();
        // The thread starts last, once every member run() touches exists.
        thread_ = std::thread([this] { run(); });
    } catch (const std::exception&) {
        throw EXAException("No se pudo crear el reproductor");
    }
}

TXAPlayer::~TXAPlayer() {
    {
        std::lock_guard lock(mutex_);
        // quit_ is set under the mutex so that run() cannot miss it between its check and its
        // wait; commands still queued are dropped, since the command loop stops as soon as quit_
        // is set.
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // Runs after the join, so feed() on the decoding thread can no longer be using the instance
    // being destroyed.
    stopFeedback();
}

// ---- Window thread: every command is queued to the decoding thread ----

void TXAPlayer::post(std::function<void()> command) {
    {
        std::lock_guard lock(mutex_);
        // Commands run on the decoding thread in the order they were posted.
        commands_.push_back(std::move(command));
    }
    wake_.notify_one();
}

void TXAPlayer::openInput(const QString& path) {
    post([this, path] { doOpen(path); });
}
void TXAPlayer::openSource(SourceMaker make, const QString& name) {
    post([this, make = std::move(make), name] {
        // These stand when make is empty or fails without setting its own code and text.
        int code = kNoInput;
        std::string text = "No stream to open";
        std::unique_ptr<AudioSource> source = make ? make(code, text) : nullptr;
        useSource(std::move(source), code, text, name);
    });
}
void TXAPlayer::closeInput() {
    post([this] { doClose(); });
}
void TXAPlayer::play() {
    post([this] { doPlay(); });
}
void TXAPlayer::pause() {
    post([this] {
        // Pause only acts on a playing stream; report(true) forces a timecode so the display shows
        // the exact paused position.
        if (state_ == Playing) {
            output_->pause();
            report(true);
            setState(Paused);
        }
    });
}
void TXAPlayer::stop() {
    post([this] { doStop(); });
}
void TXAPlayer::seek(int offset, int range) {
    post([this, offset, range] { doSeek(offset, range); });
}
void TXAPlayer::mute() {
    // The window-side copy is published at once through level_, so an output that sets the level
    // itself reacts without waiting for the queue; muted_ on the decoding thread follows through
    // the command.
    publishedMute_ = true;
    publishLevel();
    post([this] { muted_ = true; });
}
void TXAPlayer::unmute() {
    publishedMute_ = false;
    publishLevel();
    post([this] { muted_ = false; });
}
void TXAPlayer::setVolume(int level) {
    level = std::clamp(level, 0, 100);
    publishedVolume_ = level;
    publishLevel();
    post([this, level] { volume_ = level; });
}

void TXAPlayer::publishLevel() {
    level_.store(levelOf(publishedVolume_, publishedMute_, publishedMaster_), std::memory_order_relaxed);
}

void TXAPlayer::setProperty(const QByteArray& name, int value) {
    if (name == "OUTPUT.DIRECTSOUND.PITCH") {
        post([this, value] {
            tempo_->setPitch(value);
            // renderAgain_ makes the next step render again from a checkpoint, so the new pitch is
            // heard without waiting for the queued sound.
            renderAgain_ = true;
        });
    } else if (name == "OUTPUT.DIRECTSOUND.SHIFT") {
        post([this, value] { doShift(value); });
    } else if (name == "OUTPUT.DIRECTSOUND.KEYLOCK") {
        post([this, on = value != 0] {
            tempo_->setKeyLock(on);
            renderAgain_ = true;
        });
    } else if (name == "ENGINE.MASTER-GAIN") {
        value = std::clamp(value, 0, 65535);
        publishedMaster_ = value;
        publishLevel();
        post([this, value] { masterGain_ = value; });
    } else if (name == "ENGINE.SONG-GAIN") {
        value = std::clamp(value, -6000, 2400);
        // The value is read as hundredths of a decibel (-60 dB to +24 dB): 600 gives 10^0.3, about
        // 2.0. Zero gives exactly 1, which lets applySongGain skip the block.
        const float gain = value == 0 ? 1.0f : static_cast<float>(std::pow(10.0, value / 2000.0));
        post([this, gain] {
            songGain_ = gain;
            renderAgain_ = true;
        });
    } else if (name != "OUTPUT.DIRECTSOUND.WINDOW") {
        const QString text = QStringLiteral("Propiedad desconocida: %1").arg(QString::fromLatin1(name));
        post([this, text] { emitError(36, kNoInput, text); });
    }
}

void TXAPlayer::setOutputModule(const QByteArray&) {
    // One output module does every kind of output here; the name is accepted as it is.
}

void TXAPlayer::setOutput(const QString& output) {
    post([this, output] { changeOutput(output); });
}

void TXAPlayer::useOutput(std::unique_ptr<AudioOutput> output) {
    // A null output is ignored, so output_ keeps whatever it had.
    if (!output)
        return;
    // A queued command is copied around; the output goes with it as a shared owner until installed.
    auto held = std::make_shared<std::unique_ptr<AudioOutput>>(std::move(output));
    post([this, held] { installOutput(std::move(*held)); });
}

void TXAPlayer::setStartupSetting(int code, int value) {
    // Only one startup code is handled. A value of 101 sets fast_, which turns pacing off on a
    // null output and changes the scheduling.
    if (code != 45)
        return;
    post([this, value] {
        fast_ = value == 101;
        if (auto* null = dynamic_cast<NullOutput*>(output_.get()))
            null->setPaced(!fast_);
        applyScheduling();
    });
}

void TXAPlayer::addOutputFilter(std::shared_ptr<FilterModule> module, int argument) {
    post([this, module = std::move(module), argument] { doAddFilter(module, argument); });
}

void TXAPlayer::removeOutputFilter(const QByteArray& name) {
    post([this, name] { doRemoveFilter(name); });
}

void TXAPlayer::sendFilterBlock(int code, const void* pointer, int) {
    // Only whether the pointer is null reaches the filters; the block's contents and size are not
    // passed on.
    const bool on = pointer != nullptr;
    post([this, code, on] { doFilterCommand(code, on); });
}

void TXAPlayer::setEqualizer(const std::array<std::int8_t, 64>& levels) {
    post([this, levels] {
        equalizer_->setLevels(levels);
        renderAgain_ = true;
    });
}

void TXAPlayer::setPriority(int priority) {
    // Clamped here so that the value can index kNiceness on the decoding thread.
    priority_ = std::clamp(priority, 0, 4);
    post([this, p = priority_] { applyPriority(p); });
}

void TXAPlayer::registerFeedbackModule(std::shared_ptr<FeedbackModule> module) {
    // Modules are registered, selected and commanded on the window thread; the decoding thread
    // reaches a module only through feedbackModule_, under feedbackMutex_.
    if (module)
        feedbackModules_.push_back(std::move(module));
}

void TXAPlayer::selectFeedbackModule(const QByteArray& name, int) {
    for (const auto& module : feedbackModules_) {
        // nameTest returning 0 counts as a match; the first registered module that matches is
        // selected.
        if (module->nameTest(name) == 0) {
            selectedFeedback_ = module;
            return;
        }
    }
    const QString text = QStringLiteral("No hay un modulo de efectos visuales llamado %1").arg(QString::fromUtf8(name));
    post([this, text] { emitError(141, kNoInput, text); });
}

void TXAPlayer::setFeedbackProperty(const QByteArray& name, const QVariant& value) {
    // The settings are only read when startFeedback creates an instance.
    feedbackSettings_.insert(name, value);
}

// The range also keeps the 1000000 / rate divisions in feed() and feedHeard() away from zero.
void TXAPlayer::setFeedbackRate(int rate) { feedbackRate_.store(std::clamp(rate, 1, 1000)); }

void TXAPlayer::startFeedback() {
    if (!selectedFeedback_) {
        post([this] { emitError(129, kNoInput, QStringLiteral("No se eligió un modulo de efectos visuales")); });
        return;
    }
    {
        std::lock_guard lock(feedbackMutex_);
        if (feedbackInstance_)
            return;
    }
    std::unique_ptr<FeedbackInstance> instance;
    // The instance is created outside the lock, so feed() keeps running meanwhile; only the
    // hand-over below takes the lock.
    const int result = selectedFeedback_->createInstance(feedbackSettings_, instance);
    if (result != 0 || !instance) {
        const int code = result != 0 ? result : kNoInput;
        post([this, code] { emitError(129, code, QStringLiteral("El modulo de efectos visuales no pudo iniciar")); });
        return;
    }
    std::lock_guard lock(feedbackMutex_);
    // The module is stored with its instance so that stopFeedback destroys the instance through
    // the module that made it, even if another one has been selected since.
    feedbackModule_ = selectedFeedback_;
    feedbackInstance_ = std::move(instance);
}

void TXAPlayer::stopFeedback() {
    std::shared_ptr<FeedbackModule> module;
    std::unique_ptr<FeedbackInstance> instance;
    {
        std::lock_guard lock(feedbackMutex_);
        module = std::move(feedbackModule_);
        // Both are moved out under the lock and destroyed after it, so feed()'s try_lock never
        // waits on a destruction.
        instance = std::move(feedbackInstance_);
    }
    if (module && instance)
        module->destroyInstance(std::move(instance));
}

void TXAPlayer::sendFeedbackBlock(int code, const QByteArray& data) {
    if (selectedFeedback_)
        selectedFeedback_->command(code, data);
}

// ---- Decoding thread ----

void TXAPlayer::emitLater(std::function<void()> signal) {
    // The queued call runs the lambda later on the thread that owns this object, not on the
    // decoding thread.
    QMetaObject::invokeMethod(this, std::move(signal), Qt::QueuedConnection);
}

void TXAPlayer::emitError(int command, int code, const QString& text) {
    emitLater([this, command, code, text] { Q_EMIT engineError(command, code, text); });
}

void TXAPlayer::setState(State state) {
    state_ = state;
    if (state != Playing) {
        // A stopped, paused or ended stream has speed 0, so playedSeconds() stops extrapolating
        // from the stored time.
        heardSpeed_.store(0.0);
        heardAt_.store(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    emitLater([this, state] {
        // A display at rest falls back on its own timer; while playing the feed drives it.
        bool feeding = false;
        {
            std::lock_guard lock(feedbackMutex_);
            feeding = feedbackInstance_ != nullptr;
        }
        if (feeding && selectedFeedback_)
            selectedFeedback_->command(state == Playing ? 3073 : 3072, {});
        Q_EMIT playerState(state);
    });
}

void TXAPlayer::run() {
    applyScheduling();
    std::unique_lock lock(mutex_);
    for (;;) {
        // All queued commands run before the next step, so controls take effect between blocks;
        // the mutex is released while a command runs so that the window thread can post more.
        while (!commands_.empty() && !quit_) {
            auto command = std::move(commands_.front());
            commands_.pop_front();
            lock.unlock();
            command();
            lock.lock();
        }
        if (quit_)
            break;
        lock.unlock();
        const auto wait = step();
        noteUnderruns();
        lock.lock();
        // The thread sleeps only when step asked for it and nothing is queued; post() and the
        // destructor wake it early.
        if (wait > 0us && commands_.empty() && !quit_)
            wake_.wait_for(lock, wait);
    }
    lock.unlock();
    // On quit, queued sound is discarded only if a stream was active; then the output ends, each
    // filter instance goes back to its module, and output and source are released.
    if (state_ == Playing || state_ == Paused)
        output_->discard();
    output_->end();
    for (Filter& filter : filters_)
        filter.module->destroyInstance(std::move(filter.instance));
    filters_.clear();
    output_.reset();
    source_.reset();
}

void TXAPlayer::noteUnderruns() {
    // soundDropped fires once per check whenever the output's count grew while playing, however
    // many underruns were added.
    const std::uint64_t now = output_->underruns();
    underruns_.store(now, std::memory_order_relaxed);
    if (now > seenUnderruns_ && state_ == Playing)
        emitLater([this] { Q_EMIT soundDropped(); });
    seenUnderruns_ = now;
}

std::chrono::microseconds TXAPlayer::step() {
    // The return value is how long run() may sleep: 200 ms when idle or after losing the output,
    // retryAfter() when the output is full, 2 ms while draining, 0 to continue at once.
    if (state_ != Playing || !source_)
        return 200ms;
    if (std::string why; output_->failed(why)) {
        outputLost(why);
        return 200ms;
    }
    if (renderAgain_) {
        renderAgain_ = false;
        renderAgain();
    }
    const std::size_t pendingFrames = pending_.size() / 2;
    // A block is written in pieces as the output takes it; pendingAt_ counts frames already taken,
    // and no new block is produced until the whole of pending_ is out.
    if (pendingAt_ < pendingFrames) {
        const std::size_t left = pendingFrames - pendingAt_;
        const std::size_t taken = output_->write(pending_.data() + pendingAt_ * 2, left);
        pendingAt_ += taken;
        report(false);
        return taken < left ? std::chrono::duration_cast<std::chrono::microseconds>(output_->retryAfter()) : 0us;
    }
    if (draining_) {
        output_->lastWritten();
        output_->resume(); // a short song may not have filled the device's buffer yet
        // The stream ends only once the output has played every frame written.
        if (output_->played() >= output_->written()) {
            finishStream();
            return 0us;
        }
        report(false);
        return 2ms;
    }
    produce();
    return 0us;
}

void TXAPlayer::produce() {
    // The checkpoint is taken before the block is read, so it describes the chain exactly at the
    // current producedFrames_.
    const std::size_t block = output_->realTime() ? kRealTimeBlock : kFastBlock;
    if (output_->realTime())
        keepCheckpoint();
    if (shiftFrames_ != 0 && !fadingOut_)
        fadingOut_ = true; // this block fades out; the song moves after it
    decoded_.resize(block * 2);
    // decoded_ already has room for a kFastBlock, so resizing it here does not allocate.
    const std::size_t got = readSource(decoded_.data(), block);
    if (got > 0) {
        // sourceFrame_ counts source frames read into the chain, ahead of what comes out of it.
        sourceFrame_ += static_cast<std::int64_t>(got);
        tempo_->process(decoded_.data(), got, pitched_);
        applySongGain(pitched_.data(), pitched_.size() / 2);
        runChain(pitched_.data(), pitched_.size() / 2);
        if (fadingOut_)
            jump();
        return;
    }
    // End of the stream: what the pitch stage and the equaliser still hold goes out last.
    tempo_->flush(pitched_);
    applySongGain(pitched_.data(), pitched_.size() / 2);
    // Room for the flushed pitch output plus the equaliser's latency, with one frame to spare.
    std::vector<std::int16_t> tail(pitched_.size() + static_cast<std::size_t>(Equalizer::kLatency) * 2 + 2);
    std::size_t count = equalizer_->process(pitched_.data(), pitched_.size() / 2, tail.data());
    count += equalizer_->flush(tail.data() + count * 2);
    // The tail is moved into decoded_ because runChain(nullptr, ...) takes its frames from there.
    decoded_.assign(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(count * 2));
    runChain(nullptr, count);
    // The next step, once this tail is written, waits for the output to finish playing.
    draining_ = true;
}

std::size_t TXAPlayer::readSource(std::int16_t* frames, std::size_t count) {
    // After a rewind the frames already read come again from the history, up to where the source is.
    if (sourceFrame_ < history_.sourceEnd()) {
        // If the history no longer holds that frame, reading falls through to the source.
        if (const std::size_t again = history_.readAgain(sourceFrame_, frames, count); again > 0)
            return again;
    }
    const std::size_t got = source_->read(frames, count);
    // Only outputs that rewind need frames kept for reading again.
    if (output_->rewinds())
        history_.keep(sourceFrame_, frames, got);
    return got;
}

bool TXAPlayer::canRenderAgain() const {
    // Every stage must be restorable: an output that cannot rewind, a stream ending, a pending
    // shift, or a filter reporting kCannotRestore rules re-rendering out.
    if (!output_->rewinds() || draining_ || fadingOut_ || shiftFrames_ != 0 || !tempo_->canRestore())
        return false;
    return std::none_of(filters_.begin(), filters_.end(), [](const Filter& filter) {
        return filter.module->stateSize(*filter.instance) == FilterModule::kCannotRestore;
    });
}

void TXAPlayer::keepCheckpoint() {
    if (!canRenderAgain())
        return;
    // At 44100 Hz this is 176 frames between checkpoints; a null return from next() means none is
    // due yet.
    const auto spacing = static_cast<std::uint64_t>(source_->rate() * kCheckpointSeconds);
    RenderHistory::Checkpoint* checkpoint = history_.next(producedFrames_, spacing);
    if (checkpoint == nullptr)
        return;
    checkpoint->output = producedFrames_;
    checkpoint->source = sourceFrame_;
    checkpoint->appliedGain = appliedGain_;
    checkpoint->appliedSongGain = appliedSongGain_;
    checkpoint->songLimiter = songLimiter_;
    tempo_->save(checkpoint->tempo);
    equalizer_->save(checkpoint->equalizer);
    std::size_t size = 0;
    // Filter states are stored one after another in filter order; renderAgain reads them back in
    // the same order and sizes, so a changed filter list drops the checkpoints.
    for (const Filter& filter : filters_)
        size += filter.module->stateSize(*filter.instance);
    checkpoint->filters.resize(size);
    std::size_t at = 0;
    for (const Filter& filter : filters_) {
        filter.module->saveState(*filter.instance, checkpoint->filters.data() + at);
        at += filter.module->stateSize(*filter.instance);
    }
}

void TXAPlayer::renderAgain() {
    if (state_ != Playing || !source_ || !canRenderAgain())
        return;
    // rewindFloor is the earliest output frame the output can still replace, and the checkpoint
    // chosen lies at or after it.
    const RenderHistory::Checkpoint* checkpoint = history_.rewindTo(output_->rewindFloor());
    if (checkpoint == nullptr)
        return; // nothing kept that is still ahead of the play point: the change is heard after the queue
    appliedGain_ = checkpoint->appliedGain;
    appliedSongGain_ = checkpoint->appliedSongGain;
    songLimiter_ = checkpoint->songLimiter;
    // The tempo stage is primed with up to kHistoryFrames source frames before the checkpoint, but
    // never with frames from before the history's start.
    const std::int64_t primeFrom = std::max<std::int64_t>(
        history_.sourceBegin(), checkpoint->source - static_cast<std::int64_t>(TempoStage::kHistoryFrames));
    primer_.resize(TempoStage::kHistoryFrames * 2);
    const std::size_t primed = history_.readAgain(primeFrom, primer_.data(),
                                                  static_cast<std::size_t>(checkpoint->source - primeFrom));
    // The time-stretcher starts afresh: its first frames are faded in over those rendered before, where they
    // come out of the equaliser's delay.
    const bool exact = tempo_->restore(checkpoint->tempo, primer_.data(), primed);
    // With an exact restore no blend is needed; otherwise the blend starts where the restored
    // frames leave the equaliser.
    blendFrom_ = exact ? kNoBlend : checkpoint->output + Equalizer::kLatency;
    equalizer_->restore(checkpoint->equalizer);
    std::size_t at = 0;
    for (Filter& filter : filters_) {
        filter.module->loadState(*filter.instance, checkpoint->filters.data() + at);
        at += filter.module->stateSize(*filter.instance);
    }
    sourceFrame_ = checkpoint->source;
    producedFrames_ = checkpoint->output;
    // Marks past the checkpoint describe output frames that are about to be rendered again, so
    // they are dropped.
    while (!marks_.empty() && marks_.back().output > producedFrames_)
        marks_.pop_back();
    pending_.clear();
    pendingAt_ = 0;
    // The output then takes the next writes from producedFrames_, in place of what it had queued
    // after that.
    output_->rewind(producedFrames_);
}

void TXAPlayer::doShift(int milliseconds) {
    if (!source_ || state_ != Playing || milliseconds == 0)
        return;
    renderAgain(); // the move starts from what is heard now, not from the end of the queue
    // 500 ms at 44100 Hz gives 22050 frames; a negative value moves backwards.
    shiftFrames_ = static_cast<std::int64_t>(milliseconds) * source_->rate() / 1000;
}

void TXAPlayer::jump() {
    const std::int64_t length = source_->lengthFrames();
    // The chain drops what it holds on reset: the move counts from the last frame that came out of it.
    const auto held = static_cast<std::int64_t>(Equalizer::kLatency * tempo_->pitch() / 1000 + tempo_->heldFrames());
    std::int64_t target = std::max<std::int64_t>(0, sourceFrame_ - held + shiftFrames_);
    if (length > 0)
        target = std::min(target, length - 1);
    shiftFrames_ = 0;
    fadingOut_ = false;
    sourceFrame_ = source_->seek(target);
    // After a seek the history restarts at the new frame, since nothing earlier can be read again
    // from it.
    history_.clear(sourceFrame_);
    blendFrom_ = kNoBlend;
    tempo_->reset();
    equalizer_->reset();
    // applyGain ramps from silence up to the current level over the next block.
    appliedGain_ = 0.0f; // the next block fades in
    // jumped_ lets the next mark go back in the source, which marks otherwise never do.
    jumped_ = true;
}

double TXAPlayer::playedSeconds() const {
    // heardAt_ is read before and after the other two; if it changed meanwhile the values may come
    // from two reports, so the read is repeated.
    for (;;) {
        const std::int64_t at = heardAt_.load();
        const double seconds = heardSeconds_.load();
        const double speed = heardSpeed_.load();
        if (heardAt_.load() != at)
            continue;
        if (seconds < 0.0 || speed <= 0.0)
            return seconds;
        const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
        const double since = std::chrono::duration<double>(std::chrono::steady_clock::duration(now - at)).count();
        // 10 s stored at speed 1.0 and read 0.25 s later gives 10.25 s.
        return seconds + since * speed;
    }
}

void TXAPlayer::runChain(const std::int16_t* frames, std::size_t count) {
    std::size_t produced = count;
    if (frames != nullptr) {
        // The equaliser may return fewer frames than it was given, since it holds some back, so
        // pending_ is shrunk to what came out.
        pending_.resize(count * 2);
        produced = equalizer_->process(frames, count, pending_.data());
        pending_.resize(produced * 2);
    } else {
        pending_ = decoded_; // the end-of-stream tail, already through the equaliser
    }
    pendingAt_ = 0;
    if (produced > 0) {
        for (Filter& filter : filters_)
            filter.module->process(*filter.instance, pending_.data(), produced);
        applyGain(pending_.data(), produced);
        // The blend runs after gain, so it mixes frames at their final level with those already
        // rendered.
        if (blendFrom_ != kNoBlend)
            blendWithEarlier(produced);
        // A rewinding output gets the displays' copy from the ring of heard frames; any other
        // output feeds the block directly.
        if (output_->rewinds())
            feedHeard(produced);
        else
            feed(pending_.data(), produced);
    }
    producedFrames_ += produced;
    // The equaliser holds back a few frames: the position follows what actually comes out.
    const auto held = static_cast<std::int64_t>(Equalizer::kLatency * tempo_->pitch() / 1000 + tempo_->heldFrames());
    // The tail has left the chain entirely, so it reaches sourceFrame_ itself.
    std::int64_t reached = frames == nullptr ? sourceFrame_ : std::max<std::int64_t>(0, sourceFrame_ - held);
    const std::int64_t previous = marks_.empty() ? lastMark_.source : marks_.back().source;
    // Marks never go backward except right after a jump, so rounding in held cannot move the
    // position back.
    if (!jumped_)
        reached = std::max(reached, previous);
    jumped_ = false;
    marks_.push_back(Mark{producedFrames_, reached});
}

float TXAPlayer::engineLevel() const {
    // Where the output sets the level itself, the frames carry only the fades of a stop or a seek.
    return output_->setsLevel() ? 1.0f : levelOf(volume_, muted_, masterGain_);
}

void TXAPlayer::applyGain(std::int16_t* frames, std::size_t count) {
    const float target = fadingOut_ ? 0.0f : engineLevel();
    // Once at unity with unity wanted, the block is left as it is.
    if (target == 1.0f && appliedGain_ == 1.0f)
        return;
    // A short ramp from the last gain avoids a click when the level jumps.
    const float step = (target - appliedGain_) / static_cast<float>(count);
    float gain = appliedGain_;
    for (std::size_t i = 0; i < count; ++i) {
        // From 0 to 1 over 256 frames the step is 1/256, and the last frame lands exactly on the
        // target.
        gain = i + 1 == count ? target : gain + step;
        frames[2 * i] = clampSample(frames[2 * i] * gain);
        frames[2 * i + 1] = clampSample(frames[2 * i + 1] * gain);
    }
    appliedGain_ = target;
}

void TXAPlayer::applySongGain(std::int16_t* frames, std::size_t count) {
    if (songGain_ == 1.0f && appliedSongGain_ == 1.0f)
        return; // off: the frames go on untouched
    // An empty block would divide by zero below.
    if (count == 0)
        return;
    // A new song's gain comes in over one block; a boost is held under -1 dBFS.
    const float step = (songGain_ - appliedSongGain_) / static_cast<float>(count);
    float gain = appliedSongGain_;
    for (std::size_t i = 0; i < count; ++i) {
        gain = i + 1 == count ? songGain_ : gain + step;
        const float left = static_cast<float>(frames[2 * i]) * gain;
        const float right = static_cast<float>(frames[2 * i + 1]) * gain;
        const float limit = songLimiter_.gainFor(std::max(std::abs(left), std::abs(right)));
        frames[2 * i] = clampSample(left * limit);
        frames[2 * i + 1] = clampSample(right * limit);
    }
    // The ramp ends on the new gain, so the next block starts flat.
    appliedSongGain_ = songGain_;
}

void TXAPlayer::feed(const std::int16_t* frames, std::size_t count) {
    const auto now = std::chrono::steady_clock::now();
    // At 30 updates a second a block is passed on at most every 33333 µs.
    if (now - lastFeed_ < std::chrono::microseconds(1000000 / feedbackRate_.load()))
        return;
    // try_lock keeps the decoding thread from waiting on the window thread's start or stop; a busy
    // lock just skips this block.
    std::unique_lock lock(feedbackMutex_, std::try_to_lock);
    if (!lock.owns_lock() || !feedbackInstance_)
        return;
    lastFeed_ = now;
    // planar_ holds all left samples first, then all right samples.
    planar_.resize(count * 2);
    // The displays show what is heard: where the output sets the level, it is applied to their copy here.
    const float level = output_->setsLevel() ? level_.load(std::memory_order_relaxed) : 1.0f;
    for (std::size_t i = 0; i < count; ++i) {
        planar_[i] = level == 1.0f ? frames[2 * i] : clampSample(frames[2 * i] * level);
        planar_[count + i] = level == 1.0f ? frames[2 * i + 1] : clampSample(frames[2 * i + 1] * level);
    }
    feedbackModule_->feed(feedbackInstance_.get(), 2, static_cast<int>(count), planar_.data());
}

void TXAPlayer::blendWithEarlier(std::size_t count) {
    const std::size_t mask = kShownFrames - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t frame = producedFrames_ + i;
        // Frames before the blend start keep their new value.
        if (frame < blendFrom_)
            continue;
        // The blend ends once it has covered kBlendFrames frames, or at once when nothing has been
        // kept to blend with.
        if (frame >= blendFrom_ + kBlendFrames || shown_.empty()) {
            blendFrom_ = kNoBlend;
            return;
        }
        const std::size_t slot = static_cast<std::size_t>(frame) & mask;
        // The weight of the new frame rises from 0.5/256 at the first frame to almost 1 at the
        // last.
        const float in = (static_cast<float>(frame - blendFrom_) + 0.5f) / static_cast<float>(kBlendFrames);
        for (std::size_t c = 0; c < 2; ++c)
            pending_[2 * i + c] = clampSample(static_cast<float>(shown_[2 * slot + c]) * (1.0f - in) +
                                              static_cast<float>(pending_[2 * i + c]) * in);
    }
}

void TXAPlayer::feedHeard(std::size_t count) {
    // The ring is allocated on first use, not with the player.
    if (shown_.empty())
        shown_.resize(kShownFrames * 2);
    const std::size_t mask = kShownFrames - 1;
    for (std::size_t i = 0; i < count; ++i) {
        // Each frame is stored by its output frame number, so frames rendered again overwrite the
        // ones they replace.
        const std::size_t slot = (producedFrames_ + i) & mask;
        shown_[2 * slot] = pending_[2 * i];
        shown_[2 * slot + 1] = pending_[2 * i + 1];
    }
    if (std::chrono::steady_clock::now() - lastFeed_ <
        std::chrono::microseconds(1000000 / feedbackRate_.load()))
        return;
    // The count frames up to the play point, of those still kept.
    const std::uint64_t end = producedFrames_ + count;
    const std::uint64_t oldest = end > kShownFrames ? end - kShownFrames : 0;
    const std::uint64_t heard = std::clamp(output_->played(), oldest, end);
    // With producedFrames_ 10000, count 256 and 9000 played, frames 8744 to 8999 go to the
    // displays, not the ones just rendered.
    const std::uint64_t from = std::max(oldest, heard > count ? heard - count : 0);
    heardCopy_.resize(static_cast<std::size_t>(heard - from) * 2);
    for (std::uint64_t frame = from; frame < heard; ++frame) {
        const std::size_t slot = static_cast<std::size_t>(frame) & mask;
        heardCopy_[2 * (frame - from)] = shown_[2 * slot];
        heardCopy_[2 * (frame - from) + 1] = shown_[2 * slot + 1];
    }
    if (heard > from)
        feed(heardCopy_.data(), static_cast<std::size_t>(heard - from));
}

void TXAPlayer::finishStream() {
    report(true);
    output_->end();
    draining_ = false;
    atEnd_ = true;
    // Only a WAV file output is checked for an incomplete write.
    if (auto* wav = dynamic_cast<WavFileOutput*>(output_.get()); wav != nullptr && !wav->healthy())
        emitError(49, kOutputFailed, QStringLiteral("El archivo WAV no se pudo escribir completo"));
    setState(EndOfStream);
}

std::int64_t TXAPlayer::playedSourceFrame() {
    const std::uint64_t played = output_->played();
    // Marks the output has passed are consumed; the last one passed becomes lastMark_.
    while (!marks_.empty() && marks_.front().output <= played) {
        lastMark_ = marks_.front();
        marks_.pop_front();
    }
    if (marks_.empty() || played <= lastMark_.output)
        return lastMark_.source;
    const Mark& next = marks_.front();
    // lastMark_ {1000, 500} and next {1256, 756} with 1128 played give part 0.5 and source frame
    // 628.
    const double part = static_cast<double>(played - lastMark_.output) / static_cast<double>(next.output - lastMark_.output);
    return lastMark_.source + static_cast<std::int64_t>(part * static_cast<double>(next.source - lastMark_.source));
}

void TXAPlayer::report(bool force) {
    if (!source_)
        return;
    const std::int64_t frame = playedSourceFrame();
    heardSeconds_.store(static_cast<double>(frame) / std::max(1, source_->rate()));
    heardSpeed_.store(state_ == Playing && output_->realTime() ? tempo_->pitch() / 1000.0 : 0.0);
    heardAt_.store(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::int64_t length = source_->lengthFrames();
    // An unknown length reports 0; frame 2205000 of 4410000 gives 50.
    const int position = length > 0 ? static_cast<int>(std::clamp<std::int64_t>(frame * 100 / length, 0, 100)) : 0;
    if (position != lastPosition_) {
        lastPosition_ = position;
        emitLater([this, position] { Q_EMIT inputPosition(position, 100); });
    }
    const auto now = std::chrono::steady_clock::now();
    // Timecode events are limited to one per kTimecodeInterval unless forced.
    if (!force && now - lastTimecode_ < kTimecodeInterval)
        return;
    lastTimecode_ = now;
    // Frame 3969000 at 44100 Hz is 9000 hundredths: 0 h, 1 min, 30 s, 0.
    const std::int64_t hundredths = frame * 100 / std::max(1, source_->rate());
    const int h = static_cast<int>(hundredths / 360000);
    const int m = static_cast<int>(hundredths / 6000 % 60);
    const int s = static_cast<int>(hundredths / 100 % 60);
    const int f = static_cast<int>(hundredths % 100);
    emitLater([this, h, m, s, f] { Q_EMIT inputTimecode(h, m, s, f); });
}

void TXAPlayer::resetChain(std::int64_t sourceFrame) {
    tempo_->reset();
    equalizer_->reset();
    songLimiter_.reset();
    // The song gain is taken as it is now, so no ramp follows a reset.
    appliedSongGain_ = songGain_;
    pending_.clear();
    pendingAt_ = 0;
    draining_ = false;
    marks_.clear();
    // Output frame numbers continue from what the output has counted, so marks match played().
    producedFrames_ = output_->written();
    lastMark_ = Mark{producedFrames_, sourceFrame};
    sourceFrame_ = sourceFrame;
    history_.clear(sourceFrame);
    blendFrom_ = kNoBlend;
    // The level is applied at once, without a fade in.
    appliedGain_ = engineLevel();
}

bool TXAPlayer::beginOutput() {
    std::string error;
    // The output is opened at the source's rate.
    if (output_->begin(source_->rate(), error))
        return true;
    emitError(4, kOutputFailed, QString::fromStdString(error));
    return false;
}

void TXAPlayer::doOpen(const QString& path) {
    int code = 0;
    std::string text;
    // QFile::encodeName gives the path in the local 8-bit encoding.
    auto source = AudioSource::open(QFile::encodeName(path).toStdString(), code, text);
    useSource(std::move(source), code, text, path);
}

void TXAPlayer::useSource(std::unique_ptr<AudioSource> source, int code, const std::string& text, const QString& path) {
    // Whatever was queued for the previous song is discarded before it goes.
    const bool active = state_ == Playing || state_ == Paused;
    if (active) {
        output_->discard();
        output_->end();
    }
    source_.reset();
    draining_ = false;
    atEnd_ = false;
    pending_.clear();
    pendingAt_ = 0;
    path_ = path;
    if (active)
        setState(Stopped); // the song that was playing has stopped
    state_ = Stopped;
    if (!source) {
        emitError(8, code, QStringLiteral("%1 (%2)").arg(QString::fromStdString(text), path));
        return;
    }
    source_ = std::move(source);
    // The stages get the new rate before resetChain clears them.
    equalizer_->setRate(source_->rate());
    tempo_->setRate(source_->rate());
    songLimiter_.setRate(source_->rate());
    resetChain(0);
    // -1 makes the next report send a position even when it is 0.
    lastPosition_ = -1;
    // An unknown length (0) gives a duration of 0 seconds.
    const auto seconds = static_cast<int>(std::llround(static_cast<double>(source_->lengthFrames()) / source_->rate()));
    emitLater([this, path, seconds] {
        Q_EMIT inputName(path);
        Q_EMIT streamDuration(seconds);
    });
}

void TXAPlayer::doPlay() {
    if (!source_) // a failed open has already been reported
        return;
    if (state_ == Playing)
        return;
    // A paused stream resumes without resetting, so the queued sound plays on.
    if (state_ == Paused) {
        output_->resume();
        setState(Playing);
        return;
    }
    std::int64_t from = sourceFrame_;
    // After the end the stream starts again from the top; otherwise it starts at sourceFrame_,
    // which a seek while stopped may have moved.
    if (atEnd_) {
        from = source_->seek(0);
        atEnd_ = false;
    }
    // If the output cannot begin, the error has been reported and the state stays as it was.
    if (!beginOutput())
        return;
    resetChain(from);
    lastTimecode_ = {};
    setState(Playing);
    report(true);
}

void TXAPlayer::outputLost(const std::string& why) {
    // Nothing more is heard: the stream stops where it is, as a Stop would leave it, and says why.
    output_->discard();
    output_->end();
    // The source goes back to frame 0.
    resetChain(source_->seek(0));
    atEnd_ = false;
    emitError(4, kOutputFailed, QString::fromStdString(why));
    setState(Stopped);
}

void TXAPlayer::doClose() {
    const bool active = state_ == Playing || state_ == Paused;
    if (active) {
        output_->discard();
        output_->end();
    }
    source_.reset();
    pending_.clear();
    pendingAt_ = 0;
    draining_ = false;
    atEnd_ = false;
    // No signal when already stopped.
    if (state_ != Stopped)
        setState(Stopped);
}

void TXAPlayer::doStop() {
    if (source_) {
        if (state_ == Playing || state_ == Paused) {
            output_->discard();
            output_->end();
        }
        resetChain(source_->seek(0));
        atEnd_ = false;
    }
    setState(Stopped);
    // A 0 position is only sent when the last one sent was higher.
    if (lastPosition_ > 0) {
        lastPosition_ = 0;
        emitLater([this] { Q_EMIT inputPosition(0, 100); });
    }
}

void TXAPlayer::doSeek(int offset, int range) {
    if (!source_ || range <= 0 || source_->lengthFrames() <= 0)
        return;
    // length 4410000 with offset 250 of 1000 gives frame 1102500; offsets outside the range are
    // clamped.
    const std::int64_t target = source_->lengthFrames() * std::clamp(offset, 0, range) / range;
    const std::int64_t reached = source_->seek(target);
    if (state_ == Playing || state_ == Paused)
        output_->discard();
    resetChain(reached);
    atEnd_ = false;
    lastPosition_ = -1;
    report(true);
}

void TXAPlayer::changeOutput(const QString& target) {
    std::unique_ptr<AudioOutput> next;
    if (target.startsWith(QLatin1String("/dev/dsound/"))) {
        bool ok = false;
        // The device number follows the 12-character prefix.
        const int number = target.mid(12).toInt(&ok);
        std::string error = "El dispositivo de salida " + target.toStdString() + " no existe";
        if (ok)
            next = OutputDevices::open(number, error);
        if (!next) {
            emitError(49, kNoDevice, QString::fromStdString(error) + QStringLiteral("; se reproduce sin sonido"));
            // A missing device leaves a silent output at normal speed, so playback goes on.
            next = std::make_unique<NullOutput>(1.0, !fast_);
        }
    } else if (target.startsWith(QLatin1String("wav:")) && target.size() > 4) {
        next = std::make_unique<WavFileOutput>(QFile::encodeName(target.mid(4)).toStdString());
    } else if (target.startsWith(QLatin1String("null:"))) {
        double speed = 1.0;
        // "null:x4" plays four times as fast; "null:" alone, "null:x" or a bad number plays at
        // speed 1.
        if (target.size() > 6 && target.at(5) == QLatin1Char('x')) {
            bool ok = false;
            speed = target.mid(6).toDouble(&ok);
            if (!ok || speed <= 0.0)
                speed = 1.0;
        }
        next = std::make_unique<NullOutput>(speed, !fast_);
    } else {
        emitError(49, kNoInput, QStringLiteral("Salida desconocida: %1").arg(target));
        return;
    }
    installOutput(std::move(next));
}

void TXAPlayer::installOutput(std::unique_ptr<AudioOutput> next) {
    const bool active = (state_ == Playing || state_ == Paused) && source_;
    std::int64_t at = 0;
    if (active) {
        // A playing stream moves the source to the frame being heard, so the new output starts
        // where the old one was.
        at = source_->seek(playedSourceFrame());
        output_->discard();
        output_->end();
    }
    output_ = std::move(next);
    output_->followLevel(&level_);
    // The new output's current count becomes the baseline, so underruns it counted before are not
    // reported.
    seenUnderruns_ = output_->underruns();
    // Scheduling depends on the output, so it is chosen again for the new one.
    applyScheduling();
    if (!active)
        return;
    if (!beginOutput()) {
        // The chain is still reset at the heard frame, so a later play starts from there.
        resetChain(at);
        setState(Stopped);
        return;
    }
    resetChain(at);
    if (state_ == Paused)
        output_->pause();
}

void TXAPlayer::doAddFilter(std::shared_ptr<FilterModule> module, int) {
    if (!module) {
        emitError(24, kNoInput, QStringLiteral("No se indicó un modulo de efectos"));
        return;
    }
    ModuleInfo info;
    // describe() supplies the name that doRemoveFilter matches against.
    module->describe(info, 1);
    std::unique_ptr<FilterInstance> instance;
    const int result = module->createInstance(instance);
    if (result != 0 || !instance) {
        emitError(24, result != 0 ? result : kNoInput, QStringLiteral("El modulo de efectos no pudo iniciar"));
        return;
    }
    filters_.push_back(Filter{std::move(module), std::move(instance), info.name});
    // Saved checkpoints hold no state for the new filter, so they are no longer usable.
    history_.dropCheckpoints();
}

void TXAPlayer::doRemoveFilter(const QByteArray& name) {
    const std::string wanted = name.toStdString();
    for (auto it = filters_.begin(); it != filters_.end(); ++it) {
        // Either the instance's own name or the module's name matches; only the first match is
        // removed.
        if (it->name == wanted || wanted == it->module->name()) {
            it->module->destroyInstance(std::move(it->instance));
            filters_.erase(it);
            history_.dropCheckpoints();
            return;
        }
    }
}

void TXAPlayer::doFilterCommand(int code, bool on) {
    static const char token = 1; // filters only test the pointer for null
    for (Filter& filter : filters_)
        filter.module->command(code, on ? &token : nullptr);
    // Filters may now sound different, so the queued sound is rendered again where possible.
    renderAgain_ = true;
}

void TXAPlayer::applyPriority(int priority) {
    threadPriority_ = priority;
    applyScheduling();
}

void TXAPlayer::applyScheduling() {
    // A thread that keeps a sound clock fed must not wait behind busy programs; one decoding as fast as it
    // can (to a file) must never take the machine, so it time-shares.
    // Real-time scheduling only where a sound server paces the writes: a device that takes sound as fast as
    // it comes would let a real-time thread starve the window.
    const int niceness = kNiceness[threadPriority_];
    // Below priority 2 the thread always time-shares, whatever the output.
    if (output_->pacedByServer() && threadPriority_ >= 2)
        ThreadPriority::raiseForSound(niceness);
    else
        ThreadPriority::timeShare(niceness);
}
