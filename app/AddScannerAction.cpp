/*
 * Puts one action behind a window shortcut and a context menu. At most one dialog is open for it:
 * dialog_ is set in open(), cleared when that dialog is destroyed, and a trigger in between only
 * raises it.
 */
#include "app/AddScannerAction.h"

#include <QMenu>
#include <QWidget>

#include "gui/devices/AddScannerDialog.h"
#include "gui/devices/DeviceListView.h"

AddScannerAction::AddScannerAction(QWidget *window, DeviceListView *list, QWidget *listArea)
    : QAction(tr("Add Scanner by Address..."), window), window_(window), list_(list) {
    setObjectName(QStringLiteral("addScannerAction"));
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    setShortcutContext(Qt::WindowShortcut);
    window->addAction(this);
    connect(this, &QAction::triggered, this, &AddScannerAction::open);
    for (QWidget *source : {static_cast<QWidget *>(list), listArea}) {
        // Without this policy the widget would not emit customContextMenuRequested, on which
        // showMenu() depends.
        source->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(source, &QWidget::customContextMenuRequested, this,
                [this, source](const QPoint &pos) { showMenu(source, pos); });
    }
}

void AddScannerAction::showMenu(QWidget *source, const QPoint &pos) {
    QMenu menu(source);
    menu.addAction(this);
    // The position is in the coordinates of the widget that sent it. exec() returns once the menu
    // closes, so a menu on the stack lives long enough.
    menu.exec(source->mapToGlobal(pos));
}

void AddScannerAction::open() {
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    auto *dialog = new AddScannerDialog(window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    connect(dialog, &QObject::destroyed, this, [this] { dialog_ = nullptr; });
    // The row is inserted the way a discovered scanner's is, and then behaves as one; a
    // scanner already listed (also one discovery found) keeps its row.
    connect(dialog, &AddScannerDialog::scannerAdded, list_, &DeviceListView::onDeviceAttached);
    dialog->open();
}
