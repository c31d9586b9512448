#include "ModuleManifest.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DebugTrace.h"
#include "DigestCache.h"
#include "FileUtils.h"
#include "FolderStamps.h"
#include "JsonParse.h"
#include "ParallelDigest.h"
#include "PathSafety.h"
#include "Utf8Path.h"

namespace {

const rapidjson::Value* Member(const rapidjson::Value& object, const char* name) {
    rapidjson::Value::ConstMemberIterator it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

std::string Text(const rapidjson::Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

std::string StringOr(const rapidjson::Value& object, const char* name, const std::string& fallback) {
    const rapidjson::Value* v = Member(object, name);
    return v && v->IsString() ? Text(*v) : fallback;
}

int64_t Int64Or0(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* v = Member(object, name);
    return v && v->IsInt64() ? v->GetInt64() : 0;
}

bool IsLiteralTrue(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* v = Member(object, name);
    return v && v->IsTrue();
}

// The fields a content entry shares with an asset.
template <typename Record>
void ReadFileFields(const std::string& key, const rapidjson::Value& value, Record& r) {
    r.len = Int64Or0(value, "len");
    r.md5 = StringOr(value, "md5", std::string());
    r.timestamp = Int64Or0(value, "timestamp");
    r.path = StringOr(value, "path", key);
    r.sha256 = StringOr(value, "sha256", std::string());
}

// All three members or none: an index that cannot be checked is not used.
void ReadBlockIndexFields(const rapidjson::Value& value, Asset& asset) {
    const std::string path = StringOr(value, "blockIndex", std::string());
    const int64_t len = Int64Or0(value, "blockIndexLen");
    const std::string md5 = StringOr(value, "blockIndexMd5", std::string());
    if (path.empty() || len <= 0 || md5.size() != 32 || !IsSafeRelativePath(path)) return;
    asset.blockIndex = path;
    asset.blockIndexLen = len;
    asset.blockIndexMd5 = md5;
    // The head of a grouped index, both or neither; without it the whole index is fetched.
    const int64_t headLen = Int64Or0(value, "blockIndexHeadLen");
    const std::string headMd5 = StringOr(value, "blockIndexHeadMd5", std::string());
    if (headLen <= 0 || headLen > len || headMd5.size() != 32) return;
    asset.blockIndexHeadLen = headLen;
    asset.blockIndexHeadMd5 = headMd5;
}

// Offers that cannot be checked (no size, no digest, a path that leaves the mirror folder) or applied (an
// unknown kind) are not used.
void ReadPatchOffers(const rapidjson::Value& value, Asset& asset) {
    const rapidjson::Value* list = Member(value, "patches");
    if (!list || !list->IsArray()) return;
    for (rapidjson::Value::ConstValueIterator it = list->Begin(); it != list->End(); ++it) {
        if (!it->IsObject()) continue;
        PatchOffer offer;
        offer.oldLen = Int64Or0(*it, "oldLen");
        offer.oldMd5 = StringOr(*it, "oldMd5", std::string());
        offer.path = StringOr(*it, "patch", std::string());
        offer.len = Int64Or0(*it, "patchLen");
        offer.md5 = StringOr(*it, "patchMd5", std::string());
        offer.sha256 = StringOr(*it, "patchSha256", std::string());
        // A kind this updater cannot apply would only be fetched to be thrown away.
        const rapidjson::Value* kind = Member(*it, "patchKind");
        if (kind) {
            if (!kind->IsString() || Text(*kind) != "zstd") continue;
            offer.kind = PatchKind::kZstdPrefix;
        }
        if (offer.oldLen <= 0 || offer.oldMd5.size() != 32 || offer.path.empty() || !IsSafeRelativePath(offer.path) ||
            offer.len <= 0 || offer.md5.size() != 32 || (!offer.sha256.empty() && offer.sha256.size() != 64))
            continue;
        asset.patches.push_back(offer);
    }
}

// Both members, a pack path that stays on the mirror and a file with bytes to cut from it, or
// neither: the file is then fetched on its own, as by updaters that know no packs.
void ReadPackFields(const rapidjson::Value& value, Asset& asset) {
    const std::string pack = StringOr(value, "pack", std::string());
    const rapidjson::Value* offset = Member(value, "packOffset");
    if (pack.empty() || !offset || !offset->IsInt64() || offset->GetInt64() < 0 || asset.len <= 0 ||
        offset->GetInt64() > INT64_MAX - asset.len || !IsSafeRelativePath(pack))
        return;
    asset.pack = pack;
    asset.packOffset = offset->GetInt64();
}

// All three or none: a copy that cannot be checked is not fetched.
void ReadCompressedCopyFields(const rapidjson::Value& value, Asset& asset) {
    const std::string path = StringOr(value, "zstd", std::string());
    const int64_t len = Int64Or0(value, "zstdLen");
    const std::string sha256 = StringOr(value, "zstdSha256", std::string());
    if (path.empty() || len <= 0 || sha256.size() != 64 || !IsSafeRelativePath(path)) return;
    asset.zstd = path;
    asset.zstdLen = len;
    asset.zstdSha256 = sha256;
    // Its leading frame table, which lets a delta fetch groups compressed; out of bounds: no table.
    const int64_t table = Int64Or0(value, "zstdTableLen");
    if (table > 0 && table < len) asset.zstdTableLen = table;
}

// All three or none, and frames no longer than the file stored in zstd's raw blocks: a hostile length
// could otherwise make a small file's range as long as it liked.
void ReadCompressedPackFields(const rapidjson::Value& value, Asset& asset) {
    const std::string pack = StringOr(value, "zstdPack", std::string());
    const rapidjson::Value* offset = Member(value, "zstdPackOffset");
    const int64_t len = Int64Or0(value, "zstdPackLen");
    if (pack.empty() || !offset || !offset->IsInt64() || offset->GetInt64() < 0 || asset.len <= 0 || len <= 0 ||
        (len > 1024 && len - 1024 - asset.len > asset.len / 128) || offset->GetInt64() > INT64_MAX - len ||
        !IsSafeRelativePath(pack))
        return;
    asset.zstdPack = pack;
    asset.zstdPackOffset = offset->GetInt64();
    asset.zstdPackLen = len;
}

// What the local copy of one file looks like; each figure is taken once.
struct LocalFile {
    std::string path;  // where it was asked for or has to be digested
    int64_t size = 0;
    int64_t modified = 0;  // seconds since 1970, 0 when missing
    std::string md5;  // empty for a missing file, and where the size alone showed a difference
};

// One file the comparison looks at: a plain asset or an entry of a compressed one.
struct FileCheck {
    FileCheck(const std::string& path, const std::string& digest, int64_t size, int64_t time)
        : relativePath(&path), md5(&digest), len(size), timestamp(time) {}
    const std::string* relativePath;
    const std::string* md5;
    int64_t len;
    int64_t timestamp;
    LocalFile local;
    FileStamp stamp;
    bool stamped = false;
    bool digestNeeded = false;
};

// The cache's name for a file: its path as the manifest gives it, one kind of separator.
std::string CacheKey(const std::string& relativePath) { return ReplaceAll(relativePath, "/", "\\"); }

// Size and stamp from the file system; the digest too when the cache holds it for that stamp.
// Whether the digest must still be computed is left in digestNeeded. The local path is kept only
// where a file is asked or digested: most of a big manifest's files are answered by their folder.
void ExamineMetadata(const std::string& installDir, const DigestCache* cache, FolderStamps& folders,
                     std::string& path, FileCheck& check) {
    LocalFile& local = check.local;
    path.assign(installDir).append(*check.relativePath);
    bool missing = false;
    switch (folders.Look(path, check.stamp)) {
        case FolderStamps::kAbsent:
            missing = true;
            break;
        case FolderStamps::kStamped:
            check.stamped = true;
            break;
        case FolderStamps::kAskTheFile:
            local.path = path;
            check.stamped = ReadFileStamp(local.path, check.stamp, &missing);
            break;
    }
    if (check.stamped) {
        local.size = check.stamp.size;
        local.modified = UnixSeconds(check.stamp.writeTime);
    } else if (!missing) {
        local.size = FileSize64(local.path);
        local.modified = FileModifiedTime(local.path);
    }
    // A negative len leaves the size unknown: then only the digest can tell.
    if (check.len >= 0 && local.size != check.len) return;
    if (!check.stamped) {
        check.digestNeeded = !missing && FileExists(local.path);
        return;
    }
    if (cache) local.md5 = cache->Find(CacheKey(*check.relativePath), check.stamp);
    check.digestNeeded = local.md5.empty();
    if (check.digestNeeded) local.path = path;
}

// Manifest sizes are outside input: an unknown (negative) size counts as 0, and the sum of huge
// ones stops at the largest value instead of wrapping.
int64_t AddSize(int64_t total, int64_t len) {
    if (len <= 0) return total;
    return total > INT64_MAX - len ? INT64_MAX : total + len;
}

// A negative len says the size is unknown: then only the digest decides.
bool Differs(const LocalFile& local, const std::string& md5, int64_t len) {
    return local.md5 != md5 || (len >= 0 && local.size != len);
}

void ReportDifference(const std::string& manifestPath, const LocalFile& local, const std::string& md5, int64_t len,
                      int64_t timestamp, bool contentEntry) {
    DebugTrace("ModuleManifest::genDiff path: %s md5: %s bit.second.md5: %s\n", manifestPath.c_str(),
               local.md5.c_str(), md5.c_str());
    DebugTrace("ModuleManifest::genDiff path: %s len: %lld bit.second.len: %lld\n", manifestPath.c_str(),
               static_cast<long long>(local.size), static_cast<long long>(len));
    long long fTime = local.modified + 60;
    if (contentEntry)
        DebugTrace("ModuleManifest::genDiff path: %s fTime: %lld bit.second.timestamp: %lld\n\n", manifestPath.c_str(),
                   fTime, static_cast<long long>(timestamp));
    else
        DebugTrace("ModuleManifest::genDiff path: %s fTime: %lld valueA.timestamp: %lld\n\n", manifestPath.c_str(),
                   fTime, static_cast<long long>(timestamp));
}


// The checks of every listed file, and per asset the run of them that is its own.
struct ListedFileChecks {
    std::vector<FileCheck> checks;
    std::vector<std::pair<size_t, size_t>> ranges;  // per asset in the map's order, its checks [first, last)
};

// What the file system (and the cache) tells of each listed file: a plain asset's file, or a
// compressed asset's entries up to the first one known to differ without a digest.
ListedFileChecks ExamineListedFiles(const std::unordered_map<std::string, Asset>& assets, const std::string& installDir,
                                    const DigestCache* cache) {
    ListedFileChecks listed;
    FolderStamps folders;
    std::string scratch;
    listed.checks.reserve(assets.size());
    listed.ranges.reserve(assets.size());
    for (const auto& item : assets) {
        const Asset& a = item.second;
        const size_t first = listed.checks.size();
        if (a.compressed) {
            for (const auto& entry : a.content) {
                const ContentEntry& c = entry.second;
                listed.checks.emplace_back(c.path, c.md5, c.len, c.timestamp);
                ExamineMetadata(installDir, cache, folders, scratch, listed.checks.back());
                // An entry known to differ without a digest ends what this asset needs examined.
                if (!listed.checks.back().digestNeeded && Differs(listed.checks.back().local, c.md5, c.len)) break;
            }
        } else {
            listed.checks.emplace_back(a.path, a.md5, a.len, a.timestamp);
            ExamineMetadata(installDir, cache, folders, scratch, listed.checks.back());
        }
        listed.ranges.emplace_back(first, listed.checks.size());
    }
    return listed;
}

// The digests no stamp or cache could answer, computed all at once.
void DigestWhereNeeded(std::vector<FileCheck>& checks) {
    std::vector<size_t> pending;
    std::vector<std::string> paths;
    std::vector<int64_t> sizes;
    for (size_t i = 0; i < checks.size(); ++i) {
        if (!checks[i].digestNeeded) continue;
        pending.push_back(i);
        paths.push_back(checks[i].local.path);
        sizes.push_back(checks[i].local.size);
    }
    const std::vector<std::string> digests = DigestFiles(paths, sizes);
    for (size_t i = 0; i < pending.size(); ++i) checks[pending[i]].local.md5 = digests[i];
}

// Every digest of a stamped file, for the next run.
void KeepDigests(const std::vector<FileCheck>& checks, uint64_t now, DigestCache& cache) {
    for (const FileCheck& check : checks)
        if (check.stamped && !check.local.md5.empty())
            cache.Keep(CacheKey(*check.relativePath), check.stamp, check.local.md5, now);
}

// The assets with a file that differs, each logged once, and their summed size into total.
DiffMap CollectDifferences(const std::unordered_map<std::string, Asset>& assets, const ListedFileChecks& listed,
                           int64_t& total) {
    DiffMap diff;
    total = 0;
    size_t at = 0;
    for (const auto& item : assets) {
        const Asset& a = item.second;
        const std::pair<size_t, size_t> range = listed.ranges[at++];
        for (size_t i = range.first; i < range.second; ++i) {
            const FileCheck& check = listed.checks[i];
            if (!Differs(check.local, *check.md5, check.len)) continue;
            ReportDifference(*check.relativePath, check.local, *check.md5, check.len, check.timestamp, a.compressed);
            diff.emplace(item.first, a);
            total = AddSize(total, a.len);
            break;
        }
    }
    return diff;
}

}  // namespace

ModuleManifest::ModuleManifest(const std::string& path) {
    if (!path.empty()) loadFile(path);
}

void ModuleManifest::loadFile(const std::string& path) {
    if (!FileExists(path)) return;
    // Every byte: the signature covers them all, and a zero byte must not hide what follows it.
    std::string text = ReadWholeFile(path);
    if (text.empty()) {
        printf("Fail to retrieve local file content: %s\n", path.c_str());
        return;
    }
    loadText(text);
}

void ModuleManifest::loadText(const std::string& text) {
    rapidjson::Document document;
    rapidjson::ParseResult result = ParseJsonLimited(text.data(), text.size(), document);
    if (result.IsError()) {
        size_t from = result.Offset() > 0 ? result.Offset() - 1 : 0;
        std::string excerpt = from < text.size() ? text.substr(from, 10) : std::string();
        printf("File parse error %s at <%s>\n", rapidjson::GetParseError_En(result.Code()), excerpt.c_str());
        return;
    }
    if (document.IsObject()) parseManifest(document);
}

void ModuleManifest::parseManifest(const rapidjson::Value& root) {
    remoteManifestUrl = StringOr(root, "remoteManifestUrl", remoteManifestUrl);
    forceUpdate = IsLiteralTrue(root, "forceUpdate");
    forceAlert = IsLiteralTrue(root, "forceAlert");
    downloadLimitKiB = Int64Or0(root, "downloadLimit");
    if (downloadLimitKiB < 0) downloadLimitKiB = 0;
    packageUrl = StringOr(root, "packageUrl", packageUrl);
    if (!packageUrl.empty() && packageUrl.back() != '/') packageUrl += '/';

    const rapidjson::Value* list = Member(root, "assets");
    if (list && list->IsObject()) {
        assets.reserve(assets.size() + list->MemberCount());
        for (rapidjson::Value::ConstMemberIterator it = list->MemberBegin(); it != list->MemberEnd(); ++it) {
            std::string key = Text(it->name);
            if (assets.find(key) == assets.end()) assets.emplace(key, parseAsset(key, it->value));
        }
    }
    list = Member(root, "searchPaths");
    if (list && list->IsArray()) {
        for (rapidjson::Value::ConstValueIterator it = list->Begin(); it != list->End(); ++it)
            if (it->IsString()) searchPaths.push_back(Text(*it));
    }

    // The paths decide where files are read and later written: one that leaves the
    // installation folder makes the whole manifest untrustworthy.
    if (!_HasOnlySafePaths()) {
        assets.clear();
        return;
    }
    loaded = true;
}

Asset ModuleManifest::parseAsset(const std::string& key, const rapidjson::Value& value) {
    Asset asset;
    if (!value.IsObject()) {
        asset.path = key;
        return asset;
    }
    ReadFileFields(key, value, asset);
    asset.compressed = IsLiteralTrue(value, "compressed");
    ReadBlockIndexFields(value, asset);
    ReadPatchOffers(value, asset);
    ReadPackFields(value, asset);
    ReadCompressedCopyFields(value, asset);
    ReadCompressedPackFields(value, asset);
    const rapidjson::Value* state = Member(value, "downloadState");
    asset.downloadState = state && state->IsInt() ? state->GetInt() : 0;
    const rapidjson::Value* content = Member(value, "content");
    if (content && content->IsObject()) {
        for (rapidjson::Value::ConstMemberIterator it = content->MemberBegin(); it != content->MemberEnd(); ++it) {
            std::string entryKey = Text(it->name);
            if (asset.content.find(entryKey) != asset.content.end()) continue;
            ContentEntry entry;
            entry.path = entryKey;
            if (it->value.IsObject()) ReadFileFields(entryKey, it->value, entry);
            asset.content.emplace(entryKey, entry);
        }
    }
    return asset;
}

bool ModuleManifest::_HasOnlySafePaths() const {
    for (const auto& a : assets) {
        // Keys are logged and may become paths; text that is not UTF-8 could not be opened, and would
        // fail only later, at download, with no mirror tried after it.
        if (!IsValidUtf8(a.first)) {
            DebugTrace("ModuleManifest unsafe path: an asset key is not UTF-8\n");
            return false;
        }
        if (!IsSafeRelativePath(a.second.path)) {
            DebugTrace("ModuleManifest unsafe path in asset %s: %s\n", a.first.c_str(), a.second.path.c_str());
            return false;
        }
        for (const auto& c : a.second.content) {
            if (!IsValidUtf8(c.first)) {
                DebugTrace("ModuleManifest unsafe path: a content key of asset %s is not UTF-8\n", a.first.c_str());
                return false;
            }
            if (!IsSafeRelativePath(c.second.path)) {
                DebugTrace("ModuleManifest unsafe path in asset %s: %s\n", a.first.c_str(), c.second.path.c_str());
                return false;
            }
        }
    }
    return true;
}

DiffMap ModuleManifest::genDiff() {
    // First what the file system tells of every listed file, then the digests still needed, all at
    // once, then the verdicts asset by asset in the map's order.
    ListedFileChecks listed = ExamineListedFiles(assets, GetInstallDir(), digestCache_);
    DigestWhereNeeded(listed.checks);
    if (digestCache_) KeepDigests(listed.checks, FileTimeNow(), *digestCache_);
    int64_t total = 0;
    DiffMap diff = CollectDifferences(assets, listed, total);
    DebugTrace("ModuleManifest::genDiff diff_map\n");
    for (const auto& item : diff) DebugTrace("ModuleManifest::genDiff %s\n", item.first.c_str());
    totalDiffSize = total;
    return diff;
}
