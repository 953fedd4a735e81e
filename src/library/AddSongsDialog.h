#pragma once

#include <QString>
#include <QStringList>

class PlaylistModel;
class QWidget;

// The add dialog of both decks (sbAgregar1 / sbAgregar2, and Insert in a playlist): an open-file dialog for
// one or more existing files, which go to AgregaCanciones for the deck's playlist in the dialog's order.
// Playlist files chosen here are expanded into their entries. Window thread.
namespace AddSongsDialog {

// "Agregar cancion(es) a Playlist " and the deck number.
QString title(int deck);
// The dialog's filters, first one selected, as "Description|patterns|Description|patterns..."
extern const char* const kFilter;
// The same filters in the form the file dialog takes ("Description (pattern pattern)").
QStringList nameFilters();

// Shows the dialog for a deck's playlist and adds what the user chose. The folder the user was in is kept
// for the next time, for either deck. Errors of AgregaCanciones are thrown.
void exec(QWidget* parent, PlaylistModel& list, int deck);

} // namespace AddSongsDialog
