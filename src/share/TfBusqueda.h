#pragma once

#include "share/SearchResult.h"

#include <QUrl>
#include <QWidget>
#include <exception>
#include <functional>

class HttpClient;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TrovameshClient;

// "Resultados de la busqueda": searches the community's shared songs through busca.php without holding up
// the window, lists what comes back and starts the downloads of the rows the user picks.
class TfBusqueda : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString&)> information; // an information message box
        // The program's general error display.
        std::function<void(const std::exception&)> generalError;
        // Starts the download of one result; may throw, which ends the run over the selection.
        std::function<void(const SearchResult&)> startDownload;
    };

    // The columns of lvBusqueda, in order.
    enum Column { Nombre, Tamanio, Usuario, Ping, IP, Puerto, Conexiones, Bytes, Titulo, Autor, Tipo, ColumnCount };

    TfBusqueda(TrovameshClient& client, Hooks hooks, QWidget* parent = nullptr);
    ~TfBusqueda() override;

    void bBuscarClick();
    void bNewBusqClick();
    void bBajarClick();
    bool searching() const;

    // One result as a row, and back.
    static void fillRow(QTreeWidgetItem& row, const SearchResult& result);
    static SearchResult resultOf(const QTreeWidgetItem& row);

    QLineEdit* eTitulo;
    QPushButton *bBuscar, *bNewBusq, *bBajar;
    QTreeWidget* lvBusqueda;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void httpRequestDone(int error);
    void showOnly(const QString& caption);
    void addResults(const QByteArray& reply);
    void FormClose();

    TrovameshClient& client_;
    Hooks hooks_;
    HttpClient* http_;
    QUrl requested_;
};

// Runs action when Enter is pressed in edit; the key goes no further.
void runOnEnter(QLineEdit* edit, std::function<void()> action);
