/*
 * Keeps the CD layer's last error code and status byte per thread, and maps codes to the program's
 * Spanish messages. set stores them, last and lastStatus read them back, and AkripErrorText
 * combines them for the calling thread.
 */
#include "cd/CdError.h"

namespace {

// Being thread_local, a rip's thread does not overwrite the code another thread reads, and each
// thread starts at 0.
thread_local int lastCode = 0;
thread_local int lastStatusByte = 0;

} // namespace

namespace CdError {

void set(int code, int status) {
    lastCode = code;
    // Only the low byte is kept: a status of 0x102 is stored as 0x02.
    lastStatusByte = status & 0xFF;
}

int last() { return lastCode; }
int lastStatus() { return lastStatusByte; }

QString text(int code, int status) {
    switch (code) {
    case 0: return QStringLiteral("No hay error.");
    case -1: return QStringLiteral("Error al cargar WNASPI32.DLL (95/98/NT/2K) ó utilizar transporte SCSI (NT/2K).");
    case -2: return QStringLiteral("Tu driver ASPI no esta bien instalado (error en GetASPI32SupportInfo).");
    case -3: return QStringLiteral("Tu driver ASPI no esta bien instalado (error en SendASPI32Command).");
    // Only code -4 appends the status byte as a number, so status 2 ends the text with "#2".
    case -4: return QStringLiteral("Error general ASPI #") + QString::number(status & 0xFF);
    case -5: return QStringLiteral("ALERR_NOCDSELECTED");
    case -6: return QStringLiteral("El buffer de lectura es muy pequeño.");
    case -7: return QStringLiteral("El handle de la unidad es invalido.");
    case -8: return QStringLiteral("Hay demasiados handles activos.");
    case -9: return QStringLiteral("El puntero de buffer para GetCDId es invalido");
    case -10: return QStringLiteral("La unidad no es un CD-ROM.");
    case -11: return QStringLiteral("Quiero pero no puedo obtener un bloqueo exclusivo.");
    case -12: return QStringLiteral("El handle ya existe.");
    case -13: return QStringLiteral("El puntero pasado a GetCDHandle es invalido.");
    case -14: return QStringLiteral("Versión o tamaño invalidos en GetCDHandle.");
    case -15:
        return QStringLiteral("Un \"jitter correct\" fallo miserablemente, es probable que tu CD este demasiado sucio.");
    // Any code outside 0 to -15 gives an empty string.
    default: return {};
    }
}

} // namespace CdError

QString AkripErrorText() { return CdError::text(CdError::last(), CdError::lastStatus()); }
