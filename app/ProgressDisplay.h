// The progress texts and bar value as the worker and timer threads set them. The controls belong to
// the UI thread, which paints from them; so the other threads only store here, and the window copies
// the values onto its controls when told (a posted message, at most one pending).
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

class ProgressDisplay {
public:
    struct Values {
        std::string length;   // checking animation, then bytes done of total
        std::string speed;
        std::string percent;
        std::string eta;      // time and bytes left, for a skin that shows them; empty before transfers
        int progress = 0;     // bar value, 0..100
        bool checking = true; // the version check still runs (a skin may show a spinner meanwhile)
    };

    ProgressDisplay();
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // The window that receives `message` when values changed; null: nobody is told.
    void SetReceiver(HWND window, UINT message);

    void SetLength(const std::string& text);
    void SetSpeed(const std::string& text);
    void SetPercent(const std::string& text);
    void SetEta(const std::string& text);
    // Like the bar itself: a value outside 0..100 is ignored and the last one kept.
    void SetProgress(int value);
    // Bytes done of total: the length line, the percentage and the bar, together. Reports may run
    // ahead of the plan (a server sending more than announced, transfers side by side), so done is
    // shown as at most total and the percentage as at most 100. A total of 0 or less is not known
    // yet: the percentage is 0.
    void SetTransferred(int64_t done, int64_t total);
    int GetProgress() const;
    void SetChecking(bool checking);

    // The current values; also re-arms the notification.
    Values Take();

private:
    void Changed();  // called with the lock held

    mutable CRITICAL_SECTION lock_;
    Values values_;
    HWND receiver_ = nullptr;
    UINT message_ = 0;
    bool notified_ = false;
};
