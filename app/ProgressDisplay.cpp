/*
 * Stores the progress texts and bar value under a critical section, so worker and timer threads
 * can set them while the UI thread reads them. Each setter stores its value, then Changed posts
 * one message to the receiver. No further message is posted until Take hands out a copy of all
 * values and re-arms the notification.
 */
#include "ProgressDisplay.h"

#include <algorithm>
#include <cstdio>
#include "UpdateText.h"

namespace {

// Enters the section on construction and leaves it on destruction. Copying is deleted, so each
// entry is left exactly once.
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

// notified_ is reset so the new receiver gets a message even if one to the old receiver was still
// pending.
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

void ProgressDisplay::SetEta(const std::string& text) {
    Guard guard(lock_);
    values_.eta = text;
    Changed();
}

void ProgressDisplay::SetProgress(int value) {
    // Out-of-range values return before the lock is taken, keeping the last valid value.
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

// Worked cases: 50 of 200 gives 25 %; a report of 150 of 100 is clamped to 100 of 100, giving 100
// %; a total of 0 leaves 0 %.
void ProgressDisplay::SetTransferred(int64_t done, int64_t total) {
    int percent = 0;
    if (total > 0) {
        done = std::min(std::max<int64_t>(done, 0), total);
        // done * 100 would overflow near the 64-bit limit; done / (total / 100) is then exact enough.
        percent = static_cast<int>(
            std::min<int64_t>(100, done <= INT64_MAX / 100 ? done * 100 / total : done / (total / 100)));
    }
    // Formatting happens before the lock is taken, so the section covers only the stores.
    char text[128];
    snprintf(text, sizeof text, "%d %%", percent);
    const std::string length = FormatByteSize(done) + " / " + FormatByteSize(total);
    Guard guard(lock_);
    values_.length = length;
    values_.percent = text;
    values_.progress = percent;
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
    // notified_ becomes true only if the post succeeded. After a failed post, the next change
    // tries again.
    notified_ = PostMessageA(receiver_, message_, 0, 0) != FALSE;
}
