#pragma once

#include <QScrollArea>
#include <QSize>

class QEvent;
class QObject;
class QWidget;

// Holds the floating device list. It is as tall as the list while the list fits into the room
// the side panel leaves, so that it looks and sits as the bare list would; taller lists keep
// their rows' height and scroll, with a vertical scroll bar only then. It draws nothing of its
// own: what lies under it shows through.
class DeviceListScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit DeviceListScrollArea(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSize lastHint_;
};
