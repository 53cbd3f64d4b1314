/*
 * Holds the injected error as a code and method that are set and read together under one mutex,
 * and translates bootloader steps to and from text. Both name tables are indexed by the BootStep
 * value, so their order must follow that enum.
 */
#include "tools/tavi_sim/Faults.h"

namespace tavi_sim {

void Faults::setError(int code, const std::string &method) {
    std::lock_guard<std::mutex> lock(mutex_);
    errorCode_ = code;
    errorMethod_ = method;
}

int Faults::errorFor(const std::string &method) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // With "device/reboot" stored, another method gets 0; with an empty name stored, each method
    // gets the code.
    if (errorCode_ == 0 || (!errorMethod_.empty() && errorMethod_ != method)) {
        return 0;
    }
    return errorCode_;
}

namespace {
const char *const kStepNames[] = {"none", "begin", "write", "end", "verify", "commit"};
}

bool Faults::parseBootStep(const std::string &word, int &step) {
    for (int i = 0; i <= Commit; ++i) {
        if (word == kStepNames[i]) {
            step = i;
            return true;
        }
    }
    return false;
}

const char *Faults::bootStepName(int step) {
    return step >= 0 && step <= Commit ? kStepNames[step] : "none";
}

const char *Faults::bootMethodName(int step) {
    static const char *const kMethods[] = {"",          "beginUpdate", "writeData",
                                           "endUpdate", "verifyHash",  "commitUpdate"};
    return step >= 0 && step <= Commit ? kMethods[step] : "";
}

}  // namespace tavi_sim
