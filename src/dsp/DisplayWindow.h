#pragma once

#include "dsp/DisplayHandOver.h"
#include "dsp/DisplayPainter.h"

#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>

// One deck's display, "Efectos visuales": 251 × 93, inside the deck's box of the effects window, or a
// floating tool window when it has no parent. The decoding thread hands it frames through handOver() and
// asks for a repaint with requestRepaint(); everything else runs on the window thread.
class DisplayWindow : public QWidget {
    Q_OBJECT
public:
    // layers: the module's layer byte, read at every paint.
    DisplayWindow(const std::atomic<std::uint8_t>& layers, QWidget* parent);

    // Any thread: the hand-over the feed writes into.
    DisplayHandOver& handOver() { return handOver_; }
    // Any thread, never waits: schedules one repaint on the window thread (requests coalesce).
    void requestRepaint();

    // Window thread: repaints, and wakes a parked rest timer (new audio, or other layers switched on).
    void refresh();

    // The rest timer: while running, each tick empties the spectra and waveforms and repaints.
    void startRest(int intervalMs);
    void stopRest();
    bool resting() const { return restTimer_.isActive() || restParked_; }

    const DisplayPainter& painter() const { return painter_; }
    // Takes the newest frame, if any, and paints the display into painter (what paintEvent does).
    void paintInto(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restTick();

    const std::atomic<std::uint8_t>& layers_; // written by the module's command handler (window thread)
    DisplayHandOver handOver_;                // decoding thread writes, window thread takes
    std::atomic<bool> repaintPending_{false}; // set by the decoding thread, cleared on the window thread
    DisplayPainter painter_;                  // window thread only
    DisplayFrame scratch_;                    // window thread only
    QTimer restTimer_;                        // window thread only
    bool restParked_ = false;                 // window thread only: resting, fallen still, timer stopped
};
