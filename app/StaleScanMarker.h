#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

// Marks the drawn scan as old once no newer one has come for a while, or at once when its
// stream ends (stopped, failed, or its scanner left): the scan is dimmed, a notice under the
// device list gives its age, and `onStale` runs (the view shows "--" for the tracked point).
// The next scan restores the normal look.
class StaleScanMarker : public QLabel {
    Q_OBJECT

public:
    // Longer than any scan period of either family (the slowest scans at 10 Hz) and than
    // a recording's pauses between scans at its pace.
    static constexpr int kStaleAfterMs = 1500;

    // `dim` fades the drawn scan (true) or restores it (false); `onStale` runs when the scan
    // becomes old.
    StaleScanMarker(std::function<void(bool)> dim, std::function<void()> onStale, QWidget *parent);

    // A new scan has been drawn.
    void scanArrived();
    // The stream that drew the scan has ended.
    void streamEnded();
    bool isStale() const { return stale_; }

private:
    void check();
    void markStale(const QString &why);
    void showAge();

    std::function<void(bool)> dim_;
    std::function<void()> onStale_;
    QTimer timer_;
    QElapsedTimer sinceScan_;  // invalid until a scan has been drawn
    bool stale_ = false;
    QString why_;
};
