#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/DeviceAddress.h"
#include "core/connections/Discovery.h"
#include "core/connections/LookUpSchedule.h"
#include "core/connections/ScannerStreamSet.h"
#include "core/robot/Pose.h"

class DeviceListView;
class IdentityQueries;
struct PublishFile;
class DeviceListViewItem;
class QGraphicsItemGroup;
class QGraphicsScene;
class QPainter;
class QTransform;
class ScannerLayer;

// Several scanners drawn at once in one parent frame, each in its own colour at its mounting
// pose with its filters previewed (the returns they drop drawn faint): the robot of a publish
// config file (`quillon --robot FILE`), and the rows Ctrl+clicked in the device list. Their
// streams belong to one ScannerStreamSet; a scanner that stalls or fails is marked by its name
// in the view and in its row, and reconnects while the others go on. Frames are taken at most
// once per kDrawIntervalMs, all that wait at once, so three scanners cost about one repaint
// per scan period, like one.
//
// For alignment: a scanner is selected by its name (highlighted); its pose can be set live;
// a click on a scanner's points says which was clicked, and a drag of them proposes a new
// pose (moved; rotated about the scanner's origin with Ctrl held) without applying it: whoever
// listens applies it with setPose, so that Undo and Save see every change.
class RobotView : public QObject {
    Q_OBJECT

public:
    // A bit faster than the fastest scanner's 30 Hz, so that one scanner is drawn as it comes.
    static constexpr int kDrawIntervalMs = 30;

    // Adds the scanners' layers to `scene`; `footprint` is drawn under every scan.
    RobotView(QGraphicsScene *scene, QGraphicsItemGroup *footprint, QObject *parent);
    ~RobotView() override;

    // Streams every scanner the publish config file at `path` names, at its pose with its
    // filters, and draws the footprint: one given by address at once, one given by name (as
    // discovery names it) once a row of the list shows a scanner of that name, one given by
    // serial number once a listed scanner has told that it has it (each row is asked until it
    // answers, off this thread). A scanner found by serial number is followed: when it stops
    // answering, DNS-SD is asked again where it is, and a listed scanner of that serial number at
    // another address takes its place. While it streams, another device with the same serial number
    // is said once and not drawn, so that two devices are never drawn as one. False with
    // `error` ("FILE:LINE: what") when the file is refused; nothing is streamed then.
    bool openRobot(const QString &path, QString &error);
    // The same in two steps: the file read (false with `error`), then its robot shown.
    static bool readRobot(const QString &path, PublishFile &file, QString &error);
    void openRobot(const QString &path, const PublishFile &file);
    // The file opened by openRobot, or empty.
    const QString &robotFile() const { return robotFile_; }
    // The device list whose Ctrl+clicked rows are added (and whose rows are marked).
    void attachList(DeviceListView *list);

    // The scanners drawn, by name: a robot file's by their frame_id, a row's by its display
    // name.
    QStringList scannerNames() const;
    // Highlights one scanner (an unknown name or an empty one: none).
    void selectScanner(const QString &name);
    const QString &selectedScanner() const { return selected_; }
    // Redraws the scanner's points and axes at `pose` at once; its filters use it from the
    // next scan on. Unknown names are ignored.
    void setPose(const QString &name, const robot::Pose &pose);
    // The pose drawn (identity for a row); identity for an unknown name.
    robot::Pose pose(const QString &name) const;
    // The colour of its points, or an invalid colour.
    QColor colour(const QString &name) const;
    // Empty while it streams, else what is wrong, as its label and row show it.
    QString trouble(const QString &name) const;
    // Returns drawn for it now.
    int pointCount(const QString &name) const;
    // Its place among the robot file's scanners (from 0), or -1 for a row's.
    int fileIndex(const QString &name) const;
    // Scans drawn for it since it was added.
    quint64 framesDrawn(const QString &name) const;
    bool isEmpty() const { return scanners_.empty(); }

    // The view's mouse, in scene coordinates (one unit a centimetre, y down), with `reach` the
    // scene distance that counts as on a point. Returns true when the press is on the points of
    // a robot file's scanner and so taken here (selection and drag), false to leave it to the
    // view.
    bool press(const QPointF &scenePos, double reach, Qt::KeyboardModifiers modifiers);
    // True while a drag taken by press() goes on.
    bool move(const QPointF &scenePos);
    bool release();

    // Paints every scanner's points, axes and name as the scene does, with the scene mapped to
    // the viewport by `view` and the viewport at `origin` on the painter's device (the view's
    // picture under its panels).
    void paintLayers(QPainter *painter, const QTransform &view, QPoint origin) const;

signals:
    // openRobot has added the file's scanners.
    void robotOpened(const QString &path);
    // The user clicked a scanner's points, or Ctrl+clicked the row of a robot's scanner.
    void scannerClicked(const QString &name);
    // The user drags a scanner's points: the pose the drag asks for (every move of the mouse).
    void scannerDragged(const QString &name, const robot::Pose &proposed);
    // The drag ended (mouse released).
    void scannerDragFinished(const QString &name);
    // Scanners were added or removed, or one's trouble changed.
    void scannersChanged();
    // Something was drawn, within `sceneRect`, so that the view repaints what lies over it.
    void drawn(const QRectF &sceneRect);
    // A scanner's axes or name moved or changed (a pose set, the selection): a name keeps its
    // size on the screen, so where it lies in the scene depends on the zoom.
    void markingsChanged();
    // A line for the log.
    void message(QtMsgType level, const QString &text);

private slots:
    void drawWaiting();
    void refreshTrouble();
    void onItemControlClicked(DeviceListViewItem *item);
    void onItemPlainClicked(DeviceListViewItem *item);
    void serialAnswered(const FoundScanner &scanner);

private:
    struct Scanner {
        int id = 0;  // of its stream; 0 while a named scanner is not found yet
        QString name;
        QString address;  // canonical, to find its row
        ScannerLayer *layer = nullptr;
        QPointer<DeviceListViewItem> row;  // a Ctrl+clicked row, or the row showing it
        bool fromRow = false;
        quint64 frames = 0;
        int fileIndex = -1;
        QString match;                      // a robot file's name to find among the rows
        ScannerStreamSet::Filters filters;  // for it, also when followed to a new address
        QString fileMatch;                  // a robot file's name or serial number, found or not
        QString serial;                     // the serial number it was found by, else empty
        std::string dnsSdName;              // of the row it was found in, to look it up again
        LookUpSchedule lookUps;
    };
    struct Listed {
        FoundScanner found;
        QString address;
    };
    Scanner *add(const QString &name, const robot::Pose &pose);
    void stream(Scanner &s, const DeviceAddress &address, ScannerStreamSet::Filters filters);
    void remove(int key);
    // The Ctrl+clicked scanner of that row, or of that canonical address; null if none.
    Scanner *rowScanner(const DeviceListViewItem *item, const QString &address);
    int keyOf(const Scanner &s) const;
    void frameWaiting();
    Scanner *find(const QString &name);
    const Scanner *find(const QString &name) const;
    QColor nextColour() const;
    void markRows();
    void askSerials(const std::vector<Listed> &listed);
    void findBySerial(Scanner &s, const std::vector<Listed> &listed);
    void followBySerial(Scanner &s, const std::vector<Listed> &listed);
    bool held(const QString &address) const;

    QGraphicsScene *scene_;
    QGraphicsItemGroup *footprint_;
    QPointer<DeviceListView> list_;
    QString robotFile_;
    std::map<int, Scanner> scanners_;  // in the order added
    int nextKey_ = 1;
    QString selected_;
    bool drawPending_ = false;
    QTimer drawTimer_;
    QElapsedTimer sinceDraw_;
    QTimer rowTimer_;
    // A drag: the scanner, where it began and the pose it began from.
    QString dragged_;
    QPointF dragStart_;
    robot::Pose dragPose_;
    bool rotating_ = false;
    bool dragMoved_ = false;
    // Serial numbers the listed scanners told, by address, and the addresses asked (answered
    // or not), each asked once while it is listed; one that could not be asked is asked again
    // at its time (clock_).
    std::map<QString, QString> serials_;
    std::set<QString> asked_;
    std::map<QString, qint64> askAgainAt_;
    std::set<QString> saidTwice_;  // devices said to share a drawn scanner's serial number
    QElapsedTimer clock_;
    std::unique_ptr<IdentityQueries> identities_;
    std::unique_ptr<ScannerStreamSet> streams_;  // last member: stopped first
};
