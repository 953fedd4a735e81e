#include "cd/CdPlayer.h"

#include "cd/CdAudioSource.h"
#include "cd/CdError.h"
#include "cd/CdHandle.h"
#include "common/ErrorDJ.h"
#include "engine/TXAPlayer.h"

#include <QTimer>

#include <algorithm>

namespace {
constexpr int kDecodingPriority = 4; // high, as a deck's default (normal where raising is refused)
constexpr int kPlayCommand = 4;      // the engine's errors of the sound device
} // namespace

CdPlayer::CdPlayer(QString output, EngineFactory makeEngine, QObject* parent)
    : QObject(parent), output_(output.isEmpty() ? QStringLiteral("/dev/dsound/1") : std::move(output)),
      makeEngine_(std::move(makeEngine)), timer_(new QTimer(this)) {
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] { UpdateCdDisplay(); });
    createEngine();
}

CdPlayer::~CdPlayer() = default;

void CdPlayer::setEnabledButtons(unsigned set) {
    enabled_ = set & kFullSet;
    Q_EMIT buttonsChanged(enabled_);
}

void CdPlayer::OpenCdDevice(const CdDriveInfo& drive) {
    std::unique_ptr<CdHandle> handle = CdHandle::open(drive, CdOpenOptions{});
    CdToc toc;
    if (!handle || !handle->readToc(toc) || audioRows(toc).empty())
        raiseError(QStringLiteral("Error al abrir el CD.\r\n\r\n") + AkripErrorText());
    handle->close();
    const bool sameDisc = drive.device == drive_.device && audioRows(toc).size() == rows_.size();
    drive_ = drive;
    rows_ = audioRows(toc);
    if (!sameDisc)
        row_ = 0;
    setEnabledButtons(Play);
    UpdateCdDisplay();
    Q_EMIT displayChanged();
}

void CdPlayer::StopCdPlayback() {
    if (enabled_ == 0 || (enabled_ & Play) != 0)
        return; // nothing plays
    // Playing or paused alike (a paused bar has only Pause enabled, so this is not a Stop click).
    stopPlaying();
    engine_->closeInput(); // the drive is let go; a Play opens it again
    Q_EMIT displayChanged();
}

void CdPlayer::stopPlaying() {
    timer_->stop();
    setEnabledButtons(Play);
    engine_->stop();
    streamRow_ = row_;
    streamBlock_ = 0;
}

int CdPlayer::currentTrack() const { return rows_.empty() ? 0 : rows_[static_cast<std::size_t>(row_)].track; }

int CdPlayer::elapsedSeconds() const {
    if (rows_.empty() || row_ < streamRow_)
        return 0;
    // The stream runs through the rows from streamRow_; what was played of the earlier ones is left out.
    std::int64_t block = streamBlock_;
    for (int r = streamRow_; r < row_; ++r)
        block -= rows_[static_cast<std::size_t>(r)].length;
    return static_cast<int>(std::max<std::int64_t>(0, block) / 75);
}

int CdPlayer::discSeconds() const {
    std::int64_t blocks = 0;
    for (const CdRow& r : rows_)
        blocks += r.length;
    return static_cast<int>(blocks / 75);
}

void CdPlayer::UpdateCdDisplay() { Q_EMIT displayChanged(); }

void CdPlayer::onTimecode(int hours, int minutes, int seconds, int fractions) {
    streamBlock_ = ((static_cast<std::int64_t>(hours) * 60 + minutes) * 60 + seconds) * 75 + fractions * 75 / 100;
    // The row the position has reached.
    std::int64_t block = streamBlock_;
    int row = streamRow_;
    while (row + 1 < static_cast<int>(rows_.size()) && block >= rows_[static_cast<std::size_t>(row)].length) {
        block -= rows_[static_cast<std::size_t>(row)].length;
        ++row;
    }
    row_ = row;
}

void CdPlayer::onState(int state) {
    // The end of the disc stops the player, as a position equal to the length does.
    if (state == 3 && playing())
        StopCdPlayback();
}

void CdPlayer::createEngine() {
    // With the page, as the decks' engines come with the window: its decoding thread is born at the window
    // thread's start-up priority, not at the one Prioridad may lower it to later (which it could not undo).
    engine_ = makeEngine_ ? makeEngine_() : std::make_unique<TXAPlayer>();
    engine_->setPriority(kDecodingPriority);
    connect(engine_.get(), &TXAPlayer::inputTimecode, this, &CdPlayer::onTimecode);
    connect(engine_.get(), &TXAPlayer::playerState, this, &CdPlayer::onState);
    connect(engine_.get(), &TXAPlayer::engineError, this, [this](int command, int, const QString& text) {
        if (command == kPlayCommand && enabled_ != Play && enabled_ != 0) {
            // The sound device was lost: the player stops, and Play tries it again.
            stopPlaying();
            engine_->closeInput();
            Q_EMIT displayChanged();
        }
        Q_EMIT deviceError(text);
    });
}

void CdPlayer::startAt(int row) {
    if (!outputChosen_ && !makeEngine_) {
        // The sound device is looked up when first needed: a missing one is reported when the disc is played.
        engine_->setOutput(output_);
        outputChosen_ = true;
    }
    row_ = row;
    streamRow_ = row;
    streamBlock_ = 0;
    std::vector<CdRow> rows(rows_.begin() + row, rows_.end());
    const CdDriveInfo drive = drive_;
    engine_->openSource(
        [drive, rows](int& code, std::string& text) -> std::unique_ptr<AudioSource> {
            return CdAudioSource::open(drive, rows, code, text);
        },
        QStringLiteral("Pista %1").arg(rows_[static_cast<std::size_t>(row)].track));
    engine_->play();
}

void CdPlayer::click(Button button) {
    if ((enabled_ & button) == 0 || rows_.empty())
        return;
    switch (button) {
    case Play:
        timer_->stop();
        OpenCdDevice(drive_); // a Play always reads the disc again, so a changed disc is picked up
        setEnabledButtons(kFullSet & ~Play);
        timer_->start();
        startAt(row_);
        break;
    case Pause:
        if (enabled_ != Pause) {
            timer_->stop();
            setEnabledButtons(Pause);
            engine_->pause();
        } else {
            engine_->play(); // the second Pause resumes where the first one left
            timer_->start();
            setEnabledButtons(kFullSet & ~Play);
        }
        break;
    case Stop:
        stopPlaying();
        break;
    case Next:
    case Prev: {
        const int last = static_cast<int>(rows_.size()) - 1;
        const int row = std::clamp(row_ + (button == Next ? 1 : -1), 0, last);
        if (enabled_ == (kFullSet & ~Play)) {
            startAt(row);
        } else {
            row_ = row;
            streamRow_ = row;
            streamBlock_ = 0;
        }
        break;
    }
    }
    Q_EMIT displayChanged();
}

QString FormatCdTime(int minutes, int seconds) {
    int hours = 0;
    if (minutes >= 60) {
        hours = 1;
        minutes -= 60;
    }
    return QString::asprintf("%.1d:%.2d:%.2d", hours, minutes, seconds);
}
