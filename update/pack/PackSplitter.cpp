#include "PackSplitter.h"

#include <algorithm>

#include "LocalFiles.h"
#include "Utf8Path.h"

namespace {

// Pack members are small: a file is gathered whole and written in one trip through the system.
const size_t kGather = 256 * 1024;

}  // namespace

PackSplitter::PackSplitter(const PackRun& run, std::vector<PackTarget> targets, FileDone done)
    : run_(run), targets_(std::move(targets)), done_(std::move(done)), at_(run.offset) {
    targets_.resize(run_.members.size());
}

PackSplitter::~PackSplitter() { Close(false); }

int64_t PackSplitter::RestOffset() const {
    return Finished() ? run_.offset + run_.length : run_.members[next_].offset;
}

bool PackSplitter::Feed(const unsigned char* data, size_t size) {
    while (size > 0) {
        if (Finished()) {
            reason_ = "more bytes than the run holds";
            return false;
        }
        const PackedFile& member = run_.members[next_];
        const uint64_t room = static_cast<uint64_t>(at_ < member.offset ? member.offset - at_
                                                                         : member.offset + member.len - at_);
        const size_t take = static_cast<size_t>(std::min<uint64_t>(size, room));
        if (at_ >= member.offset) {
            if (!file_ && !Open()) return false;
            if (!file_->Append(reinterpret_cast<const char*>(data), take)) {
                reason_ = "cannot write " + targets_[next_].staging;
                Close(false);
                return false;
            }
            md5_.Feed(data, take);
            if (!targets_[next_].expected.sha256.empty()) sha256_.Feed(data, take);
        }  // else: bytes between two members, dropped
        data += take;
        size -= take;
        at_ += static_cast<int64_t>(take);
        if (at_ != member.offset + member.len || !file_) continue;
        const std::string mismatch = DigestMismatch(targets_[next_].expected, member.len, md5_, sha256_);
        const bool written = file_->Close();
        const bool ok = mismatch.empty() && written;
        Close(ok);
        const size_t finished = next_++;
        done_(finished, ok, ok ? std::string() : written ? mismatch : "cannot write " + targets_[finished].staging);
    }
    return true;
}

void PackSplitter::Restart() {
    Close(false);
    at_ = RestOffset();
    reason_.clear();
}

bool PackSplitter::Open() {
    std::wstring wide;
    file_.reset(new DestinationFile(kGather));
    md5_.Restart();
    sha256_.Restart();
    if (!Utf8ToWidePath(targets_[next_].staging, wide) || wide.empty() || !file_->Create(wide)) {
        reason_ = "cannot create " + targets_[next_].staging;
        file_.reset();
        return false;
    }
    return true;
}

void PackSplitter::Close(bool keep) {
    if (!file_) return;
    file_->Close();
    file_.reset();
    if (!keep) RemoveFile(targets_[next_].staging);
}
