#pragma once

#include <QTreeView>

class ExplorerPage;

// The explorer's song list (lvExplorer): report style, several songs selectable, whole rows. A left-button
// drag of the selection hands the songs' paths to a playlist, as a copy.
class ExplorerView : public QTreeView {
    Q_OBJECT
public:
    explicit ExplorerView(ExplorerPage* page);

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    ExplorerPage* page_;
};
