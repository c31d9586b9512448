// The one place a request's options are set, whatever it fetches.
#pragma once
#include <curl/curl.h>

#include <cstdint>
#include <string>

#include "RedirectPolicy.h"
#include "Transfer.h"

class DiagnosticText;
class Receiver;

// The most the body of this request may hold: the range's length, or the most the file may hold.
int64_t BodyRoom(const TransferRequest& request);

// A buffer no larger than the body needs, up to largest: a buffer of the large sizes is a fresh
// mapping of memory from the system, whose cost every small file would pay.
long SizedBuffer(const TransferRequest& request, long largest);

// What the request asks the server for in its Range header: the range, or the rest of the file after
// the kept bytes; empty for a whole file.
std::string RangeAsked(const TransferRequest& request, int64_t kept);

// Sets every option of one request on curl, from the library's defaults: the address, redirects
// bounded, kept to the web and judged by guard, the process's shared connections, the connect
// time-out, the stall guard, a proxy's own answer kept from the header callbacks, the TLS options,
// the deadline, the buffer, the range and headers asked, the receiver's callbacks and the
// diagnostics (none when diagnostics is null). guard, headers, receiver and diagnostics must outlive
// the perform.
bool SetRequestOptions(CURL* curl, const TransferRequest& request, Receiver& receiver, RedirectGuard& guard,
                       curl_slist* headers, DiagnosticText* diagnostics);
