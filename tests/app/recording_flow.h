// A workflow whose hand-over to the window and whose ending message are recorded instead of sent.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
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

}  // namespace apptest
