/*
 * Puts a queue and one writing thread between the callers and a RecordingWriter, so that file work
 * stays off the callers' threads. The record and add calls pack their data into closures;
 * writeQueued() creates the file, then takes the queue in batches and runs the closures in order
 * on writer_. mutex_ guards the queue and scanner list, figuresMutex_ the copied totals that the
 * getters return, and neither is held during a write. writer_ is left to the writing thread until
 * close() has joined it.
 */
#include "core/recording/ScanRecorder.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "core/recording/OutputFile.h"
#include "core/ros2/CdrEncoder.h"
#include "core/ros2/EncodedLaserScan.h"
#include "core/ros2/ScanToRos.h"

namespace recording {

ScanRecorder::~ScanRecorder() {
    // Destroying a std::thread that is still joinable ends the program, so the thread has to be
    // joined here.
    close();
}

void ScanRecorder::openInBackground(const std::string &path, const RecordingOptions &options) {
    // Joins the thread of an earlier recording first; the resets below would otherwise race with
    // it.
    close();
    scansDropped_ = 0;
    messagesDropped_ = 0;
    failed_ = false;
    opened_ = false;
    gaveUp_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    scanners_.clear();
    channels_ = 0;
    queue_.clear();
    queuedBytes_ = 0;
    closing_ = false;
    dropWhenBehind_ = options.dropWhenBehind;
    // Set before the thread starts, so that open() cannot find it false before the file was tried.
    // Work is accepted from here on too, and waits in the queue while the file is being made.
    creating_ = true;
    accepting_ = true;
    // std::thread keeps its own copies of path and options, so the references that writeQueued()
    // receives outlive this call.
    thread_ = std::thread(&ScanRecorder::writeQueued, this, path, options);
}

bool ScanRecorder::open(const std::string &path, const RecordingOptions &options) {
    openInBackground(path, options);
    std::unique_lock<std::mutex> lock(mutex_);
    // opened_ is set before creating_ turns false, so it is settled once this wait ends.
    made_.wait(lock, [this] { return !creating_; });
    return opened_;
}

bool ScanRecorder::createFile(const std::string &path, const RecordingOptions &options) {
    std::FILE *file = nullptr;
    while (openOutput(path, file) == OutputOpen::NoReader) {
        // New items also signal queued_, but the predicate looks only at closing_, so they do not
        // cut the wait short. close() does, and without that check it would wait for ever in
        // join() when no reader comes.
        std::unique_lock<std::mutex> lock(mutex_);
        // No reader to wake us: looked at again a few times a second.
        if (queued_.wait_for(lock, std::chrono::milliseconds(100), [this] { return closing_; })) {
            gaveUp_ = "nobody read " + path;
            return false;
        }
    }
    return writer_.open(file, path, options);
}

// Metadata goes in whatever the queue holds. Scans and other messages need room: without it they
// are counted and refused when dropWhenBehind_ is set, otherwise the caller blocks until the
// writing thread has caught up. False means the item was not queued; true does not yet mean that
// it was written.
bool ScanRecorder::enqueue(Write write, size_t bytes, Kind kind) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (failed_ || !accepting_) {
        return false;
    }
    // An item larger than the whole queue still goes once the queue is empty.
    auto fits = [&] { return queuedBytes_ == 0 || queuedBytes_ + bytes <= kQueuedBytes; };
    if (kind != Kind::Metadata && !fits()) {
        if (dropWhenBehind_) {
            ++(kind == Kind::Scan ? scansDropped_ : messagesDropped_);
            return false;
        }
        // The lock is released while waiting, so failure and closing have to be tested again
        // afterwards.
        room_.wait(lock, [&] { return fits() || failed_ || !accepting_; });
        if (failed_ || !accepting_) {
            return false;  // closed while waiting: the writing thread reads no more
        }
    }
    // The caller holds mutex_, so an item and its byte count enter the queue together.
    pushLocked(std::move(write), bytes);
    lock.unlock();
    queued_.notify_one();
    return true;
}

void ScanRecorder::pushLocked(Write write, size_t bytes) {
    queue_.push_back({std::move(write), bytes});
    queuedBytes_ += bytes;
}

// The writing thread: everything queued, in order, until close() and the queue is empty.
void ScanRecorder::writeQueued(const std::string &path, const RecordingOptions &options) {
    const bool made = createFile(path, options);
    publish();  // the reason is in the figures before anyone can see the failure
    failed_ = !made;
    opened_ = made;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        creating_ = false;
    }
    made_.notify_all();
    // failed_ was set before mutex_ was taken above. A waiting caller therefore either sees it in
    // its predicate or is already asleep when this signal comes, and cannot miss it.
    room_.notify_all();  // a caller waiting for room gives up on a file not made
    std::deque<Queued> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            // The queue is looked at before closing_ can end the loop, so items accepted before
            // close() are still taken out.
            if (queue_.empty()) {
                return;  // closing, and all written
            }
            // Swapping with the emptied batch takes the whole queue in one short step, and callers
            // can go on queueing during the writes.
            batch.swap(queue_);
        }
        size_t written = 0;
        for (Queued &item : batch) {
            // An item that the writer refuses, such as one with an unknown channel, does not stop
            // the recording; only a failure of the writer itself does. After that, items are no
            // longer written but their bytes are still counted, so that blocked callers are
            // released.
            if (!failed_ && !item.write(writer_) && writer_.failed()) {
                failed_ = true;
            }
            written += item.bytes;
        }
        batch.clear();
        publish();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Bytes are given back only after the writes, so the limit covers the batch in hand as
            // well as the queue. An item arriving during the batch has added its own bytes, hence
            // a subtraction and not a reset to 0.
            queuedBytes_ -= written;
        }
        room_.notify_all();
    }
}

// Runs on the writing thread, or in close() after the join, because it reads writer_ without a
// lock. The figures are gathered first and then moved in under figuresMutex_, so a getter waits
// only for that move and may lag by the batch in progress.
void ScanRecorder::publish() {
    Figures figures;
    figures.scansWritten = writer_.scansWritten();
    figures.scansInFile = writer_.scansInFile();
    figures.bytesWritten = writer_.bytesWritten();
    figures.messagesDurable = writer_.messagesDurable();
    figures.error = writer_.error().empty() ? gaveUp_ : writer_.error();
    std::lock_guard<std::mutex> lock(figuresMutex_);
    figures_ = std::move(figures);
}

int ScanRecorder::addScanner(const ScannerIdentity &identity, const std::string &topic,
                             const std::string &frameId) {
    int index = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_ || !accepting_) {
            return -1;
        }
        index = static_cast<int>(scanners_.size());
        scanners_.push_back({identity, topic, frameId, 0, 0});
        // The writer numbers its scanners in the order they are queued: the number given out
        // and the place in the queue are taken together, whichever thread comes first.
        pushLocked([identity, topic](
                       RecordingWriter &writer) { return writer.addScanner(identity, topic) >= 0; },
                   0);
    }
    queued_.notify_one();
    return index;
}

// Encodes the scan on the caller's thread and passes the bytes to the other overload. The first
// scan of a scanner has no earlier stamp to measure from and goes out with the initial period of
// 0.
bool ScanRecorder::record(int scanner, const LaserScan &scan, uint64_t sequence, int64_t receiptNs,
                          int64_t firstRayNs) {
    DeviceFamily family = Tavi;
    std::string frameId;
    double periodSeconds = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (scanner < 0 || static_cast<size_t>(scanner) >= scanners_.size() || failed_) {
            return false;
        }
        Scanner &s = scanners_[static_cast<size_t>(scanner)];
        // The scan period from consecutive stamps; a gap longer than a second (scans dropped,
        // a stall) keeps the last one measured.
        const int64_t sinceLast = firstRayNs - s.lastStampNs;
        // Stamps 100 ms apart give a period of 0.1 s. A stamp that repeats or runs backwards
        // leaves the period unchanged.
        if (s.lastStampNs != 0 && sinceLast > 0 && sinceLast < 1000000000) {
            s.periodSeconds = static_cast<double>(sinceLast) / 1e9;
        }
        // Moves on before the queue has accepted the scan, so one that is then dropped still
        // serves as the start of the next period.
        s.lastStampNs = firstRayNs;
        periodSeconds = s.periodSeconds;
        family = s.identity.family;
        frameId = s.frameId;
    }
    // Encoded here, outside the lock; written on the writing thread.
    auto encoded = std::make_shared<ros2msg::EncodedLaserScan>();
    ros2msg::encodeLaserScan(scan, family, periodSeconds, ros2msg::timeFromNanoseconds(firstRayNs),
                             frameId, *encoded);
    // This shared_ptr points at the bytes but owns the whole EncodedLaserScan, so the buffer lives
    // until the queued closure is gone, without a copy.
    return record(scanner, std::shared_ptr<const std::vector<uint8_t>>(encoded, &encoded->bytes),
                  sequence, receiptNs, firstRayNs);
}

bool ScanRecorder::record(int scanner, std::shared_ptr<const std::vector<uint8_t>> bytes,
                          uint64_t sequence, int64_t receiptNs, int64_t firstRayNs) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (scanner < 0 || static_cast<size_t>(scanner) >= scanners_.size() || !bytes) {
            return false;
        }
    }
    const size_t size = bytes->size();
    return enqueue(
        [scanner, sequence, receiptNs, firstRayNs, bytes](RecordingWriter &writer) {
            // The file's sequence field has 32 bits, so larger numbers wrap: 4294967296 is stored
            // as 0.
            return writer.writeScan(scanner, static_cast<uint32_t>(sequence), receiptNs, firstRayNs,
                                    *bytes);
        },
        size, Kind::Scan);
}

bool ScanRecorder::recordOutage(int64_t startNs, int64_t endNs, const std::string &reason,
                                int scanner) {
    std::string topic;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An index that matches no scanner is not refused; the outage is then written with an
        // empty topic.
        if (scanner >= 0 && static_cast<size_t>(scanner) < scanners_.size()) {
            topic = scanners_[static_cast<size_t>(scanner)].topic;
        }
    }
    Outage outage{topic, startNs, endNs, reason};
    return enqueue([outage](RecordingWriter &writer) { return writer.writeOutage(outage); }, 0,
                   Kind::Metadata);
}

bool ScanRecorder::recordDiagnostics(int64_t nowNs,
                                     const ros2msg::DiagnosticArrayMessage &message) {
    auto copy = std::make_shared<ros2msg::DiagnosticArrayMessage>(message);
    // The message is encoded on the writing thread, so its size is not known yet and a flat 1024
    // bytes is charged against the queue.
    return enqueue(
        [nowNs, copy](RecordingWriter &writer) { return writer.writeDiagnostics(nowNs, *copy); },
        1024, Kind::Message);
}

int ScanRecorder::addChannel(const std::string &topic, const char *typeName,
                             const char *definition) {
    int index = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_ || !accepting_) {
            return -1;
        }
        // The number is taken under the same lock as the place in the queue, so it matches the
        // index that RecordingWriter::addChannel() gives out later in queue order. These numbers
        // are separate from those of the scanners.
        index = channels_++;
        // The closure runs after this call may have returned, so it needs its own copies of the
        // text behind both pointers.
        const std::string type = typeName, text = definition;
        pushLocked(
            [topic, type, text](RecordingWriter &writer) {
                return writer.addChannel(topic, type.c_str(), text.c_str()) >= 0;
            },
            0);
    }
    queued_.notify_one();
    return index;
}

bool ScanRecorder::recordMessage(int channel, int64_t logNs, int64_t publishNs,
                                 const std::vector<uint8_t> &bytes) {
    // Copied because the caller may reuse its buffer before the writing thread gets to it. The
    // channel number is checked only there, by the writer.
    auto copy = std::make_shared<std::vector<uint8_t>>(bytes);
    return enqueue(
        [channel, logNs, publishNs, copy](RecordingWriter &writer) {
            return writer.writeMessage(channel, logNs, publishNs, *copy);
        },
        copy->size(), Kind::Message);
}

// Stops new work, lets the thread finish the queue, then closes the file. Calling it again is
// allowed: no thread is left to join, and the result is that of writer_.close() alone.
bool ScanRecorder::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        accepting_ = false;
    }
    queued_.notify_all();
    room_.notify_all();  // a caller waiting for room gives up
    const bool started = thread_.joinable();
    if (started) {
        thread_.join();
    }
    // writer_ is touched here only after the join. A thread that ran but could not create its file
    // makes the result false, whatever closing the writer says.
    const bool closed = writer_.close() && (!started || opened_);
    failed_ = failed_ || writer_.failed();
    // Closing writes data as well, so the totals and the error text are taken once more.
    publish();
    return closed;
}

std::string ScanRecorder::droppedText() const {
    // Both counts are read once, so the test and the text agree even if more is dropped meanwhile.
    // 3 scans and 1 message read "3 scans (and 1 other message)".
    const uint64_t scans = scansDropped_, others = messagesDropped_;
    if (scans + others == 0) {
        return std::string();
    }
    std::string text = "the disk is slower than the scans: " + std::to_string(scans) +
                       (scans == 1 ? " scan" : " scans");
    if (others > 0) {
        text += " (and " + std::to_string(others) +
                (others == 1 ? " other message)" : " other messages)");
    }
    return text + " left out of the recording";
}

uint64_t ScanRecorder::scansWritten() const {
    // This and the getters below return the last published copy and leave writer_ alone, since the
    // writing thread may be using it.
    std::lock_guard<std::mutex> lock(figuresMutex_);
    return figures_.scansWritten;
}

uint64_t ScanRecorder::scansInFile() const {
    std::lock_guard<std::mutex> lock(figuresMutex_);
    return figures_.scansInFile;
}

uint64_t ScanRecorder::bytesWritten() const {
    std::lock_guard<std::mutex> lock(figuresMutex_);
    return figures_.bytesWritten;
}

uint64_t ScanRecorder::messagesDurable() const {
    std::lock_guard<std::mutex> lock(figuresMutex_);
    return figures_.messagesDurable;
}

std::string ScanRecorder::error() const {
    std::lock_guard<std::mutex> lock(figuresMutex_);
    return figures_.error;
}

}  // namespace recording
