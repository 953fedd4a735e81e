#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class EngineControl;
class GradientProgressBar;
class QLabel;
class QPushButton;

// "Convirtiendo a WAV": decodes one song into a WAV file through an engine instance of its own (xp3) and
// shows how far it got. Not modal; several may run at once. Closing it by any route frees it and its
// engine; a file stopped early keeps what was decoded up to then. Window thread.
class TfToWav : public QWidget {
    Q_OBJECT
public:
    using EngineFactory = std::function<std::unique_ptr<EngineControl>()>;

    // origen: the song's path; destino: the WAV file to write. makeEngine builds xp3 (a TXAPlayer unless
    // given); it is called on show, and only when the song exists.
    TfToWav(const QString& origen, const QString& destino, QWidget* parent = nullptr,
            EngineFactory makeEngine = {});
    ~TfToWav() override;

    // "&Cerrar": stops the decoding and closes.
    void sbCerrarClick();

    EngineControl* xp3() const { return xp3_.get(); }
    // Whether an open conversion window is writing path (two writers would interleave one file).
    static bool escribiendo(const QString& path);
    int progreso() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void xp3InputPosition(int offset, int range);
    void xp3PlayerState(int state);
    void xp3Error(int command, int code, const QString& text);
    void detachEngine();

    QString origen_;
    QString destino_;
    EngineFactory makeEngine_;
    bool shown_ = false;
    bool started_ = false;

    QLabel* lOrigen_;
    QLabel* lDestino_;
    GradientProgressBar* gpProgreso_;
    QPushButton* sbCerrar_;
    std::unique_ptr<EngineControl> xp3_;

    static inline QStringList destinos_; // files being written by open windows; window thread only
};
