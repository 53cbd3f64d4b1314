/*
 * Keeps a map of scanners, each pairing a layer in the scene with, once its address is known, a
 * stream. Stream and serial-number callbacks do no work themselves: they queue a call to this
 * object, which then takes the waiting frames, updates trouble texts or records the answer. A
 * repeating timer compares the device list with the map, giving streams to scanners that still
 * wait for a match, following those that moved and linking rows so that they can be marked. Mouse
 * drags only emit proposed poses; the layers and filters change through setPose.
 */
#include "app/RobotView.h"

#include <algorithm>

#include <QGraphicsItemGroup>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <cmath>

#include "app/ItemTreePainting.h"
#include "app/ScannerLayer.h"
#include "core/connections/Discovery.h"
#include "core/connections/IdentityQueries.h"
#include "core/connections/TopicClaims.h"
#include "core/robot/FootprintFilter.h"
#include "core/robot/PublishFile.h"
#include "gui/devices/DeviceListView.h"
#include "gui/devices/DeviceListViewItem.h"
#include "sdk/tavi/discovery/DeviceInfo.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The scene's y axis points down and the robot's y axis up, so every conversion scales by this and
// negates y: the point (0.3, 0.2) in metres lies at (30, -20) in the scene.
constexpr double kUnitsPerMetre = 100.0;
// Apart from the single stream's blue, the intensity scale and the axes' red and green.
const QColor kColours[] = {QColor(0xE6, 0x7E, 0x22), QColor(0x8E, 0x44, 0xAD),
                           QColor(0x00, 0x96, 0x88), QColor(0xD8, 0x1B, 0x60),
                           QColor(0x79, 0x55, 0x48), QColor(0x55, 0x8B, 0x2F)};
// How often the rows showing a robot file's scanners are looked for (rows come and go).
constexpr int kRowLookMs = 500;
// A listed scanner that could not be asked for its serial number (booting, busy) is asked again
// after this long, for as long as it is listed.
constexpr int kAskAgainMs = 5000;

// An empty result means nothing to report, and callers compare it with the text the layer already
// shows. While connecting, a reason is present only after something went wrong, so its absence
// gives the plain "connecting".
QString troubleOf(const ScannerStream::Status &status) {
    const QString reason = QString::fromStdString(status.reason);
    switch (status.state) {
        case ScannerStream::State::Streaming:
        case ScannerStream::State::Stopped:
            return QString();
        case ScannerStream::State::Connecting:
            return reason.isEmpty() ? RobotView::tr("connecting")
                                    : RobotView::tr("cannot connect: %1").arg(reason);
        case ScannerStream::State::Reconnecting:
            return RobotView::tr("%1; reconnecting").arg(reason);
    }
    return QString();
}

// Reads whichever of the two descriptions the row carries; the legacy one is dereferenced whenever
// the other is null. False means the row gives no usable scanner.
bool foundOf(const DeviceListViewItem &row, FoundScanner &found) {
    const GenericDeviceInfo &info = row.deviceInfo();
    return info.taviInfo() ? foundScanner(*info.taviInfo(), found)
                           : foundScanner(*info.legacyInfo(), found);
}

// The address is assigned even when the lookup fails, so callers must test the result before using
// it.
bool addressOf(const DeviceListViewItem &row, DeviceAddress &address) {
    FoundScanner found;
    const bool ok = foundOf(row, found);
    address = found.address;
    return ok;
}

}  // namespace

RobotView::RobotView(QGraphicsScene *scene, QGraphicsItemGroup *footprint, QObject *parent)
    : QObject(parent), scene_(scene), footprint_(footprint) {
    // Single shot, because the timer only makes up for a draw that came too early; the next
    // frame's callback starts the following round.
    drawTimer_.setSingleShot(true);
    connect(&drawTimer_, &QTimer::timeout, this, &RobotView::drawWaiting);
    rowTimer_.setInterval(kRowLookMs);
    connect(&rowTimer_, &QTimer::timeout, this, &RobotView::markRows);
    clock_.start();
    // The answer is passed on by value in a queued call, so the maps of serial numbers are touched
    // only on this object's thread and need no lock.
    identities_ = std::make_unique<IdentityQueries>([this](const FoundScanner &scanner) {
        QMetaObject::invokeMethod(
            this, [this, scanner] { serialAnswered(scanner); }, Qt::QueuedConnection);
    });
    streams_ = std::make_unique<ScannerStreamSet>(
        [this](int) { QMetaObject::invokeMethod(this, "drawWaiting", Qt::QueuedConnection); },
        [this](int) { QMetaObject::invokeMethod(this, "refreshTrouble", Qt::QueuedConnection); });
}

RobotView::~RobotView() {
    // Both objects hold callbacks that capture this view, so they are ended here while every other
    // member still exists.
    identities_.reset();
    streams_.reset();  // its threads end before what they call goes
}

void RobotView::attachList(DeviceListView *list) {
    list_ = list;
    connect(list, &DeviceListView::itemControlClicked, this, &RobotView::onItemControlClicked);
    connect(list, &DeviceListView::itemPlainClicked, this, &RobotView::onItemPlainClicked);
}

// Only the file's own error type is turned into text; any other exception goes on to the caller.
// On failure the passed file keeps its earlier contents, since the load throws before the
// assignment.
bool RobotView::readRobot(const QString &path, PublishFile &file, QString &error) {
    try {
        file = PublishFile::load(path.toStdString());
    } catch (const PublishFile::Error &e) {
        error = QString::fromStdString(e.what());
        return false;
    }
    return true;
}

bool RobotView::openRobot(const QString &path, QString &error) {
    PublishFile file;
    if (!readRobot(path, file, error))
        return false;
    openRobot(path, file);
    return true;
}

void RobotView::openRobot(const QString &path, const PublishFile &file) {
    robotFile_ = path;
    std::vector<std::vector<robot::Point2>> footprints;
    for (size_t index = 0; index < file.scanners.size(); ++index) {
        const PublishFile::Entry &entry = file.scanners[index];
        Scanner *s = add(QString::fromStdString(file.frameOf(entry)), entry.pose);
        // The index marks the scanner as the file's: press() accepts only scanners with an index
        // of 0 or more, so one left at -1 can be shown but not dragged.
        s->fileIndex = static_cast<int>(index);
        DeviceAddress address;
        std::string problem;
        // A match that does not parse as an address, or parses as a name, falls to the waiting
        // branch, so a serial number needs no syntax of its own in the file.
        if (DeviceAddress::parse(entry.match, address, problem) &&
            address.kind != DeviceAddress::Kind::Name) {
            stream(*s, address, entry.filters);
        } else {
            // Named as discovery names it (the DNS-SD instance name) or by serial number:
            // streamed once a row of the list shows a scanner of that name or number.
            s->match = QString::fromStdString(entry.match);
            // stream() clears match once the scanner is found; this copy keeps what the file said.
            s->fileMatch = s->match;
            s->filters = entry.filters;
            s->layer->setTrouble(
                tr("waiting for a listed scanner named %1 or with that serial number")
                    .arg(s->match));
        }
        for (const auto &filter : entry.filters) {
            if (const auto *footprint = dynamic_cast<const robot::FootprintFilter *>(filter.get()))
                footprints.push_back(footprint->polygon());
        }
    }
    // One outline per distinct footprint (every scanner usually names the same).
    QPen pen(QColor(0x60, 0x60, 0x60), 0, Qt::DashLine);
    // A cosmetic pen keeps the dashes one pixel wide at any zoom instead of scaling with the
    // scene.
    pen.setCosmetic(true);
    std::vector<QPolygonF> drawn;
    for (const auto &corners : footprints) {
        QPolygonF polygon;
        for (const robot::Point2 &c : corners)
            polygon << QPointF(kUnitsPerMetre * c.x, -kUnitsPerMetre * c.y);
        bool seen = false;
        // Polygons are equal only with the same corners in the same order, so the same shape begun
        // at another corner gets an outline of its own. Drawing equal ones twice would also darken
        // the translucent fill.
        for (const QPolygonF &d : drawn)
            seen = seen || d == polygon;
        if (seen)
            continue;
        drawn.push_back(polygon);
        auto *outline = new QGraphicsPolygonItem(polygon);
        outline->setPen(pen);
        outline->setBrush(QBrush(QColor(0x60, 0x60, 0x60, 0x20)));
        footprint_->addToGroup(outline);
    }
    rowTimer_.start();
    emit scannersChanged();
    emit robotOpened(path);
}

// The returned pointer stays valid while other scanners come and go, because a std::map does not
// move its entries; it dies with remove() of this one. Keys count up from 1 and are not reused, so
// iteration follows the order of adding. The scene takes ownership of the layer.
RobotView::Scanner *RobotView::add(const QString &name, const robot::Pose &pose) {
    Scanner &s = scanners_[nextKey_++];
    s.name = name;
    // The new entry is already in the map here with a null layer, which is why nextColour() tests
    // the layer before asking its colour.
    s.layer = new ScannerLayer(name, nextColour());
    s.layer->setPose(pose);
    scene_->addItem(s.layer);
    return &s;
}

void RobotView::stream(Scanner &s, const DeviceAddress &address,
                       ScannerStreamSet::Filters filters) {
    // The copy must be made before the parameter is moved into the stream set on the next line.
    s.filters = filters;  // again for a new address it is followed to
    // The pose comes from the layer and not from the file, so a scanner aligned while it still
    // waited for its row starts with the pose it is drawn at.
    s.id = streams_->add(address, s.layer->pose(), std::move(filters));
    s.address = QString::fromStdString(address.toString());
    // An empty match tells markRows() that this scanner is no longer looked for by name or serial
    // number.
    s.match.clear();
    s.layer->setTrouble(tr("connecting"));
}

void RobotView::remove(int key) {
    const auto it = scanners_.find(key);
    if (it == scanners_.end())
        return;
    if (it->second.id != 0)
        streams_->remove(it->second.id);
    // The row outlives the scanner, so its mark is cleared by hand; the QPointer is null when the
    // row has already been destroyed.
    if (it->second.row)
        it->second.row->setViewMark(QColor(), QString());
    if (selected_ == it->second.name)
        selected_.clear();
    // Deleting a graphics item also takes it out of its scene. The entry is erased last, and any
    // pointer or reference to this scanner held by a caller is dangling afterwards.
    delete it->second.layer;
    scanners_.erase(it);
    emit scannersChanged();
}

QColor RobotView::nextColour() const {
    // The first colour no scanner has, so that a removed scanner's colour is given again.
    for (const QColor &c : kColours) {
        bool used = false;
        for (const auto &entry : scanners_)
            used = used || (entry.second.layer && entry.second.layer->colour() == c);
        if (!used)
            return c;
    }
    // Reached when all six colours are in use. The size already counts the scanner being added, so
    // a seventh gives 7 % 6 = 1, the second colour.
    return kColours[scanners_.size() % (sizeof kColours / sizeof kColours[0])];
}

void RobotView::drawWaiting() {
    // At most one draw per interval: frames that came meanwhile wait and go out together.
    if (sinceDraw_.isValid() && sinceDraw_.elapsed() < kDrawIntervalMs) {
        // A timer that already runs is left alone: restarting it for each frame would do nothing
        // but recompute the same deadline. With the last draw 12 ms ago it is set for 30 - 12 = 18
        // ms, and what arrives until then is drawn together.
        if (!drawTimer_.isActive())
            drawTimer_.start(kDrawIntervalMs - static_cast<int>(sinceDraw_.elapsed()));
        return;
    }
    drawTimer_.stop();
    QRectF changed;
    for (auto &entry : scanners_) {
        Scanner &s = entry.second;
        std::shared_ptr<const ScannerStreamSet::Frame> frame =
            s.id != 0 ? streams_->take(s.id) : nullptr;
        if (!frame)
            continue;
        // The bounds are joined before and after the new frame, so the area that old points leave
        // is repainted too.
        changed |= s.layer->sceneBoundingRect();
        s.layer->setFrame(std::move(frame));
        ++s.frames;
        changed |= s.layer->sceneBoundingRect();
    }
    // The interval restarts only when something was drawn, so a call that finds no frame does not
    // delay the next one that does.
    if (!changed.isNull()) {
        sinceDraw_.start();
        emit drawn(changed);
    }
}

void RobotView::refreshTrouble() {
    bool any = false;
    for (auto &entry : scanners_) {
        Scanner &s = entry.second;
        // A scanner without a stream has no status to ask for and keeps the waiting text that
        // openRobot() gave it.
        if (s.id == 0)
            continue;  // not streamed yet
        const QString trouble = troubleOf(streams_->status(s.id));
        // Only a changed text touches the layer and the row, and one scannersChanged covers all
        // the changes of a pass.
        if (trouble != s.layer->trouble()) {
            s.layer->setTrouble(trouble);
            if (s.row)
                s.row->setViewMark(s.layer->colour(), trouble);
            any = true;
        }
    }
    if (any)
        emit scannersChanged();
}

// Runs from the timer and again after each serial number told. The order matters: rows are read
// first, then serial numbers are asked for, then each scanner is matched or followed, and last
// linked to a row, so a scanner matched in this pass gets its row marked in the same pass.
void RobotView::markRows() {
    if (!list_)
        return;
    const QList<DeviceListViewItem *> rows = list_->findChildren<DeviceListViewItem *>();
    std::vector<Listed> listed;
    for (DeviceListViewItem *row : rows) {
        Listed l;
        if (foundOf(*row, l.found)) {
            l.address = QString::fromStdString(l.found.address.toString());
            listed.push_back(std::move(l));
        }
    }
    askSerials(listed);
    for (auto &entry : scanners_) {
        Scanner &s = entry.second;
        // The name is tried before the serial number. A hit empties match through stream() and
        // leaves serial empty, so neither branch below runs for it, and a scanner found by name is
        // not followed to another address.
        if (!s.match.isEmpty()) {
            for (const Listed &l : listed) {
                if (l.found.family == Tavi && s.match == QString::fromStdString(l.found.name)) {
                    emit message(QtInfoMsg, tr("%1: %2 is %3").arg(s.name, s.match, l.address));
                    stream(s, l.found.address, s.filters);
                    break;
                }
            }
        }
        if (!s.match.isEmpty())
            findBySerial(s, listed);
        else if (!s.serial.isEmpty())
            followBySerial(s, listed);
        // A Ctrl+clicked scanner whose row went (the scanner detached) is linked again to its
        // row when it comes back, so that the row shows it and a click takes it out.
        if (s.row)
            continue;
        for (DeviceListViewItem *row : rows) {
            DeviceAddress address;
            if (addressOf(*row, address) &&
                QString::fromStdString(address.toString()) == s.address) {
                s.row = row;
                row->setViewMark(s.layer->colour(), s.layer->trouble());
                break;
            }
        }
    }
}

void RobotView::askSerials(const std::vector<Listed> &listed) {
    // A row that went is asked again when it comes back (it may be another scanner then).
    std::set<QString> now;
    for (const Listed &l : listed)
        now.insert(l.address);
    // Forgetting an address that left the list drops its serial number, its retry time and the
    // note that its duplicate was reported, so whatever device appears there next starts afresh.
    for (auto it = asked_.begin(); it != asked_.end();) {
        if (now.count(*it) == 0) {
            serials_.erase(*it);
            saidTwice_.erase(*it);
            askAgainAt_.erase(*it);
            it = asked_.erase(it);
        } else {
            ++it;
        }
    }
    // Taking an address out of asked_ is what makes the loop at the end ask it again. An empty
    // answer at 12000 ms sets the time to 17000, and the first look at or after that asks.
    for (auto it = askAgainAt_.begin(); it != askAgainAt_.end();) {
        if (clock_.elapsed() >= it->second) {
            asked_.erase(it->first);
            it = askAgainAt_.erase(it);
        } else {
            ++it;
        }
    }
    bool wanted = false;  // a file's scanner that may be matched by serial number
    for (const auto &entry : scanners_)
        wanted = wanted || !entry.second.match.isEmpty() || !entry.second.serial.isEmpty();
    if (!wanted)
        return;
    for (const Listed &l : listed) {
        // insert() reports true only for an address not yet in the set, so a row that has not
        // answered yet is not asked again at every look.
        if (asked_.insert(l.address).second)
            identities_->askSerial(l.found);
    }
}

void RobotView::serialAnswered(const FoundScanner &scanner) {
    const QString address = QString::fromStdString(scanner.address.toString());
    // The answer may arrive after its row has gone; storing it would credit a later device at the
    // same address with this serial number.
    if (asked_.count(address) == 0)
        return;  // gone meanwhile
    if (scanner.serial.empty()) {
        askAgainAt_[address] = clock_.elapsed() + kAskAgainMs;
        return;
    }
    serials_[address] = QString::fromStdString(scanner.serial);
    // Matches at once instead of waiting up to 500 ms for the next look.
    markRows();
}

// Used by both serial-number searches so that they do not give a second scanner of the view a
// device that one already streams. Scanners without a stream do not count.
bool RobotView::held(const QString &address) const {
    for (const auto &entry : scanners_) {
        if (entry.second.id != 0 && entry.second.address == address)
            return true;
    }
    return false;
}

void RobotView::findBySerial(Scanner &s, const std::vector<Listed> &listed) {
    for (const Listed &l : listed) {
        const auto serial = serials_.find(l.address);
        if (serial == serials_.end() || serial->second != s.match || held(l.address))
            continue;
        emit message(QtInfoMsg, tr("%1: serial number %2 is %3").arg(s.name, s.match, l.address));
        // The serial number is saved before stream() clears match; being non-empty, it is what
        // sends later passes to followBySerial().
        s.serial = s.match;
        // Only a scanner of this family is looked up by name later; an empty name switches that
        // lookup off.
        s.dnsSdName = l.found.family == Tavi ? l.found.name : std::string();
        s.lookUps = LookUpSchedule();
        stream(s, l.found.address, s.filters);
        return;
    }
}

// Called only for scanners that findBySerial() matched, so a stream exists. The status is read
// once, and the whole pass decides on that reading.
void RobotView::followBySerial(Scanner &s, const std::vector<Listed> &listed) {
    const ScannerStream::Status status = streams_->status(s.id);
    if (status.state == ScannerStream::State::Streaming)
        s.lookUps.streaming();
    for (const Listed &l : listed) {
        const auto serial = serials_.find(l.address);
        if (serial == serials_.end() || serial->second != s.serial || l.address == s.address ||
            held(l.address))
            continue;
        if (TopicClaims::holds(status)) {
            // Two devices with one serial number: the one drawn keeps it, as a topic of
            // `publish` is kept.
            if (saidTwice_.insert(l.address).second)
                emit message(QtWarningMsg,
                             tr("%1: %2 also reports serial number %3; not drawn while %4 "
                                "streams")
                                 .arg(s.name, l.address, s.serial, s.address));
            continue;
        }
        // The scanner answers at a new address (a DHCP renewal): followed there.
        emit message(QtInfoMsg, tr("%1: serial number %2 now answers at %3; followed there")
                                    .arg(s.name, s.serial, l.address));
        // The old stream has to go before stream() overwrites the id, which is the only handle to
        // it.
        streams_->remove(s.id);
        if (s.row)
            s.row->setViewMark(QColor(), QString());
        // With no row linked, markRows() goes on to search for the row of the new address right
        // after this returns.
        s.row = nullptr;
        saidTwice_.erase(l.address);
        s.dnsSdName = l.found.family == Tavi ? l.found.name : std::string();
        s.lookUps = LookUpSchedule();
        stream(s, l.found.address, s.filters);
        emit scannersChanged();
        return;
    }
    // Where it answers is asked again as `publish` asks it.
    if (status.state == ScannerStream::State::Reconnecting && !s.dnsSdName.empty() &&
        s.lookUps.due(LookUpSchedule::Clock::now()))
        identities_->lookUpAgain(s.dnsSdName);
}

void RobotView::onItemControlClicked(DeviceListViewItem *item) {
    DeviceAddress address;
    const bool addressed = addressOf(*item, address);
    const QString text = addressed ? QString::fromStdString(address.toString()) : QString();
    // A second Ctrl+click takes a Ctrl+clicked scanner out of the view again, also when its row
    // went and came back meanwhile (found by its address then).
    if (Scanner *s = rowScanner(item, text)) {
        remove(keyOf(*s));
        return;
    }
    if (!addressed)
        return;
    // The row of a robot's scanner: that scanner is chosen, not streamed a second time, and
    // never taken out (the robot file holds it).
    for (const auto &entry : scanners_) {
        if (!entry.second.fromRow && (entry.second.row == item || entry.second.address == text)) {
            emit scannerClicked(entry.second.name);
            return;
        }
    }
    Scanner *s = add(QString::fromStdString(item->displayName()), robot::Pose());
    stream(*s, address, {});
    s->row = item;
    s->fromRow = true;
    // Marked after stream(), so the row shows "connecting" from the start.
    item->setViewMark(s->layer->colour(), s->layer->trouble());
    if (!rowTimer_.isActive())
        rowTimer_.start();  // its row is found again should it go and come back
    emit scannersChanged();
}

void RobotView::onItemPlainClicked(DeviceListViewItem *item) {
    // The row streams on its own now, as a plain click asks: its scanner leaves the view.
    DeviceAddress address;
    const QString text =
        addressOf(*item, address) ? QString::fromStdString(address.toString()) : QString();
    // Only a Ctrl+clicked scanner is found here; one from the robot file stays in the view
    // although its row is clicked.
    if (Scanner *s = rowScanner(item, text))
        remove(keyOf(*s));
}

RobotView::Scanner *RobotView::rowScanner(const DeviceListViewItem *item, const QString &address) {
    for (auto &entry : scanners_) {
        Scanner &s = entry.second;
        // Without the test for an empty address, a row that has none could match by text; it is
        // compared by the row alone.
        if (s.fromRow && (s.row == item || (!address.isEmpty() && s.address == address)))
            return &s;
    }
    return nullptr;
}

// Compares identity, not contents, so the argument must be a reference into the map. The 0 for no
// match is not a key, and remove() ignores it.
int RobotView::keyOf(const Scanner &s) const {
    for (const auto &entry : scanners_) {
        if (&entry.second == &s)
            return entry.first;
    }
    return 0;
}

// Names are not forced to differ; with duplicates the scanner added first is the one returned.
RobotView::Scanner *RobotView::find(const QString &name) {
    for (auto &entry : scanners_) {
        if (entry.second.name == name)
            return &entry.second;
    }
    return nullptr;
}

const RobotView::Scanner *RobotView::find(const QString &name) const {
    return const_cast<RobotView *>(this)->find(name);
}

QStringList RobotView::scannerNames() const {
    QStringList names;
    for (const auto &entry : scanners_)
        names << entry.second.name;
    return names;
}

void RobotView::selectScanner(const QString &name) {
    const Scanner *chosen = find(name);
    selected_ = chosen ? name : QString();
    // Compared by pointer, so at most one layer is highlighted even when names repeat; with none
    // chosen, every highlight is cleared.
    for (auto &entry : scanners_)
        entry.second.layer->setHighlighted(&entry.second == chosen);
    emit markingsChanged();
}

void RobotView::setPose(const QString &name, const robot::Pose &pose) {
    Scanner *s = find(name);
    if (!s)
        return;
    const QRectF before = s->layer->sceneBoundingRect();
    s->layer->setPose(pose);
    streams_->setPose(s->id, pose);
    emit drawn(before | s->layer->sceneBoundingRect());
    emit markingsChanged();
}

robot::Pose RobotView::pose(const QString &name) const {
    const Scanner *s = find(name);
    return s ? s->layer->pose() : robot::Pose();
}

QColor RobotView::colour(const QString &name) const {
    const Scanner *s = find(name);
    return s ? s->layer->colour() : QColor();
}

QString RobotView::trouble(const QString &name) const {
    const Scanner *s = find(name);
    return s ? s->layer->trouble() : QString();
}

int RobotView::pointCount(const QString &name) const {
    const Scanner *s = find(name);
    return s ? s->layer->pointCount() : 0;
}

void RobotView::paintLayers(QPainter *painter, const QTransform &view, QPoint origin) const {
    const QTransform toDevice = QTransform::fromTranslate(origin.x(), origin.y());
    // In the scene's stacking order (see ScannerLayer::restack), each with its axes and name.
    std::vector<ScannerLayer *> layers;
    for (const auto &entry : scanners_) {
        layers.push_back(entry.second.layer);
    }
    // A stable sort keeps layers of equal height in the order they were added.
    std::stable_sort(
        layers.begin(), layers.end(),
        [](const ScannerLayer *a, const ScannerLayer *b) { return a->zValue() < b->zValue(); });
    for (ScannerLayer *layer : layers) {
        paintItemTree(painter, layer, view, toDevice);
    }
}

int RobotView::fileIndex(const QString &name) const {
    const Scanner *s = find(name);
    return s ? s->fileIndex : -1;
}

quint64 RobotView::framesDrawn(const QString &name) const {
    const Scanner *s = find(name);
    return s ? s->frames : 0;
}

bool RobotView::press(const QPointF &scenePos, double reach, Qt::KeyboardModifiers modifiers) {
    // The selected scanner first, then the one drawn on top; only a robot file's scanners,
    // which can be aligned: a press on a Ctrl+clicked row's points still turns the view.
    const auto takes = [&](const Scanner &s) {
        return s.fileIndex >= 0 && s.layer->hits(scenePos, reach);
    };
    const Scanner *hit = nullptr;
    if (const Scanner *selected = find(selected_)) {
        if (takes(*selected))
            hit = selected;
    }
    // Backwards through the map, so among scanners with points under the pointer the last added
    // wins, unless the selected one already took the press.
    for (auto it = scanners_.rbegin(); !hit && it != scanners_.rend(); ++it) {
        if (takes(it->second))
            hit = &it->second;
    }
    if (!hit)
        return false;
    // The drag's state is complete before the signal goes out. The pose kept is that of the press,
    // and each move is worked out from it, so poses applied during the drag do not add up.
    dragged_ = hit->name;
    dragStart_ = scenePos;
    dragPose_ = hit->layer->pose();
    rotating_ = modifiers & Qt::ControlModifier;
    dragMoved_ = false;
    emit scannerClicked(hit->name);
    return true;
}

bool RobotView::move(const QPointF &scenePos) {
    // A scanner removed in mid-drag is not found any more, and the move is left to the caller.
    const Scanner *s = find(dragged_);
    if (!s)
        return false;
    robot::Pose proposed = dragPose_;
    if (rotating_) {
        // The turn of the pointer about the scanner's origin, counterclockwise positive.
        const QPointF origin(kUnitsPerMetre * dragPose_.x, -kUnitsPerMetre * dragPose_.y);
        const QPointF a = dragStart_ - origin, b = scenePos - origin;
        // The angle from the cross and dot products of the two arms, the cross negated because y
        // points down. From (100, 0) to (0, -100), right to top on the screen, the cross is -10000
        // and the dot 0, giving a quarter turn counterclockwise.
        const double turn =
            std::atan2(-(a.x() * b.y() - a.y() * b.x()), a.x() * b.x() + a.y() * b.y());
        // Brings the yaw back within half a turn either way: 3.0 + 0.5 = 3.5 becomes about -2.78.
        proposed.yaw = std::remainder(dragPose_.yaw + turn, 2 * kPi);
    } else {
        // Dragging from (100, 100) to (150, 80) adds 0.5 m to x and 0.2 m to y, upwards on the
        // screen being positive.
        proposed.x = dragPose_.x + (scenePos.x() - dragStart_.x()) / kUnitsPerMetre;
        proposed.y = dragPose_.y - (scenePos.y() - dragStart_.y()) / kUnitsPerMetre;
    }
    dragMoved_ = true;
    emit scannerDragged(dragged_, proposed);
    return true;
}

bool RobotView::release() {
    if (dragged_.isEmpty())
        return false;
    const QString name = dragged_;
    // Cleared before the signal, so a listener already finds the drag over. A press without any
    // move ends here with no scannerDragFinished, as nothing was proposed.
    dragged_.clear();
    if (dragMoved_)
        emit scannerDragFinished(name);
    return true;
}
