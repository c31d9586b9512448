// The library's own lines of a transfer (informational and header lines, never body data), for
// processes that keep a log.
#pragma once
#include <curl/curl.h>

#include <cstddef>
#include <string>

// Whether SetTransferDiagnostics turned them on.
bool TransferDiagnosticsOn();

// The lines of one transfer, gathered into few trace lines: every trace line is a trip through the
// system's debugger output, and the lines of transfers side by side stay apart. Bodies and TLS
// records are never traced.
class DiagnosticText {
public:
    DiagnosticText() = default;
    DiagnosticText(const DiagnosticText&) = delete;
    DiagnosticText& operator=(const DiagnosticText&) = delete;
    ~DiagnosticText() { Flush(); }

    void Add(const char* tag, const char* line, size_t n);
    void Flush();

private:
    std::string text_;
};

// Sends curl's lines to text, or (text null) has it make none.
bool SetDiagnosticOptions(CURL* curl, DiagnosticText* text);
