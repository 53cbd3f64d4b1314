/*
 * Works through a queue of questions on one thread, in the order they were asked. The public
 * methods only append under the mutex and wake run(), which takes one question at a time and
 * handles it with the mutex released, so that callers never wait for a scanner's answer.
 */
#include "core/connections/IdentityQueries.h"

#include "sdk/tavi/discovery/DeviceManager.h"

IdentityQueries::IdentityQueries(Answer answer)
    : answer_(std::move(answer)), thread_([this] { run(); }) {}

IdentityQueries::~IdentityQueries() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that run() cannot miss the wake-up between testing the flag and
        // going to sleep.
        stopping_ = true;
        questions_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void IdentityQueries::askSerial(const FoundScanner &scanner) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        questions_.push_back({scanner, std::string()});
    }
    wake_.notify_all();
}

void IdentityQueries::lookUpAgain(const std::string &dnsSdName) {
    // An empty name would make run() take the question for a serial number query.
    if (dnsSdName.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        questions_.push_back({FoundScanner(), dnsSdName});
    }
    wake_.notify_all();
}

void IdentityQueries::run() {
    for (;;) {
        Question question;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !questions_.empty(); });
            if (stopping_) {
                return;
            }
            question = std::move(questions_.front());
            questions_.pop_front();
        }
        if (!question.dnsSdName.empty()) {
            tavi_sdk::DeviceManager::instance().lookUpAgain(question.dnsSdName);
            continue;
        }
        question.scanner.serial = ::askSerial(question.scanner);
        if (answer_) {
            answer_(question.scanner);
        }
    }
}
