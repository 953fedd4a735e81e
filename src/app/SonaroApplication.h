#pragma once

#include <QApplication>

// The application object: every exception that leaves an event handler ends in the top-level reporter
// instead of ending the program.
class SonaroApplication : public QApplication {
    Q_OBJECT
public:
    SonaroApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The program's look: the dark palette, hints on red 200, the icon and the font.
void applySonaroLook();

// Qt's own texts (file dialogs, standard buttons) in Spanish; false when the translation is not installed.
bool installSpanishQtTexts(QCoreApplication& app);

// The whole life of the process: single instance, the main window, the message loop. Answers the exit code.
int runSonaro(int argc, char** argv);
