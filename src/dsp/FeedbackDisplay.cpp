/*
 * Implements a deck's visual feedback module, in which each instance pairs a display window with
 * two FFT analysers. On the window thread, createInstance builds the window from the settings and
 * the module's show and rest state, and command fans changes out to every listed instance. On the
 * decoding thread, feed turns one buffer into waveform and spectrum values in the window's
 * hand-over slot, publishes it and asks for a coalesced repaint.
 */
#include "dsp/FeedbackDisplay.h"

#include "dsp/DisplayWindow.h"
#include "engine/FftAnalyzer.h"

#include <QMessageBox>
#include <QPointer>
#include <algorithm>

// Both pointers name the same window. The guarded one goes null if a parent deletes the window,
// and feed reads the plain one.
class FeedbackDisplay::Instance : public FeedbackInstance {
public:
    QPointer<DisplayWindow> window;          // window thread only (a parent may delete it first)
    DisplayWindow* feedWindow = nullptr;     // decoding thread: valid for the instance's life
    std::unique_ptr<FftAnalyzer> analyzers[2]; // decoding thread only, once created
};

FeedbackDisplay::FeedbackDisplay(int deck) : deck_(deck == 2 ? 2 : 1) {}

FeedbackDisplay::~FeedbackDisplay() = default;

QByteArray FeedbackDisplay::moduleName() const {
    return deck_ == 2 ? QByteArrayLiteral("Feedback-Display2") : QByteArrayLiteral("Feedback-Display");
}

DisplayWindow* FeedbackDisplay::window() const {
    return instances_.empty() ? nullptr : instances_.back()->window.data();
}

int FeedbackDisplay::nameTest(const QByteArray& name) const {
    return name == moduleName() ? 0 : -1;
}

// Bit 0 gives the generic name and version and wins over bit 2, which gives this deck's module
// name. Bit 1 independently sets first to 1.
int FeedbackDisplay::describe(ModuleInfo& info, unsigned flags) {
    if (flags & 1u) {
        info.name = "Modulo de efectos visuales";
        info.description = "Versión 1";
    } else if (flags & 4u) {
        info.name = moduleName().toStdString();
        info.description = "Modulo de efectos visuales";
    }
    if (flags & 2u)
        info.first = 1;
    return 0;
}

int FeedbackDisplay::createInstance(const FeedbackSettings& settings, std::unique_ptr<FeedbackInstance>& out) {
    // For deck 2, every settings key gets the suffix 2, as in DISPLAY.LEFT2. A missing or
    // non-integer position gives 100.
    const QByteArray suffix = deck_ == 2 ? QByteArrayLiteral("2") : QByteArray();
    QWidget* parent = settings.value("CLIENT.MAIN-WINDOW" + suffix).value<QWidget*>();
    auto readInt = [&](const QByteArray& name) {
        bool ok = false;
        const int value = settings.value(name + suffix).toInt(&ok);
        return ok ? value : 100;
    };
    const int left = readInt("DISPLAY.LEFT");
    const int top = readInt("DISPLAY.TOP");

    auto instance = std::make_unique<Instance>();
    for (auto& analyzer : instance->analyzers) {
        const int result = FftAnalyzer::create(analyzer);
        // If either analyser fails, those already made are destroyed and the error is returned
        // before any window exists.
        if (result != 0) {
            for (auto& made : instance->analyzers)
                if (made)
                    FftAnalyzer::destroy(std::move(made));
            return result;
        }
    }

    // The window holds a reference to layers_, so every instance paints with the module's current
    // layer byte.
    auto* window = new DisplayWindow(layers_, parent);
    if (!parent) {
        window->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
        window->setWindowTitle(QStringLiteral("Efectos visuales"));
    }
    window->move(left, top);
    // A new window starts in the module's current rest and visibility state, so it matches earlier
    // commands.
    if (resting_)
        window->startRest(restInterval());
    window->setVisible(shown_);
    instance->window = window;
    instance->feedWindow = window;
    instances_.push_back(instance.get());
    out = std::move(instance);
    return 0;
}

int FeedbackDisplay::destroyInstance(std::unique_ptr<FeedbackInstance> instance) {
    // An instance not made by this module is refused with -1.
    auto* own = dynamic_cast<Instance*>(instance.get());
    if (!own)
        return -1;
    // The instance is unlisted first so that later commands no longer reach it. If a parent
    // already deleted the window, data() is null and the delete does nothing.
    std::erase(instances_, own);
    delete own->window.data();
    for (auto& analyzer : own->analyzers)
        if (analyzer)
            FftAnalyzer::destroy(std::move(analyzer));
    return 0;
}

int FeedbackDisplay::command(int code, const QByteArray& data) {
    switch (code) {
    case kShow:
    case kHide:
        // The state is stored so that instances created later start shown or hidden to match.
        shown_ = code == kShow;
        for (Instance* instance : instances_)
            if (instance->window)
                instance->window->setVisible(shown_);
        return 0;
    case kAbout: {
        if (deck_ != 2)
            return -1;
        // Not modal: a command handler must not hold up the window thread.
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Efectos visuales"),
                                    QStringLiteral("Efectos visuales"), QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        box->setObjectName(QStringLiteral("aboutEfectosVisuales"));
        box->show();
        return 0;
    }
    case kLayers:
        if (data.isEmpty())
            return -1;
        // The first byte of data is the new mask. refresh repaints and wakes a parked rest timer
        // so the new layers show.
        layers_.store(static_cast<std::uint8_t>(data.at(0)), std::memory_order_relaxed);
        for (Instance* instance : instances_)
            if (instance->window)
                instance->window->refresh();
        return 0;
    case kStartRest:
    case kStopRest:
        resting_ = code == kStartRest;
        for (Instance* instance : instances_)
            if (instance->window) {
                if (resting_)
                    instance->window->startRest(restInterval());
                else
                    instance->window->stopRest();
            }
        return 0;
    default:
        return -1;
    }
}

int FeedbackDisplay::feed(FeedbackInstance* instance, int channels, int samplesPerChannel,
                          const std::int16_t* data) noexcept {
    auto* own = static_cast<Instance*>(instance);
    if (!own || !own->feedWindow)
        return -1;
    DisplayHandOver& handOver = own->feedWindow->handOver();
    DisplayFrame& frame = handOver.writeSlot();
    // Null data or a negative count gives n = 0 and a flat frame. Samples come in channel blocks:
    // with 1024 per channel, the right channel starts at data + 1024. Channels beyond two are
    // ignored.
    const int n = data ? std::max(samplesPerChannel, 0) : 0;
    const int channelCount = channels >= 2 ? 2 : 1;
    for (int c = 0; c < channelCount; ++c) {
        if (n == 0) {
            frame.wave[c].fill(0);
            frame.spectrum[c].fill(0);
            continue;
        }
        const std::int16_t* samples = data + static_cast<std::ptrdiff_t>(c) * n;
        FftAnalyzer::interpolateSamplesSigned(samples, n, frame.wave[c].data(), DisplayFrame::kWaveValues);
        own->analyzers[c]->setSamples(samples, std::min(n, FftAnalyzer::kMaxSamples));
        own->analyzers[c]->getSpectrum(frame.spectrum[c].data());
    }
    if (channelCount == 1) {
        frame.wave[1] = frame.wave[0];
        frame.spectrum[1] = frame.spectrum[0];
    }
    handOver.publish();
    own->feedWindow->requestRepaint();
    return 0;
}
