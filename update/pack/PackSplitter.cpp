/*
 * Walks the run with at_ as the pack position. Bytes before the next member are dropped. A
 * member's bytes, through its decoder if it has one, go into a staging file opened at its first
 * byte, and at its last byte PlaceMember checks it, places it and tells done_. A decoder fault
 * spoils just that member; a create or write failure sets reason_ and stops the transfer. After a
 * broken transfer, Restart rewinds at_ to the first unfinished member.
 */
#include "PackSplitter.h"

#include <algorithm>


PackSplitter::PackSplitter(const PackRun& run, std::vector<PackTarget> targets, FileDone done, PlaceByName placeByName)
    : run_(run), targets_(std::move(targets)), done_(std::move(done)), placeByName_(std::move(placeByName)),
      at_(run.offset) {
    // Keeps targets_ indexable by member number; a list of another length is cut or padded with
    // empty targets.
    targets_.resize(run_.members.size());
}

// Dropping an unfinished staging file deletes it, through StagingFile's Abandon.
PackSplitter::~PackSplitter() { file_.reset(); }

int64_t PackSplitter::RestOffset() const {
    return Finished() ? run_.offset + run_.length : run_.members[next_].offset;
}

bool PackSplitter::Take(const char* data, size_t size) {
    while (size > 0) {
        if (Finished()) {
            reason_ = "more bytes than the run holds";
            return false;
        }
        const PackedFile& member = run_.members[next_];
        // room is what is left before the member starts, or of the member itself. Example: at 150
        // with the next member at 200, 50 gap bytes are skipped.
        const uint64_t room = static_cast<uint64_t>(at_ < member.offset ? member.offset - at_
                                                                         : member.offset + member.len - at_);
        const size_t take = static_cast<size_t>(std::min<uint64_t>(size, room));
        if (at_ >= member.offset && spoiled_.empty()) {
            // Open may spoil the member at once (its decoder refused to begin) and still return
            // true, hence the second check of spoiled_.
            if (!file_ && !Open()) return false;
            if (spoiled_.empty() && !TakeMemberBytes(data, take)) return false;
        }  // else: bytes between two members, or of one that cannot be its file, dropped
        data += take;
        size -= take;
        at_ += static_cast<int64_t>(take);
        // A spoiled member still reaches PlaceMember at its last byte, so done_ hears of it and
        // next_ moves on.
        if ((file_ || !spoiled_.empty()) && at_ == member.offset + member.len) PlaceMember();
    }
    return true;
}

bool PackSplitter::TakeMemberBytes(const char* data, size_t size) {
    MemberDecoder* decoder = targets_[next_].decoder;
    if (!decoder) return Keep(data, size);
    if (decoder->Feed(data, size, [this](const char* d, size_t n) { return Keep(d, n); })) return true;
    // A set reason_ means Keep could not write, which stops the whole transfer rather than failing
    // one file.
    if (!reason_.empty()) return false;
    // Its file fails alone, at once: nothing more of it is decoded or written.
    spoiled_ = decoder->Fault();
    if (spoiled_.empty()) spoiled_ = "not decoded";
    file_.reset();
    return true;
}

bool PackSplitter::Keep(const char* data, size_t size) {
    if (!file_->Append(data, size)) {
        reason_ = "cannot write " + targets_[next_].staging;
        file_.reset();
        return false;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    md5_.Feed(bytes, size);
    // SHA-256 is computed only when one is expected; kept_ counts decoded bytes, not the member's
    // length in the pack.
    if (!targets_[next_].expected.sha256.empty()) sha256_.Feed(bytes, size);
    kept_ += static_cast<int64_t>(size);
    return true;
}

void PackSplitter::PlaceMember() {
    const PackTarget& t = targets_[next_];
    std::string why = spoiled_;
    // The first reason found is reported: spoiled, then the decoder's end check, then length and
    // digests.
    if (why.empty() && t.decoder) why = t.decoder->End();
    if (why.empty()) why = DigestMismatch(t.expected, kept_, md5_, sha256_);
    if (why.empty()) {
        const StagingFile::Placement placed = file_->PlaceOver(t.target);
        if (placed == StagingFile::kFailed)
            why = "cannot write " + t.staging;
        else if (placed == StagingFile::kRenameRefused && !placeByName_(t.staging, t.target))
            why = "not put in place";
    }
    file_.reset();  // whatever is left under the staging name goes with it
    spoiled_.clear();
    // next_ is advanced before done_ runs, so inside the callback FirstUnfinished() already names
    // the following member.
    done_(next_++, why.empty(), why);
}

void PackSplitter::Restart() {
    file_.reset();
    // Finished members stay done; the first unfinished one must arrive again from its first byte.
    at_ = RestOffset();
    spoiled_.clear();
    reason_.clear();
}

bool PackSplitter::Open() {
    file_.reset(new StagingFile);
    md5_.Restart();
    sha256_.Restart();
    kept_ = 0;
    if (!file_->Create(targets_[next_].staging)) {
        reason_ = "cannot create " + targets_[next_].staging;
        file_.reset();
        return false;
    }
    MemberDecoder* decoder = targets_[next_].decoder;
    // Begin gets the file's length, not the member's. A refusal spoils the member yet returns
    // true, so its bytes are skipped and the transfer goes on.
    if (decoder && !decoder->Begin(targets_[next_].expected.len)) {
        spoiled_ = decoder->Fault().empty() ? "not decoded" : decoder->Fault();
        file_.reset();
    }
    return true;
}
