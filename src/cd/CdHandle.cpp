#include "cd/CdHandle.h"

#include "cd/CdError.h"
#include "cd/CdImageFile.h"
#include "cd/CdLibrary.h"

#include <QStringDecoder>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kParanoiaRetries = 20;

// libcdio takes a CUE sheet's texts for Latin-1; sheets written today are UTF-8, which then arrives encoded
// twice. Such a text is decoded once more; a real Latin-1 text is never valid UTF-8 that way.
QString cdTextString(const char* utf8) {
    const QString text = QString::fromUtf8(utf8).trimmed();
    bool latin1 = true;
    for (QChar c : text)
        latin1 = latin1 && c.unicode() < 256;
    if (!latin1)
        return text;
    const QByteArray bytes = text.toLatin1();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString again = decoder.decode(bytes);
    return decoder.hasError() ? text : again;
}

// Set when paranoia gives up on a frame during the read in progress on this thread, and what it reported
// (its callback carries no context of its own).
thread_local bool gaveUp = false;
thread_local ParanoiaCounts* reported = nullptr;

void paranoiaEvent(long, paranoia_cb_mode_t event) {
    switch (event) {
    case PARANOIA_CB_SKIP:
        gaveUp = true;
        if (reported != nullptr)
            ++reported->skips;
        break;
    case PARANOIA_CB_FIXUP_EDGE:
    case PARANOIA_CB_FIXUP_ATOM:
    case PARANOIA_CB_FIXUP_DROPPED:
    case PARANOIA_CB_FIXUP_DUPED:
        if (reported != nullptr)
            ++reported->repairs;
        break;
    case PARANOIA_CB_DRIFT:
        if (reported != nullptr)
            ++reported->drifts;
        break;
    default:
        break;
    }
}

// Why a drive's device cannot be opened, in the layer's codes.
int openFailure(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return CdError::kNotCdRom;
    }
    return errno == EACCES || errno == EBUSY || errno == EPERM ? CdError::kNoExclusiveLock : CdError::kNotCdRom;
}

} // namespace

std::unique_ptr<CdHandle> CdHandle::open(const CdDriveInfo& drive, const CdOpenOptions& options) {
    CdLibrary::init();
    if (drive.device.empty()) {
        CdError::set(CdError::kBadOpenRecord);
        return nullptr;
    }
    CdIo_t* cdio = nullptr;
    if (!drive.image) {
        cdio = cdio_open(drive.device.c_str(), DRIVER_DEVICE);
        if (cdio == nullptr) {
            CdError::set(openFailure(drive.device));
            return nullptr;
        }
    }
    std::unique_ptr<CdHandle> handle(new CdHandle(drive, options, cdio));
    // Reading with jitter correction needs a disc from the start: without one the drive is of no use.
    if (options.jitterCorrection && (!handle->ensureDisc() || !handle->ensureParanoia()))
        return nullptr;
    CdError::set(CdError::kNone);
    return handle;
}

CdHandle::CdHandle(CdDriveInfo drive, CdOpenOptions options, CdIo_t* cdio)
    : drive_(std::move(drive)), options_(options), cdio_(cdio) {}

CdHandle::~CdHandle() { close(); }

bool CdHandle::ensureDisc() {
    if (cdio_ != nullptr)
        return true;
    cdio_ = openCdImage(drive_.device);
    if (cdio_ == nullptr) {
        CdError::set(CdError::kGeneral, 0x02); // no disc: "not ready"
        return false;
    }
    return true;
}

bool CdHandle::readToc(CdToc& toc) {
    toc = CdToc{};
    if (!ensureDisc())
        return false;
    const track_t first = cdio_get_first_track_num(cdio_);
    const track_t count = cdio_get_num_tracks(cdio_);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        CdError::set(CdError::kGeneral, 0x02);
        return false;
    }
    toc.first = first;
    toc.last = first + count - 1;
    for (int n = toc.first; n <= toc.last; ++n) {
        const auto t = static_cast<track_t>(n);
        const lsn_t start = cdio_get_track_lsn(cdio_, t);
        const lsn_t last = cdio_get_track_last_lsn(cdio_, t);
        if (start == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN) {
            CdError::set(CdError::kGeneral, 0x02);
            toc = CdToc{};
            return false;
        }
        CdToc::Track track;
        track.number = n;
        track.data = cdio_get_track_format(cdio_, t) != TRACK_FORMAT_AUDIO;
        track.start = start;
        track.end = last + 1;
        toc.tracks.push_back(track);
    }
    trimSessionGap(toc);
    readCdText(toc);
    CdError::set(CdError::kNone);
    return true;
}

void CdHandle::readCdText(CdToc& toc) {
    // libcdio hands CD-Text over as UTF-8, a CUE sheet's TITLE and PERFORMER lines included.
    cdtext_t* text = cdio_get_cdtext(cdio_);
    if (text == nullptr)
        return;
    auto field = [text](cdtext_field_t key, int track) {
        const char* value = cdtext_get_const(text, key, static_cast<track_t>(track));
        return value != nullptr ? cdTextString(value) : QString();
    };
    toc.album = field(CDTEXT_FIELD_TITLE, 0);
    toc.artist = field(CDTEXT_FIELD_PERFORMER, 0);
    for (CdToc::Track& t : toc.tracks)
        t.title = field(CDTEXT_FIELD_TITLE, t.number);
}

void CdHandle::trimSessionGap(CdToc& toc) {
    // On an Enhanced CD the last audio track of the first session ends well before the data session starts;
    // libcdio-paranoia knows where, from the disc's multisession information. Opening it reads audio from the
    // disc (to learn the drive's byte order), which can take seconds on a drive at rest: only a disc whose
    // last track is data can be such a disc.
    if (toc.tracks.empty() || !toc.tracks.back().data)
        return;
    cdrom_drive_t* cdda = cdio_cddap_identify_cdio(cdio_, CDDA_MESSAGE_FORGETIT, nullptr);
    if (cdda == nullptr)
        return;
    if (cdio_cddap_open(cdda) == 0 && cdda->cd_extra > 0) {
        for (CdToc::Track& t : toc.tracks) {
            const lsn_t last = cdio_cddap_track_lastsector(cdda, static_cast<track_t>(t.number));
            if (!t.data && last >= t.start && last + 1 < t.end)
                t.end = last + 1;
        }
    }
    cdio_cddap_close_no_free_cdio(cdda);
}

bool CdHandle::ensureParanoia() {
    if (paranoia_ != nullptr)
        return true;
    cdda_ = cdio_cddap_identify_cdio(cdio_, CDDA_MESSAGE_FORGETIT, nullptr);
    if (cdda_ == nullptr || cdio_cddap_open(cdda_) != 0) {
        if (cdda_ != nullptr)
            cdio_cddap_close_no_free_cdio(cdda_);
        cdda_ = nullptr;
        CdError::set(CdError::kJitterFailed);
        return false;
    }
    const lsn_t leadOut = cdio_get_disc_last_lsn(cdio_); // the lead-out: the first frame after the disc
    discEnd_ = leadOut == CDIO_INVALID_LSN ? INT_MAX : leadOut;
    paranoia_ = cdio_paranoia_init(cdda_);
    // Overlapped reads checked against each other: the drive's jitter is corrected, scratches are not.
    // The full mode never gives up on its own; the retry limit of each read still ends it.
    cdio_paranoia_modeset(paranoia_, options_.fullParanoia ? PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP
                                                           : PARANOIA_MODE_OVERLAP | PARANOIA_MODE_VERIFY);
    paranoiaNext_ = -1;
    return true;
}

bool CdHandle::readAudio(CdTrackBuffer& buffer) {
    buffer.data.resize(kFrameBytes);
    buffer.dataOffset = 0;
    buffer.length = kFrameBytes;
    auto fail = [&](int code, int status) {
        std::memset(buffer.data.data(), 0, kFrameBytes); // silence stands for a frame that could not be read
        CdError::set(code, status);
        return false;
    };
    if (!ensureDisc())
        return fail(CdError::kGeneral, 0x02);
    if (options_.jitterCorrection) {
        if (!ensureParanoia())
            return fail(CdError::kJitterFailed, 0);
        if (buffer.startFrame != paranoiaNext_)
            cdio_paranoia_seek(paranoia_, buffer.startFrame, SEEK_SET);
        // Past the disc's end paranoia answers silence without a word: that frame is not on the disc.
        if (buffer.startFrame >= discEnd_)
            return fail(CdError::kJitterFailed, 0);
        gaveUp = false;
        reported = &counts_;
        const int16_t* frame = cdio_paranoia_read_limited(paranoia_, &paranoiaEvent, kParanoiaRetries);
        reported = nullptr;
        if (frame == nullptr) {
            paranoiaNext_ = -1;
            return fail(CdError::kJitterFailed, 0);
        }
        std::memcpy(buffer.data.data(), frame, kFrameBytes);
        paranoiaNext_ = buffer.startFrame + 1;
        if (gaveUp) { // its retries ran out: what it has is written, but the frame was not read
            CdError::set(CdError::kJitterFailed);
            return false;
        }
        return true;
    }
    const driver_return_code_t result = cdio_read_audio_sector(cdio_, buffer.data.data(), buffer.startFrame);
    if (result != DRIVER_OP_SUCCESS)
        return fail(CdError::kGeneral, -result);
    return true;
}

bool CdHandle::close() {
    if (paranoia_ != nullptr)
        cdio_paranoia_free(paranoia_);
    paranoia_ = nullptr;
    if (cdda_ != nullptr)
        cdio_cddap_close_no_free_cdio(cdda_);
    cdda_ = nullptr;
    if (cdio_ != nullptr)
        cdio_destroy(cdio_);
    cdio_ = nullptr;
    return true;
}
