#pragma once

#include <QAction>

class DeviceListView;
class QWidget;

// "Add Scanner by Address..." (Ctrl+L, and the device list's context menu): opens the dialog
// and lists the scanner it checked as if discovery had found it.
class AddScannerAction : public QAction {
    Q_OBJECT

public:
    // `window` takes the shortcut; `list` gets the rows and, with `listArea` (the area it
    // scrolls in, so that its empty part counts too), the context menu.
    AddScannerAction(QWidget *window, DeviceListView *list, QWidget *listArea);

    // The open dialog, or null (tests answer it).
    QWidget *dialog() const { return dialog_; }

private:
    void open();
    void showMenu(QWidget *source, const QPoint &pos);

    QWidget *window_;
    DeviceListView *list_;
    QWidget *dialog_ = nullptr;
};
