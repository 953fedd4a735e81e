#include "engine/TempoAnalysis.h"

#include "engine/AubioLibrary.h"
#include "engine/AudioSource.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <numeric>
#include <system_error>
#include <optional>

namespace {

constexpr double kSlowest = 70.0;
constexpr double kFastest = 180.0;
constexpr int kCombTeeth = 8;
constexpr double kMinSeconds = 8.0;       // shorter than this: too few beats to tell
constexpr double kMinClarity = 0.12;      // comb strength against the onset strength's own variance
constexpr double kFasterOctave = 0.75;    // the double tempo wins when its comb is this close to the best

// Linear interpolation into a curve; 0 outside it.
double at(const std::vector<double>& curve, double position) {
    if (position < 0.0)
        return 0.0;
    const auto i = static_cast<std::size_t>(position);
    if (i + 1 >= curve.size())
        return 0.0;
    const double part = position - static_cast<double>(i);
    return curve[i] * (1.0 - part) + curve[i + 1] * part;
}

std::vector<double> autocorrelation(const std::vector<double>& x) {
    std::size_t size = 1;
    while (size < x.size() * 2)
        size *= 2;
    std::vector<float> in(size, 0.0f);
    std::copy(x.begin(), x.end(), in.begin());
    std::vector<fftwf_complex> spectrum(size / 2 + 1);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(static_cast<int>(size), in.data(), spectrum.data(), FFTW_ESTIMATE);
    fftwf_execute(forward);
    fftwf_destroy_plan(forward);
    for (auto& bin : spectrum) {
        bin[0] = bin[0] * bin[0] + bin[1] * bin[1];
        bin[1] = 0.0f;
    }
    fftwf_plan backward = fftwf_plan_dft_c2r_1d(static_cast<int>(size), spectrum.data(), in.data(), FFTW_ESTIMATE);
    fftwf_execute(backward);
    fftwf_destroy_plan(backward);
    std::vector<double> result(x.size());
    for (std::size_t lag = 0; lag < x.size(); ++lag)
        result[lag] = in[lag] / static_cast<double>(size) / static_cast<double>(x.size() - lag);
    return result;
}

// Mean of the autocorrelation at the first teeth multiples of a beat of lag frames.
double comb(const std::vector<double>& ac, double lag) {
    double sum = 0.0;
    for (int k = 1; k <= kCombTeeth; ++k)
        sum += at(ac, lag * k);
    return sum / kCombTeeth;
}

struct GridFit {
    double score = -1.0;
    double phase = 0.0;
};

// The best phase of an even grid of period lag over the whole onset curve.
GridFit fitGrid(const std::vector<double>& strength, double lag) {
    GridFit best;
    for (double phase = 0.0; phase < lag; phase += 0.5) {
        double sum = 0.0;
        int beats = 0;
        for (double t = phase; t + 1.0 < static_cast<double>(strength.size()); t += lag, ++beats)
            sum += at(strength, t);
        if (beats > 0 && sum / beats > best.score)
            best = GridFit{sum / beats, phase};
    }
    return best;
}

} // namespace

struct TempoAnalysis::Aubio {
    const AubioLibrary& lib;
    aubio_pvoc_t* pvoc = nullptr;
    aubio_specdesc_t* flux = nullptr;
    fvec_t* in = nullptr;
    cvec_t* grain = nullptr;
    fvec_t* out = nullptr;
    explicit Aubio(const AubioLibrary& library) : lib(library) {}
    ~Aubio() {
        if (out != nullptr)
            lib.delFvec(out);
        if (grain != nullptr)
            lib.delCvec(grain);
        if (in != nullptr)
            lib.delFvec(in);
        if (flux != nullptr)
            lib.delSpecdesc(flux);
        if (pvoc != nullptr)
            lib.delPvoc(pvoc);
    }
};

TempoAnalysis::TempoAnalysis(int rate) {
    rate = std::max(8000, rate);
    decimation_ = std::max(1, rate / 11025);
    rate_ = rate / decimation_;
    // About 6 ms a step, a window of four steps.
    hop_ = 256;
    while (static_cast<double>(hop_) / rate_ > 0.009)
        hop_ /= 2;
    while (static_cast<double>(hop_) / rate_ < 0.004)
        hop_ *= 2;
    pending_.reserve(hop_);
    const AubioLibrary* library = AubioLibrary::get();
    if (library == nullptr)
        return; // no onsets, so no tempo
    aubio_ = new Aubio(*library);
    aubio_->pvoc = library->newPvoc(static_cast<uint_t>(hop_ * 4), static_cast<uint_t>(hop_));
    aubio_->flux = library->newSpecdesc("specflux", static_cast<uint_t>(hop_ * 4));
    aubio_->in = library->newFvec(static_cast<uint_t>(hop_));
    aubio_->grain = library->newCvec(static_cast<uint_t>(hop_ * 4));
    aubio_->out = library->newFvec(1);
}

TempoAnalysis::~TempoAnalysis() { delete aubio_; }

void TempoAnalysis::add(const float* samples, std::size_t count) {
    if (aubio_ == nullptr)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        // The mean of each few samples: a plain low-pass before dropping the rate.
        sum_ += samples[i];
        if (++summed_ < decimation_)
            continue;
        pending_.push_back(sum_ / static_cast<float>(decimation_));
        sum_ = 0.0f;
        summed_ = 0;
        if (pending_.size() < hop_)
            continue;
        std::copy(pending_.begin(), pending_.end(), aubio_->in->data);
        pending_.clear();
        aubio_->lib.pvocDo(aubio_->pvoc, aubio_->in, aubio_->grain);
        aubio_->lib.specdescDo(aubio_->flux, aubio_->grain, aubio_->out);
        strength_.push_back(aubio_->out->data[0]);
    }
}

BeatGrid TempoAnalysis::result() const {
    const double frameRate = static_cast<double>(rate_) / static_cast<double>(hop_);
    if (static_cast<double>(strength_.size()) < kMinSeconds * frameRate)
        return {};
    // Onsets stand out from the local level: the mean over about a second is taken away, and what falls
    // below it does not count.
    const auto n = strength_.size();
    const auto half = static_cast<std::size_t>(frameRate / 2);
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + strength_[i];
    std::vector<double> onset(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = i > half ? i - half : 0;
        const std::size_t to = std::min(n, i + half + 1);
        const double mean = (prefix[to] - prefix[from]) / static_cast<double>(to - from);
        onset[i] = std::max(0.0, strength_[i] - mean);
    }
    const double mean = std::accumulate(onset.begin(), onset.end(), 0.0) / static_cast<double>(n);
    std::vector<double> centred(n);
    for (std::size_t i = 0; i < n; ++i)
        centred[i] = onset[i] - mean;
    const std::vector<double> ac = autocorrelation(centred);
    if (ac[0] <= 1e-12)
        return {}; // nothing changes: silence or a steady tone

    // The comb picks the beat; the faster octave wins where its off-beats are nearly as strong.
    const auto lagOf = [&](double bpm) { return 60.0 * frameRate / bpm; };
    double bestBpm = 0.0;
    double bestScore = -1.0;
    for (double bpm = kSlowest; bpm <= kFastest; bpm += 0.1) {
        const double score = comb(ac, lagOf(bpm));
        if (score > bestScore) {
            bestScore = score;
            bestBpm = bpm;
        }
    }
    if (bestScore / ac[0] < kMinClarity)
        return {};
    if (bestBpm * 2.0 <= kFastest + 0.05 && comb(ac, lagOf(bestBpm * 2.0)) >= kFasterOctave * bestScore)
        bestBpm *= 2.0;

    // The grid over the whole song settles the period to a hundredth of a BPM, and the first beat.
    double fitted = bestBpm;
    GridFit fit = fitGrid(onset, lagOf(bestBpm));
    for (double step : {0.05, 0.01}) {
        const double centre = fitted;
        for (int k = -5; k <= 5; ++k) {
            const double bpm = centre + k * step;
            if (k == 0)
                continue;
            const GridFit trial = fitGrid(onset, lagOf(bpm));
            if (trial.score > fit.score) {
                fit = trial;
                fitted = bpm;
            }
        }
    }
    while (fitted < kSlowest)
        fitted *= 2.0;
    while (fitted > kFastest + 0.05)
        fitted /= 2.0;

    BeatGrid grid;
    grid.bpm = std::round(fitted * 10.0) / 10.0;
    grid.beatPeriod = 60.0 / fitted;
    // A step's flux belongs to the window that ended with it: the hit lies a step earlier.
    grid.firstBeat = std::max(0.0, (fit.phase - 1.0) * static_cast<double>(hop_) / rate_);
    return grid;
}

bool TempoAnalysis::analyseFile(const std::string& path, BeatGrid& grid, const std::atomic<bool>* cancel,
                                Loudness* loudness) {
    int code = 0;
    std::string text;
    auto source = AudioSource::open(path, code, text);
    if (!source)
        return false;
    TempoAnalysis analysis(source->rate());
    std::optional<LoudnessMeter> meter;
    if (loudness != nullptr)
        meter.emplace(source->rate(), 2);
    // The loudness of a piece is measured on a second thread while this one finds its tempo: one pass over
    // the decoded sound, in about the time of the slower of the two. Two buffers take turns, so the next
    // piece is decoded while the meter still reads the last one.
    constexpr std::size_t kChunk = 65536;
    std::array<std::vector<std::int16_t>, 2> frames{std::vector<std::int16_t>(kChunk * 2),
                                                    std::vector<std::int16_t>(kChunk * 2)};
    std::vector<float> mono(kChunk);
    std::future<void> measuring; // declared after what it reads: waited for before they go
    for (int turn = 0;; turn ^= 1) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            return false;
        std::int16_t* piece = frames[static_cast<std::size_t>(turn)].data();
        const std::size_t got = source->read(piece, kChunk);
        if (got == 0)
            break;
        if (meter) {
            if (measuring.valid())
                measuring.get();
            try {
                measuring = std::async(std::launch::async, [&meter, piece, got] { meter->add(piece, got); });
            } catch (const std::system_error&) {
                meter->add(piece, got); // no thread to be had: measured here, in turn
            }
        }
        for (std::size_t i = 0; i < got; ++i)
            mono[i] = (static_cast<float>(piece[2 * i]) + static_cast<float>(piece[2 * i + 1])) * (0.5f / 32768.0f);
        analysis.add(mono.data(), got);
    }
    if (measuring.valid())
        measuring.get();
    grid = analysis.result();
    if (meter)
        *loudness = meter->result();
    return true;
}
