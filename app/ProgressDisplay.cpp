#include "ProgressDisplay.h"

namespace {

class Guard {
public:
    explicit Guard(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~Guard() { LeaveCriticalSection(&lock_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    CRITICAL_SECTION& lock_;
};

}  // namespace

ProgressDisplay::ProgressDisplay() { InitializeCriticalSection(&lock_); }

ProgressDisplay::~ProgressDisplay() { DeleteCriticalSection(&lock_); }

void ProgressDisplay::SetReceiver(HWND window, UINT message) {
    Guard guard(lock_);
    receiver_ = window;
    message_ = message;
    notified_ = false;
    Changed();
}

void ProgressDisplay::SetLength(const std::string& text) {
    Guard guard(lock_);
    values_.length = text;
    Changed();
}

void ProgressDisplay::SetSpeed(const std::string& text) {
    Guard guard(lock_);
    values_.speed = text;
    Changed();
}

void ProgressDisplay::SetPercent(const std::string& text) {
    Guard guard(lock_);
    values_.percent = text;
    Changed();
}

void ProgressDisplay::SetProgress(int value) {
    if (value < 0 || value > 100) return;
    Guard guard(lock_);
    values_.progress = value;
    Changed();
}

void ProgressDisplay::SetChecking(bool checking) {
    Guard guard(lock_);
    values_.checking = checking;
    Changed();
}

int ProgressDisplay::GetProgress() const {
    Guard guard(lock_);
    return values_.progress;
}

ProgressDisplay::Values ProgressDisplay::Take() {
    Guard guard(lock_);
    notified_ = false;
    return values_;
}

void ProgressDisplay::Changed() {
    // One pending message is enough: the receiver takes all values at once.
    if (!receiver_ || notified_) return;
    notified_ = PostMessageA(receiver_, message_, 0, 0) != FALSE;
}
