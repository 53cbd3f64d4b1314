#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QTimer>

class DeviceListView;
class DeviceListViewItem;
class QLabel;

// "Stream": the health of the streaming scanner, from the stream's own accounting (the one
// `quillon-cli stream` prints): scan rate, blocks lost, the last scan's age, the state, and
// the reason of the last failure, which stays in sight after the row has gone idle.
class StreamHealthPanel : public QGroupBox {
    Q_OBJECT

public:
    explicit StreamHealthPanel(DeviceListView *list, QWidget *parent);

private:
    void refresh();

    DeviceListView *list_;
    QPointer<DeviceListViewItem> last_;  // the row streamed last
    QLabel *scanner_;
    QLabel *state_;
    QLabel *rate_;
    QLabel *lost_;
    QLabel *age_;
    QLabel *failure_;
    QTimer timer_;
};
