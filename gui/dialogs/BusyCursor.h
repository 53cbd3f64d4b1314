#pragma once

#include <atomic>

#include <QApplication>
#include <QCursor>

// Shows the busy cursor for as long as it lives: put one on the stack around every call with
// which the GUI thread waits on a scanner (opening, settings reads and writes, reboot), so
// that a window that does not react for a few seconds says why.
class BusyCursor {
public:
    BusyCursor() {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        ++depth();
    }
    ~BusyCursor() {
        --depth();
        QApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

    // How many waits are in progress; readable from any thread.
    static int active() { return depth().load(); }

private:
    static std::atomic<int> &depth() {
        static std::atomic<int> value{0};
        return value;
    }
};
