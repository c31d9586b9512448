/*
 * Writes a transfer's body into its destination file. Open comes first: when resuming, it feeds
 * the bytes already on disk to every digest sink and reports their count in kept, so later bytes
 * continue both file and digests; otherwise it creates or empties the file. Take then appends each
 * piece through the gathering file.
 */
#include "FileBody.h"

#include <memory>
#include <new>

#include "RequestOptions.h"
#include "Transfer.h"
#include "Utf8Path.h"

namespace {

const long kFileGather = 512 * 1024;

}  // namespace

FileBody::FileBody(const TransferRequest& request)
    : request_(request), file_(static_cast<size_t>(SizedBuffer(request, kFileGather))) {}

bool FileBody::Open(int64_t& kept) {
    kept = 0;
    std::wstring path;
    if (request_.destination.empty() || !Utf8ToWidePath(request_.destination, path)) return false;
    // Sinks restart before any feed, so no digest covers bytes from an earlier attempt.
    for (DigestSink* sink : request_.digests) sink->Restart();
    if (request_.resume && file_.OpenExisting(path)) {
        static const size_t kChunk = 1 << 20;
        std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kChunk]);
        int64_t got = 0;
        // A failed allocation skips the reading, and the check below then starts the file over.
        while (chunk && (got = file_.Read(chunk.get(), kChunk)) > 0) {
            for (DigestSink* sink : request_.digests) sink->Feed(chunk.get(), static_cast<size_t>(got));
            kept += got;
        }
        // What cannot be continued (unreadable, or already as long as the file may be) starts over.
        if (!chunk || got < 0 || kept >= MostBytes(request_.limits) || file_.Size() != kept) {
            kept = 0;
            for (DigestSink* sink : request_.digests) sink->Restart();
            return file_.Empty();
        }
        return true;
    }
    return file_.Create(path);
}

bool FileBody::Take(const char* data, size_t size) { return file_.Append(data, size); }
