#pragma once

#include <QObject>
#include <QString>

#include "core/BootloaderEndpoint.h"
#include "core/FirmwareUpdateObserver.h"

// Runs the firmware update procedure for the dialog on a thread of its own and reports
// through its signals only: the procedure's log lines as message events, its end as one of
// the two outcome signals.
class UpdateFirmwareWorker : public QObject, private FirmwareUpdateObserver {
    Q_OBJECT

public:
    explicit UpdateFirmwareWorker(const BootloaderEndpoint &bootloader = BootloaderEndpoint(),
                                  QObject *parent = nullptr);

signals:
    void messageEvent(QtMsgType level, QString message, bool append = false);
    void updateCompleted();
    void updateFailed();

public slots:
    void startUpdate(QString firmwarePath);

private:
    void message(Level level, const std::string &text, bool append) override;

    BootloaderEndpoint endpoint_;
};
