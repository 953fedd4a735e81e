#include "cd/RipBatch.h"

#include "cd/CdHandle.h"
#include "cd/EncodeWavToFlac.h"
#include "cd/EncodeWavToMp3.h"
#include "cd/RipFileName.h"
#include "cd/RipTrackExact.h"
#include "cd/RipTrackToWav.h"
#include "cd/ScratchFill.h"
#include "cd/TrackChecksums.h"
#include "cd/WavHeader.h"
#include "common/AtomicFile.h"
#include "common/Cp1252.h"
#include "common/ErrorDJ.h"
#include "library/TID3.h"
#include "library/TmCancion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <thread>
#include <tuple>

namespace {

const QString kFailed = QStringLiteral("Error");
const QString kStopped = QStringLiteral("Detenido");
const QString kSkipped = QStringLiteral("Omitido");
const QString kReadsDiffer = QStringLiteral("Error: lecturas distintas");

// The figures of a track read by the plain reading, from its scratch file (offset 0, one read).
ExactReadReport reportOfScratch(const QString& scratch, std::int64_t frames, bool firstTrack, bool lastTrack) {
    ExactReadReport report;
    QFile file(scratch);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(kWavHeaderSize))
        return report;
    TrackChecksums sums(frames, firstTrack, lastTrack);
    QByteArray chunk;
    for (;;) {
        chunk = file.read(1 << 20);
        if (chunk.isEmpty())
            break;
        sums.add(reinterpret_cast<const unsigned char*>(chunk.constData()), static_cast<std::size_t>(chunk.size() / 4 * 4));
    }
    report.crcs.push_back(sums.crc32());
    report.accurateRipV1 = sums.accurateRipV1();
    report.accurateRipV2 = sums.accurateRipV2();
    report.peak = sums.peak();
    return report;
}

} // namespace

// One track in flight, from the start of its reading to the end of its encoding.
struct RipBatch::Job {
    enum class Verdict { Pending, Encode, Drop };
    int row = 0;
    int slot = 0;
    QString scratch;
    QString output;
    bool follow = false;           // a new MP3: its encoder follows the reading
    ScratchFill fill;
    std::atomic<bool> stop{false}; // the encoder's: "Alto!", the batch ending, or the row given up
    std::atomic<bool> converting{false}; // "Convirtiendo" is shown: the encoder's percentages may follow it
    int unreadable = 0;            // written before the verdict
    ExactReadReport report;        // likewise
    std::mutex mutex;
    std::condition_variable decided;
    Verdict verdict = Verdict::Pending; // guarded by mutex: the reader's word once the reading ended

    void decide(Verdict v) {
        {
            std::lock_guard lock(mutex);
            verdict = v;
        }
        decided.notify_all();
    }
    Verdict awaitVerdict() {
        std::unique_lock lock(mutex);
        decided.wait(lock, [&] { return verdict != Verdict::Pending; });
        return verdict;
    }
    Verdict current() {
        std::lock_guard lock(mutex);
        return verdict;
    }
};

RipBatch::RipBatch(RipSettings settings, std::vector<RipRow> rows, RipListener& listener)
    : settings_(std::move(settings)), rows_(std::move(rows)), listener_(listener), ends_(rows_.size(), RowEnd::NotChecked),
      logged_(rows_.size()), scratch_(settings_.scratch, kTracksInFlight) {}

RipBatch::~RipBatch() = default;

void RipBatch::requestStop() {
    stop_.store(true);
    readStop_.store(true);
    std::lock_guard lock(jobsMutex_);
    for (const std::shared_ptr<Job>& job : inFlight_)
        job->stop.store(true);
}

void RipBatch::prepareFolder(const QString& folder) {
    if (folder.isEmpty())
        raiseError(QStringLiteral("No hay definido un directorio de grabación"));
    QDir().mkpath(folder);
    if (!QFileInfo(folder).isDir())
        raiseError(QStringLiteral("No pude crear el directorio de grabación"));
}

QByteArray RipBatch::tagBlock(const QByteArray& title, const QByteArray& artist, const QByteArray& album) {
    QByteArray block(kId3Size, '\0');
    block.replace(0, 3, "TAG");
    auto put = [&](int at, const QByteArray& text) {
        const QByteArray cut = text.left(30);
        block.replace(at, static_cast<int>(cut.size()), cut);
    };
    put(3, title);
    put(33, artist);
    put(63, album);
    block[127] = static_cast<char>(255);
    return block;
}

void RipBatch::run() {
    scratch_.removeAll(); // what a batch cut short by a crash left
    if (std::any_of(rows_.begin(), rows_.end(), [](const RipRow& r) { return r.checked; })) {
        // The log's table of contents, the disc's edges and its first and last tracks.
        std::unique_ptr<CdHandle> handle = CdHandle::open(settings_.drive, CdOpenOptions{});
        if (handle && !handle->readToc(toc_))
            toc_ = CdToc{};
    }
    std::vector<std::thread> encoders;
    for (int i = 0; i < kEncoders; ++i)
        encoders.emplace_back([this] { encodeJobs(); });
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        {
            std::lock_guard lock(jobsMutex_);
            if (raised_)
                break;
        }
        try {
            ripRow(i);
        } catch (...) {
            fail(i, std::current_exception());
        }
    }
    {
        std::lock_guard lock(jobsMutex_);
        readingDone_ = true;
    }
    jobsChanged_.notify_all();
    for (std::thread& t : encoders)
        t.join();
    scratch_.removeAll();
    writeLog();
    if (raised_)
        std::rethrow_exception(raised_);
}

void RipBatch::setEnd(int row, RowEnd end) { ends_[static_cast<std::size_t>(row)] = end; }

// A row ends with "Error" and the batch with its error: the reader takes no further row, the tracks in
// flight stop as at "Alto!".
void RipBatch::fail(int row, std::exception_ptr error) {
    setEnd(row, RowEnd::Failed);
    listener_.status(row, kFailed);
    readStop_.store(true);
    std::lock_guard lock(jobsMutex_);
    if (!raised_)
        raised_ = std::move(error);
    for (const std::shared_ptr<Job>& job : inFlight_)
        job->stop.store(true);
}

bool RipBatch::ask(const QString& text) {
    std::lock_guard lock(dialogMutex_);
    return listener_.ask(text);
}

void RipBatch::message(const QString& text) {
    std::lock_guard lock(dialogMutex_);
    listener_.message(text);
}

void RipBatch::dropJob(const std::shared_ptr<Job>& job, bool queued) {
    job->stop.store(true);
    job->fill.finish(0); // an encoder waiting for data that will not come goes on
    job->decide(Job::Verdict::Drop);
    if (!queued)
        retireJob(job);
}

void RipBatch::retireJob(const std::shared_ptr<Job>& job) {
    {
        std::lock_guard lock(jobsMutex_);
        inFlight_.erase(std::remove(inFlight_.begin(), inFlight_.end(), job), inFlight_.end());
    }
    scratch_.release(job->slot);
}

void RipBatch::ripRow(int i) {
    const RipRow& row = rows_[static_cast<std::size_t>(i)];
    listener_.selectRow(i);
    if (!row.checked)
        return;
    const bool isLastRow = i == static_cast<int>(rows_.size()) - 1;
    auto job = std::make_shared<Job>();
    job->row = i;
    const QString extension = settings_.format == RipFormat::Flac ? QStringLiteral(".flac") : QStringLiteral(".mp3");
    job->output = settings_.folder + ripFileName(row.caption, trackOf(i), extension);
    // A new file is encoded while the track is read; an existing one waits for the question after the reading,
    // and a verified one for the reads to agree.
    const bool existed = QFileInfo::exists(job->output);
    job->follow = !existed && !settings_.verify;
    // With every scratch file taken (two tracks encoding, one read and waiting), the reading waits for one.
    job->slot = scratch_.acquire();
    job->scratch = scratch_.path(job->slot);
    {
        std::lock_guard lock(jobsMutex_);
        job->stop.store(readStop_.load());
        inFlight_.push_back(job);
        if (job->follow)
            queue_.push_back(job);
    }
    if (job->follow)
        jobsChanged_.notify_one();
    bool queued = job->follow;
    // Whatever leaves this row without a word for its encoder gives the row up.
    struct Release {
        RipBatch& batch;
        const std::shared_ptr<Job>& job;
        const bool& queued;
        ~Release() {
            if (job->current() == Job::Verdict::Pending)
                batch.dropJob(job, queued);
        }
    } release{*this, job, queued};

    listener_.status(i, QStringLiteral("Leyendo..."));
    RipTrackControl read;
    read.stop = &readStop_;
    read.progress = [&](const QString& text) { listener_.status(i, text); };
    read.fill = job->follow ? &job->fill : nullptr;
    const int result = carefulReading() ? readRow(i, *job, read)
                                        : RipTrackToWav(settings_.drive, job->scratch, row.start, row.length, isLastRow, read);
    job->unreadable = read.unreadable;
    RipLogTrack& logged = logged_[static_cast<std::size_t>(i)];
    logged.track = trackOf(i);
    logged.file = QFileInfo(job->output).fileName();
    if (!carefulReading() && !readStop_.load() && result != RipResult::kCannotOpen && result != RipResult::kNoMemory &&
        result != RipResult::kCannotCreate) {
        const auto [first, last] = discEdges(row.start);
        job->report = reportOfScratch(job->scratch, static_cast<std::int64_t>(row.length) * TrackChecksums::kFramesPerSector,
                                      first, last);
    }
    logged.read = job->report;

    if (readStop_.load()) {
        dropJob(job, queued);
        listener_.status(i, kStopped);
        setEnd(i, RowEnd::Stopped);
        return;
    }
    if (result == RipResult::kCannotOpen || result == RipResult::kNoMemory || result == RipResult::kCannotCreate) {
        // Nothing of this track is in the scratch file: there is nothing to encode.
        dropJob(job, queued);
        message(RipResult::message(result));
        listener_.status(i, kFailed);
        setEnd(i, RowEnd::Failed);
        return;
    }
    if (result == RipResult::kCannotClose)
        message(RipResult::message(result));
    if (result == RipResult::kEndOfDisc)
        rewriteWavHeader(job->scratch);

    if (existed) {
        const QString question = QStringLiteral("El archivo ") + job->output + QStringLiteral(" ya existe") +
                                 QStringLiteral("\r\n") + QStringLiteral("¿Deseas reemplazarlo?");
        if (!ask(question)) {
            dropJob(job, queued);
            listener_.status(i, kSkipped);
            setEnd(i, RowEnd::Kept);
            return;
        }
        if (readStop_.load()) { // "Alto!" while the question was open: the user's file stays as it is
            dropJob(job, queued);
            listener_.status(i, kStopped);
            setEnd(i, RowEnd::Stopped);
            return;
        }
    }
    listener_.status(i, QStringLiteral("Convirtiendo"));
    job->converting.store(true);
    job->decide(Job::Verdict::Encode);
    if (!job->follow) {
        {
            std::lock_guard lock(jobsMutex_);
            queue_.push_back(job);
        }
        queued = true;
        jobsChanged_.notify_one();
    }
}

void RipBatch::encodeJobs() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(jobsMutex_);
            jobsChanged_.wait(lock, [&] { return !queue_.empty() || readingDone_; });
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        encodeJob(*job);
        retireJob(job);
    }
}

void RipBatch::encodeJob(Job& job) {
    EncodeControl encode;
    encode.stop = &job.stop;
    encode.progress = [&](const QString& text) {
        if (job.converting.load())
            listener_.status(job.row, text);
    };
    encode.fill = job.follow ? &job.fill : nullptr;
    // A row given up before its encoder came to it needs none. One that shows "Convirtiendo" is encoding as far
    // as the user can tell: stopped, it leaves its shorter MP3 even when its encoder starts only now.
    const bool started = job.current() != Job::Verdict::Drop;
    EncodeEnd encoded = EncodeEnd::NoInput;
    std::exception_ptr error;
    if (started) {
        try {
            if (settings_.format == RipFormat::Flac) {
                const RipRow& row = rows_[static_cast<std::size_t>(job.row)];
                const FlacTags tags{row.caption, artistText(), albumText(), trackOf(job.row)};
                encoded = EncodeWavToFlac(job.scratch, job.output, tags, encode);
            } else {
                encoded = EncodeWavToMp3(job.scratch, job.output, settings_.calidad, encode);
            }
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (job.awaitVerdict() == Job::Verdict::Drop) {
        // The reader has ended the row; the MP3 begun for it did not exist before.
        if (started)
            QFile::remove(job.output);
        return;
    }
    try {
        if (error)
            std::rethrow_exception(error);
        endEncodedRow(job, encoded);
    } catch (...) {
        fail(job.row, std::current_exception());
    }
}

void RipBatch::endEncodedRow(Job& job, EncodeEnd encoded) {
    const int i = job.row;
    switch (encoded) {
    case EncodeEnd::NoInput:
        message(QStringLiteral("Error al abrir wav"));
        break;
    case EncodeEnd::NoOutput:
        message(settings_.format == RipFormat::Flac ? QStringLiteral("Error al crear flac") : QStringLiteral("Error al crear mp3"));
        break;
    case EncodeEnd::InitFailed:
        break;
    case EncodeEnd::Done:
    case EncodeEnd::Stopped:
        // A stopped encoding leaves a shorter MP3, tagged like a whole one (a FLAC carries its comments).
        if (settings_.format == RipFormat::Mp3)
            GrabaTag(job.output, tagBlock(toCp1252(rows_[static_cast<std::size_t>(i)].caption).left(30),
                                          settings_.artist, settings_.album));
        if (encoded == EncodeEnd::Stopped) {
            listener_.status(i, kStopped);
            setEnd(i, RowEnd::Stopped);
        } else {
            const QString text = finishedText(job);
            listener_.status(i, text);
            logged_[static_cast<std::size_t>(i)].status = text;
            if (job.report.mismatch)
                setEnd(i, RowEnd::Unverified);
            else
                setEnd(i, job.unreadable == 0 ? RowEnd::Ok : RowEnd::Unreadable);
            logged_[static_cast<std::size_t>(i)].exact =
                !job.report.mismatch && job.unreadable == 0 && job.report.counts.skips == 0 && !job.report.crcs.empty();
        }
        return;
    }
    listener_.status(i, kFailed);
    setEnd(i, RowEnd::Failed);
}

bool RipBatch::carefulReading() const {
    return settings_.format == RipFormat::Flac || settings_.offset != 0 || settings_.verify;
}

int RipBatch::trackOf(int row) const {
    const RipRow& r = rows_[static_cast<std::size_t>(row)];
    if (r.track > 0)
        return r.track;
    for (const CdToc::Track& t : toc_.tracks)
        if (t.start == r.start)
            return t.number;
    return row + 1;
}

std::pair<bool, bool> RipBatch::discEdges(std::int32_t start) const {
    const std::vector<CdRow> audio = audioRows(toc_);
    if (audio.empty())
        return {false, false};
    return {start == audio.front().start, start == audio.back().start};
}

QString RipBatch::artistText() const {
    return settings_.artistName.isEmpty() ? fromCp1252(settings_.artist) : settings_.artistName;
}

QString RipBatch::albumText() const {
    return settings_.albumName.isEmpty() ? fromCp1252(settings_.album) : settings_.albumName;
}

// A finished row: "OK" ("OK (verificada)" when two reads agreed), how many of its frames could not be read and
// are silence or missing in the file, or reads that never agreed.
QString RipBatch::finishedText(const Job& job) const {
    if (job.report.mismatch)
        return kReadsDiffer;
    if (job.unreadable != 0)
        return QStringLiteral("OK (%1 sectores ilegibles)").arg(job.unreadable);
    return job.report.verified ? QStringLiteral("OK (verificada)") : QStringLiteral("OK");
}

int RipBatch::readRow(int i, Job& job, RipTrackControl& control) {
    const RipRow& row = rows_[static_cast<std::size_t>(i)];
    ExactReadSettings exact;
    exact.offset = settings_.offset;
    exact.verify = settings_.verify;
    exact.retries = settings_.retries;
    // Without a table of contents the disc is taken to end where the track does.
    // An Enhanced CD's audio ends with its first session: the data session is not read as sound.
    const std::vector<CdRow> audio = audioRows(toc_);
    exact.discEnd = audio.empty() ? row.start + row.length
                    : toc_.tracks.back().data ? audio.back().start + audio.back().length
                                              : toc_.tracks.back().end;
    std::tie(exact.firstTrack, exact.lastTrack) = discEdges(row.start);
    exact.open = settings_.open;
    return RipTrackExact(settings_.drive, job.scratch, row.start, row.length, exact, control, job.report);
}

void RipBatch::writeLog() {
    std::vector<RipLogTrack> tracks;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].checked && ends_[i] != RowEnd::NotChecked && !logged_[i].file.isEmpty()) {
            RipLogTrack t = logged_[i];
            if (t.status.isEmpty())
                t.status = ends_[i] == RowEnd::Kept ? kSkipped : ends_[i] == RowEnd::Stopped ? kStopped : kFailed;
            tracks.push_back(t);
        }
    if (tracks.empty())
        return;
    RipLogHeader header;
    header.when = QDateTime::currentDateTime();
    header.drive = settings_.drive;
    header.offset = settings_.offset;
    header.verify = settings_.verify;
    header.format = settings_.format == RipFormat::Flac ? QStringLiteral("FLAC (nivel %1)").arg(kFlacLevel)
                                                        : QStringLiteral("MP3 %1 kbit/s").arg(bitRateForQuality(settings_.calidad));
    header.artist = artistText();
    header.album = albumText();
    header.toc = toc_;
    const QString base = settings_.folder + ripLogBaseName(header.album);
    std::vector<RipLogTrack> written;
    for (const RipLogTrack& t : tracks)
        if (QFileInfo::exists(settings_.folder + t.file))
            written.push_back(t);
    try {
        writeFileAtomically(base + QStringLiteral(".log"), ripLogText(header, tracks).toUtf8());
        writeFileAtomically(base + QStringLiteral(".cue"), ripCueText(header, written).toUtf8());
    } catch (const std::exception& e) {
        message(exceptionText(e));
    }
}
