#include "cd/RipBatch.h"

#include "cd/EncodeWavToMp3.h"
#include "cd/RipTrackToWav.h"
#include "cd/ScratchFill.h"
#include "common/ErrorDJ.h"
#include "library/TID3.h"
#include "library/TmCancion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <thread>

namespace {

const QString kFailed = QStringLiteral("Error");
const QString kStopped = QStringLiteral("Detenido");
const QString kSkipped = QStringLiteral("Omitido");

// A finished row: "OK", or how many of its frames could not be read and are silence or missing in the MP3.
QString finishedText(int unreadable) {
    return unreadable == 0 ? QStringLiteral("OK") : QStringLiteral("OK (%1 sectores ilegibles)").arg(unreadable);
}

} // namespace

RipBatch::RipBatch(RipSettings settings, std::vector<RipRow> rows, RipListener& listener)
    : settings_(std::move(settings)), rows_(std::move(rows)), listener_(listener), ends_(rows_.size(), RowEnd::NotChecked) {}

void RipBatch::requestStop() {
    stop_.store(true);
    rowStop_.store(true);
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
    std::exception_ptr raised;
    for (int i = 0; i < static_cast<int>(rows_.size()) && !raised; ++i) {
        try {
            ripRow(i);
        } catch (...) {
            ends_[static_cast<std::size_t>(i)] = RowEnd::Failed;
            listener_.status(i, kFailed);
            raised = std::current_exception();
        }
    }
    QFile::remove(settings_.scratch);
    if (raised)
        std::rethrow_exception(raised);
}

void RipBatch::ripRow(int i) {
    const RipRow& row = rows_[static_cast<std::size_t>(i)];
    RowEnd& end = ends_[static_cast<std::size_t>(i)];
    listener_.selectRow(i);
    if (!row.checked)
        return;
    listener_.status(i, QStringLiteral("Leyendo..."));
    const bool isLastRow = i == static_cast<int>(rows_.size()) - 1;
    const QString output = settings_.folder + row.caption + QStringLiteral(".mp3");
    rowStop_.store(stop_.load());

    // A new MP3 is encoded while the track is read; an existing one waits for the question after the reading.
    const bool follow = !QFileInfo::exists(output);
    std::atomic<bool> converting{false};
    EncodeControl encode;
    encode.stop = &rowStop_;
    encode.progress = [&](const QString& text) {
        if (converting.load())
            listener_.status(i, text);
    };
    ScratchFill fill;
    EncodeEnd encoded = EncodeEnd::NoInput;
    std::exception_ptr encodeError;
    std::thread encoder;
    if (follow) {
        encode.fill = &fill;
        encoder = std::thread([&] {
            try {
                encoded = EncodeWavToMp3(settings_.scratch, output, settings_.calidad, encode);
            } catch (...) {
                encodeError = std::current_exception();
            }
        });
    }
    // Whatever leaves this row, the encoder's thread is not left running.
    struct Joiner {
        std::thread& thread;
        ScratchFill& fill;
        std::atomic<bool>& stop;
        ~Joiner() {
            if (thread.joinable()) {
                stop.store(true);
                fill.finish(0);
                thread.join();
            }
        }
    } joiner{encoder, fill, rowStop_};
    // Gives up the following encoder and removes the file it began: it did not exist before this row.
    auto dropEncoder = [&] {
        if (!encoder.joinable())
            return;
        rowStop_.store(true);
        fill.finish(0);
        encoder.join();
        QFile::remove(output);
    };

    RipTrackControl read;
    read.stop = &stop_;
    read.progress = [&](const QString& text) { listener_.status(i, text); };
    read.fill = follow ? &fill : nullptr;
    const int result = RipTrackToWav(settings_.drive, settings_.scratch, row.start, row.length, isLastRow, read);

    if (stop_.load()) {
        dropEncoder();
        listener_.status(i, kStopped);
        end = RowEnd::Stopped;
        return;
    }
    if (result == RipResult::kCannotOpen || result == RipResult::kNoMemory || result == RipResult::kCannotCreate) {
        // Nothing of this track is in the scratch file: there is nothing to encode.
        dropEncoder();
        listener_.message(RipResult::message(result));
        listener_.status(i, kFailed);
        end = RowEnd::Failed;
        return;
    }
    if (result == RipResult::kCannotClose)
        listener_.message(RipResult::message(result));
    if (result == RipResult::kEndOfDisc)
        rewriteWavHeader(settings_.scratch);

    if (!follow) {
        const QString question = QStringLiteral("El archivo ") + output + QStringLiteral(" ya existe") +
                                 QStringLiteral("\r\n") + QStringLiteral("¿Deseas reemplazarlo?");
        if (!listener_.ask(question)) {
            listener_.status(i, kSkipped);
            end = RowEnd::Kept;
            return;
        }
        if (stop_.load()) { // "Alto!" while the question was open: the user's file stays as it is
            listener_.status(i, kStopped);
            end = RowEnd::Stopped;
            return;
        }
        listener_.status(i, QStringLiteral("Convirtiendo"));
        converting.store(true);
        encoded = EncodeWavToMp3(settings_.scratch, output, settings_.calidad, encode);
    } else {
        listener_.status(i, QStringLiteral("Convirtiendo"));
        converting.store(true);
        encoder.join();
        if (encodeError)
            std::rethrow_exception(encodeError);
    }

    switch (encoded) {
    case EncodeEnd::NoInput:
        listener_.message(QStringLiteral("Error al abrir wav"));
        break;
    case EncodeEnd::NoOutput:
        listener_.message(QStringLiteral("Error al crear mp3"));
        break;
    case EncodeEnd::InitFailed:
        break;
    case EncodeEnd::Done:
    case EncodeEnd::Stopped:
        // A stopped encoding leaves a shorter MP3, tagged like a whole one.
        GrabaTag(output, tagBlock(row.caption.toLatin1(), settings_.artist, settings_.album));
        if (encoded == EncodeEnd::Stopped) {
            listener_.status(i, kStopped);
            end = RowEnd::Stopped;
        } else {
            listener_.status(i, finishedText(read.unreadable));
            end = read.unreadable == 0 ? RowEnd::Ok : RowEnd::Unreadable;
        }
        return;
    }
    listener_.status(i, kFailed);
    end = RowEnd::Failed;
}
