#pragma once

#include <dlfcn.h>

#include <string>

#include "tests/sdk/tavi/discovery/FakeDnsSdControl.h"

// The test's own handle on a fake DNS-SD library file: the same loaded copy the code under
// test gets, so the script reaches its queries.
class FakeDnsSd {
public:
    explicit FakeDnsSd(const std::string &path) : handle_(dlopen(path.c_str(), RTLD_NOW)) {
        if (handle_) {
            auto get =
                reinterpret_cast<const FakeDnsSdControl *(*)()>(dlsym(handle_, "fakeDnsSdControl"));
            control_ = get ? get() : nullptr;
        }
        if (control_) {
            control_->reset();
        }
    }
    ~FakeDnsSd() {
        if (handle_) {
            dlclose(handle_);
        }
    }
    FakeDnsSd(const FakeDnsSd &) = delete;
    FakeDnsSd &operator=(const FakeDnsSd &) = delete;

    bool ok() const { return control_ != nullptr; }
    const FakeDnsSdControl *operator->() const { return control_; }

    // The id of the `n`-th query (from 0) of `kind` for `name`, or 0 when it was not made.
    int query(int kind, const std::string &name, int n = 0, int timeoutMs = 10000) const {
        int ids[16] = {};
        if (n >= 16 || !control_->waitQueries(kind, name.c_str(), n + 1, timeoutMs, ids)) {
            return 0;
        }
        return ids[n];
    }

private:
    void *handle_ = nullptr;
    const FakeDnsSdControl *control_ = nullptr;
};
