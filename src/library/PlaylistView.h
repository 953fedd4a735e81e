#pragma once

#include <QTreeView>

class PlaylistModel;
class QAction;
class QMenu;
class QMimeData;

// A deck's playlist list view (lvLista1 / lvLista2): the title column only, one selected song, titles
// editable in place, the keys Enter (play), Insert (add) and Delete, a click on the title header sorts,
// and the popup menu pmPlaylist. Songs dragged here from the explorer or from the other playlist are added
// with AgregaCanciones (a copy: the source keeps them); a left-button drag of the selected song starts one.
class PlaylistView : public QTreeView {
    Q_OBJECT
public:
    explicit PlaylistView(QWidget* parent = nullptr);

    void setPlaylistModel(PlaylistModel* model);
    PlaylistModel* playlistModel() const { return model_; }

    // The start-up selection rule for Cancion1/Cancion2 (select, and scroll the next entry into view).
    void selectCancion(int index);

    // Commands of the deck's buttons and the popup menu.
    void eliminar();           // sbEliminar: remove the selected song
    void subir();              // sbArriba
    void bajar();              // sbAbajo
    void eliminarTodo();       // "Eliminar todo"
    void ordenar();            // "Ordenar alfabeticamente"
    void editarTitulo();       // "Editar titulo"
    void propiedades();        // "Propiedades"
    void grabarPlaylist();     // "Grabar Playlist": asks for a file and writes an M3U list

    // The popup menu and its entries, enabled as a whole when a song is selected.
    QMenu* pmPlaylist() const { return pmPlaylist_; }
    QAction* miProps() const { return miProps_; }
    QAction* miGrabarWav() const { return miGrabarWav_; }
    // "Grabar como WAV" takes part in the enabling rule once something handles it.
    void setGrabarWavAvailable(bool available) { wavAvailable_ = available; }
    void updateMenuEnabling();

    // Drops: songs from any other list of the program, never from this list itself.
    bool acceptsDrop(const QObject* source, const QMimeData* mime) const;
    // Adds the dropped songs to the list; false (and nothing added) when the drop is not accepted. Errors go
    // to the error reporter.
    bool dropSongs(const QObject* source, const QMimeData* mime);
    // What a drag of the selected song carries; null when none is selected. The caller owns it.
    QMimeData* selectionMimeData() const;

Q_SIGNALS:
    void playRequested(int row);     // double click or Enter on a song
    void addRequested();             // Insert
    void grabarWavRequested(int row); // "Grabar como WAV"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void scrollToRow(int row);

    PlaylistModel* model_ = nullptr;
    QMenu* pmPlaylist_;
    QAction* miProps_;
    QAction* miGrabarWav_;
    QAction* miEditar_;
    QAction* miEliminarTodo_;
    QAction* miGrabarPlaylist_;
    QAction* miOrdenar_;
    bool wavAvailable_ = false;
    QPoint dragFrom_;          // where the left button went down on a song
    bool dragArmed_ = false;
    // The key last pressed while the list had the focus. The keys act on release, and only on the release
    // of a press the list itself received: the Enter that closes a dialog, a message box or an in-place edit
    // is released over the list and must not play a song.
    int pressedKey_ = 0;
};
