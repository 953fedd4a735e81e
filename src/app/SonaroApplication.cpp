#include "app/SonaroApplication.h"

#include "app/SingleInstance.h"
#include "app/TfMain.h"
#include "common/DataFolder.h"
#include "common/ErrorReporter.h"
#include "common/TerminationSignals.h"
#include "common/Version.h"
#include "engine/OutputDevices.h"
#include "widgets/SkinPainter.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

SonaroApplication::SonaroApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Sonaro"));
    setApplicationDisplayName(QStringLiteral("Sonaro"));
    setApplicationVersion(QString::fromLatin1(sonaroVersion()));
    setQuitOnLastWindowClosed(false);
    applySonaroLook();
    installSpanishQtTexts(*this);
}

bool installSpanishQtTexts(QCoreApplication& app) {
    // The program speaks Spanish whatever the desktop's language, so Qt's own dialogs must too.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Spanish, QLocale::Mexico), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void applySonaroLook() {
    // The dark skin everywhere; hints are drawn on red 200.
    QApplication::setPalette(SkinPainter::windowPalette());
    QApplication::setWindowIcon(SkinPainter::programIcon());
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
}

namespace {

// Events the user causes with the mouse, the keyboard or the desktop's close; a report raised by one of them
// may wait for its OK.
bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

bool SonaroApplication::notify(QObject* receiver, QEvent* event) {
    const ErrorReporter::DeliveryScope scope(isUserInput(event->type()));
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ErrorReporter::report(e);
    } catch (...) {
        ErrorReporter::reportUnknown();
    }
    return false;
}

int runSonaro(int argc, char** argv) {
    // Answered before any window or display is needed, so it works on a console too.
    if (printVersionWhenAsked(argc, argv, "sonaro"))
        return 0;
    // A desktop logout may come at any moment, even while the window is still being made: it waits for the
    // window, whose close saves everything.
    TerminationSignals::catchNow();
    SonaroApplication app(argc, argv);

    // Another copy runs already: leave at once, without a word.
    SingleInstance instance;
    if (!instance.acquired())
        return 0;

    StartupOptions options;
    options.commandLine = CommandLine::parse(app.arguments().mid(1));
    options.dataFolder = dataFolder();
    options.outputDeviceCount = [] { return OutputDevices::count(); };

    TerminationSignals signals;
    TfMain* window = nullptr;
    bool terminationPending = false;
    QObject::connect(&signals, &TerminationSignals::terminationRequested, &app, [&] {
        if (window != nullptr)
            window->closeWhenReady();
        else
            terminationPending = true;
    });

    TfMain main(options);
    if (main.startupAborted())
        return 1;
    window = &main;
    if (terminationPending)
        main.closeWhenReady();
    QObject::connect(&main, &TfMain::shutDown, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    main.show();
    const int code = app.exec();
    return code;
}
