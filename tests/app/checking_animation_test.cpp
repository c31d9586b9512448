// The checking animation and the check thread that stops it.
#include <gtest/gtest.h>
#include <windows.h>
#include "UpdateWorkflow.h"

namespace {

// A check that is over before StartChecking goes on, as a check that fails at once may be.
class InstantCheck : public UpdateWorkflow {
protected:
    HANDLE StartCheckThread() override {
        HANDLE thread = CreateThread(nullptr, 0, StopAnimation, this, 0, nullptr);
        if (thread) WaitForSingleObject(thread, INFINITE);
        return thread;
    }

private:
    static DWORD WINAPI StopAnimation(LPVOID flow) {
        static_cast<InstantCheck*>(flow)->StopCheckVersionTimer();
        return 0;
    }
};

}  // namespace

TEST(CheckingAnimation, CheckThatEndsFirstStillStopsIt) {
    InstantCheck flow;
    ASSERT_TRUE(flow.StartChecking());
    EXPECT_EQ(nullptr, flow.checkTimerQueue);  // no timer left to overwrite the line later
    EXPECT_EQ(kCheckingTextDone, flow.display.Take().length);
}
