// A workflow whose hand-over to the window and whose ending message are recorded instead of sent.
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "DebugTrace.h"
#include "UpdateWorkflow.h"

namespace apptest {

class OutcomeRecordingFlow : public UpdateWorkflow {
public:
    // "handover N" for a message handed over, the text of a message that would end the process.
    std::vector<std::string> outcomes;

protected:
    void HandOver(UINT message) override { outcomes.push_back("handover " + std::to_string(message)); }
    void EndWithMessage(const char* text, const char*) override { outcomes.push_back(text); }
};

// The bytes the display was told while it lives (what the download callback's lines say, read back
// from the log), in order.
class ShownProgress {
public:
    ShownProgress() {
        Figures_().clear();
        SetDebugTraceSink(Record);
    }
    ~ShownProgress() { SetDebugTraceSink(nullptr); }
    std::vector<int64_t> Figures() const { return Figures_(); }

private:
    static std::vector<int64_t>& Figures_() {
        static std::vector<int64_t> figures;
        return figures;
    }
    static void Record(const char* line) {
        long long current = 0;
        if (activeDialog && sscanf(line, "CMainDlg::MyDownloadCallback currentLen: %lld", &current) == 1)
            Figures_().push_back(activeDialog->completedBytes + current);
    }
};

}  // namespace apptest
