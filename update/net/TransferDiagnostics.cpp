/*
 * A process-wide switch decides whether transfers trace. SetDiagnosticOptions has curl pass
 * informational and header lines to DiagnosticCallback, which splits each chunk at newlines, drops
 * carriage returns and empty lines, and hands each line with a direction tag to the transfer's
 * DiagnosticText, which gathers them into one trace line.
 */
#include "TransferDiagnostics.h"

#include <atomic>

#include "DebugTrace.h"
#include "Transfer.h"

namespace {

std::atomic<bool> g_diagnostics{false};

// A trace line holds 1023 characters; a longer one is cut.
const size_t kTraceLineRoom = 1000;

int DiagnosticCallback(CURL*, curl_infotype type, char* data, size_t size, void* text) {
    const char* tag = type == CURLINFO_TEXT ? "*" : type == CURLINFO_HEADER_IN ? "<" : type == CURLINFO_HEADER_OUT ? ">"
                                                                                                                   : nullptr;
    // Data and TLS record types get no tag and are ignored here.
    if (!tag) return 0;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n') ++end;
        size_t stop = end;
        if (stop > start && data[stop - 1] == '\r') --stop;
        if (stop > start) static_cast<DiagnosticText*>(text)->Add(tag, data + start, stop - start);
        start = end + 1;
    }
    return 0;
}

}  // namespace

void SetTransferDiagnostics(bool on) { g_diagnostics = on; }

bool TransferDiagnosticsOn() { return g_diagnostics.load(); }

void DiagnosticText::Add(const char* tag, const char* line, size_t n) {
    // The 8 leaves room for the separator, tag and blank added below; with 990 bytes gathered, a
    // 3-byte line flushes first (990 + 3 + 8 > 1000).
    if (!text_.empty() && text_.size() + n + 8 > kTraceLineRoom) Flush();
    text_ += text_.empty() ? "curl " : " | ";
    text_.append(tag).append(" ").append(line, n);
}

void DiagnosticText::Flush() {
    if (!text_.empty()) DebugTrace("%s\n", text_.c_str());
    text_.clear();
}

bool SetDiagnosticOptions(CURL* curl, DiagnosticText* text) {
    // VERBOSE is set to 0 when text is null, so a handle kept from a traced request stops tracing.
    return curl_easy_setopt(curl, CURLOPT_VERBOSE, text ? 1L : 0L) == CURLE_OK &&
           (!text || (curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DiagnosticCallback) == CURLE_OK &&
                      curl_easy_setopt(curl, CURLOPT_DEBUGDATA, text) == CURLE_OK));
}
