/*
 * Fetches a file's block index, checks it against the manifest's size and MD5, and matches it
 * against the old copy. Later it builds the new file in a staging file from that plan and a
 * mirror's ranges. PrepareDelta must succeed first; its PreparedDelta then feeds
 * AssembleFromMirror.
 */
#include "DeltaUpdate.h"

#include <windows.h>

#include <algorithm>

#include "DeltaAssembly.h"
#include "HttpRangeFetcher.h"
#include "Transfer.h"
#include "Utf8Path.h"
#include "WinByteFile.h"

namespace {

void Remove(const std::string& path) {
    std::wstring wide;
    if (Utf8ToWidePath(path, wide) && !wide.empty()) DeleteFileW(wide.c_str());
}

bool ReadWhole(const std::string& path, std::string& data) {
    WinByteFile file(path, WinByteFile::ReadExisting);
    if (!file.IsOpen() || file.Size() > kMaxBlockIndexBytes) return false;
    data.assign(static_cast<size_t>(file.Size()), '\0');
    // An empty index file reads as empty text; a file larger than kMaxBlockIndexBytes is refused
    // before any buffer is sized.
    return data.empty() || file.ReadAt(0, &data[0], data.size());
}

}  // namespace

std::unique_ptr<PreparedDelta> PrepareDelta(const DeltaSource& source, const std::string& oldPath,
                                            const std::string& scratchPath, std::string& error) {
    // The manifest's announced size bounds the download before it starts.
    if (source.indexLen <= 0 || static_cast<uint64_t>(source.indexLen) > kMaxBlockIndexBytes)
        return error = "index size out of bounds", nullptr;
    Md5Sink md5;
    TransferRequest request;
    request.url = source.indexUrl;
    request.destination = scratchPath;
    request.limits = GameFileLimits(source.indexLen);
    request.digests = {&md5};
    const TransferOutcome outcome = Transfer(request);
    std::string data;
    const bool read = outcome.ok && ReadWhole(scratchPath, data);
    // The scratch file is deleted whatever the outcome, after its bytes are in memory.
    Remove(scratchPath);
    if (!outcome.ok) return error = "index not fetched: " + outcome.reason, nullptr;
    if (!read) return error = "index not readable", nullptr;
    // The MD5 gathered during the transfer is compared with the manifest's before the text is
    // parsed.
    if (!SameHexDigest(md5.Hex(), source.indexMd5)) return error = "index digest differs from the manifest", nullptr;
    std::unique_ptr<PreparedDelta> delta(new PreparedDelta);
    if (!ParseBlockIndex(data, delta->index, error)) return nullptr;
    // A negative manifest length never matches.
    if (source.fileLen < 0 || delta->index.fileSize != static_cast<uint64_t>(source.fileLen))
        return error = "index describes another size", nullptr;
    delta->indexBytes = data.size();
    WinByteFile old(oldPath, WinByteFile::ReadExisting);
    if (!old.IsOpen()) return error = "no old copy", nullptr;
    if (!FindOldBlocks(delta->index, old, delta->plan)) return error = "old copy not readable", nullptr;
    return delta;
}

bool AssembleFromMirror(const PreparedDelta& delta, const std::string& fileUrl, const std::string& oldPath,
                        const std::string& stagingPath, const std::function<void(uint64_t, uint64_t)>& progress,
                        const std::vector<DigestSink*>& digests, std::string& error) {
    {
        WinByteFile old(oldPath, WinByteFile::ReadExisting);
        WinByteFile staging(stagingPath, WinByteFile::CreateNew);
        if (!old.IsOpen() || !staging.IsOpen()) return error = "files not opened", false;
        HttpRangeFetcher fetcher(fileUrl);
        // Each sink is restarted before the first byte; feed then passes them every byte in the
        // order of the new file.
        for (DigestSink* d : digests) d->Restart();
        const NewBytes feed = [&](const uint8_t* data, size_t size) {
            for (DigestSink* d : digests) d->Feed(data, size);
        };
        if (!AssembleDelta(delta.index, delta.plan, old, staging, fetcher, progress, feed, error)) {
            // The fetcher's own reason, when it has one, is appended to the assembly error.
            if (!fetcher.reason.empty()) error += ": " + fetcher.reason;
            return false;
        }
        if (!staging.Close()) return error = "staging file not written", false;
    }
    return true;
}
