/*
 * Loads a module manifest from a JSON file into its URLs, flags, assets and search paths, and
 * compares the assets with the installed files. loadFile reads the text and parses it under the
 * depth limit. parseManifest then fills the members, and _HasOnlySafePaths decides whether the
 * assets are kept. genDiff later examines each asset's local file, or each content entry of a
 * compressed asset. It returns the assets whose MD5 or size differ and sums their lengths into
 * totalDiffSize.
 */
#include "ModuleManifest.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdint>
#include <cstdio>

#include "DebugTrace.h"
#include "FileUtils.h"
#include "JsonParse.h"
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
    // A missing field, or one that is not an integer in int64 range (such as "12" given as text),
    // reads as 0.
    return v && v->IsInt64() ? v->GetInt64() : 0;
}

bool IsLiteralTrue(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* v = Member(object, name);
    // Only the JSON literal true counts; 1 or "true" read as false.
    return v && v->IsTrue();
}

// The fields a content entry shares with an asset.
template <typename Record>
void ReadFileFields(const std::string& key, const rapidjson::Value& value, Record& r) {
    r.len = Int64Or0(value, "len");
    r.md5 = StringOr(value, "md5", std::string());
    r.timestamp = Int64Or0(value, "timestamp");
    // path falls back to the key when it is absent or not text; the other text fields fall back to
    // empty.
    r.path = StringOr(value, "path", key);
    r.sha256 = StringOr(value, "sha256", std::string());
}

// What the local copy of one file looks like; each figure is taken once.
struct LocalFile {
    std::string path;
    int64_t size;
    std::string md5;
};

LocalFile Examine(const std::string& installDir, const std::string& relativePath) {
    LocalFile local;
    // relativePath is appended to installDir as it stands, with no separator added.
    local.path = installDir + relativePath;
    local.size = FileSize64(local.path);
    local.md5 = Md5OfFile(local.path);
    return local;
}

// Manifest sizes are outside input; their sum must not overflow.
int64_t SaturatingAdd(int64_t a, int64_t b) {
    // Clamps instead of wrapping: INT64_MAX - 5 plus 10 gives INT64_MAX.
    if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
    if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
    return a + b;
}

bool Differs(const LocalFile& local, const std::string& md5, int64_t len) {
    return local.md5 != md5 || local.size != len;
}

void ReportDifference(const std::string& manifestPath, const LocalFile& local, const std::string& md5, int64_t len,
                      int64_t timestamp, bool contentEntry) {
    DebugTrace("ModuleManifest::genDiff path: %s md5: %s bit.second.md5: %s\n", manifestPath.c_str(),
               local.md5.c_str(), md5.c_str());
    DebugTrace("ModuleManifest::genDiff path: %s len: %lld bit.second.len: %lld\n", manifestPath.c_str(),
               static_cast<long long>(local.size), static_cast<long long>(len));
    long long fTime = FileModifiedTime(local.path) + 60;
    if (contentEntry)
        DebugTrace("ModuleManifest::genDiff path: %s fTime: %lld bit.second.timestamp: %lld\n\n", manifestPath.c_str(),
                   fTime, static_cast<long long>(timestamp));
    else
        DebugTrace("ModuleManifest::genDiff path: %s fTime: %lld valueA.timestamp: %lld\n\n", manifestPath.c_str(),
                   fTime, static_cast<long long>(timestamp));
}

}  // namespace

ModuleManifest::ModuleManifest(const std::string& path) {
    if (!path.empty()) loadFile(path);
}

void ModuleManifest::loadFile(const std::string& path) {
    // A missing file leaves the manifest as it was, with nothing printed.
    if (!FileExists(path)) return;
    std::string text = ReadFileText(path);
    if (text.empty()) {
        // An empty result is printed, and the manifest is left as it was.
        printf("Fail to retrieve local file content: %s\n", path.c_str());
        return;
    }
    rapidjson::Document document;
    rapidjson::ParseResult result = ParseJsonLimited(text.data(), text.size(), document);
    if (result.IsError()) {
        // The excerpt begins one character before the error offset and runs for up to 10
        // characters; an offset past the text gives an empty excerpt.
        size_t from = result.Offset() > 0 ? result.Offset() - 1 : 0;
        std::string excerpt = from < text.size() ? text.substr(from, 10) : std::string();
        printf("File parse error %s at <%s>\n", rapidjson::GetParseError_En(result.Code()), excerpt.c_str());
        return;
    }
    // A valid document whose root is not an object is ignored.
    if (document.IsObject()) parseManifest(document);
}

void ModuleManifest::parseManifest(const rapidjson::Value& root) {
    // Absent URLs keep their earlier values, while both force flags reset to false unless true is
    // given.
    remoteManifestUrl = StringOr(root, "remoteManifestUrl", remoteManifestUrl);
    forceUpdate = IsLiteralTrue(root, "forceUpdate");
    forceAlert = IsLiteralTrue(root, "forceAlert");
    packageUrl = StringOr(root, "packageUrl", packageUrl);
    // A non-empty packageUrl is made to end in '/'.
    if (!packageUrl.empty() && packageUrl.back() != '/') packageUrl += '/';

    const rapidjson::Value* list = Member(root, "assets");
    if (list && list->IsObject()) {
        for (rapidjson::Value::ConstMemberIterator it = list->MemberBegin(); it != list->MemberEnd(); ++it) {
            std::string key = Text(it->name);
            // The first asset under a key wins: duplicate keys in the JSON, and keys already held
            // from an earlier load, are not replaced.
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
        // Only the assets are dropped; URLs, flags and search paths read above stay, and loaded is
        // not set.
        assets.clear();
        return;
    }
    loaded = true;
}

Asset ModuleManifest::parseAsset(const std::string& key, const rapidjson::Value& value) {
    Asset asset;
    if (!value.IsObject()) {
        asset.path = key;
        // A non-object asset keeps only its key as path.
        return asset;
    }
    ReadFileFields(key, value, asset);
    asset.compressed = IsLiteralTrue(value, "compressed");
    const rapidjson::Value* state = Member(value, "downloadState");
    // downloadState must be a JSON int; anything else reads as 0.
    asset.downloadState = state && state->IsInt() ? state->GetInt() : 0;
    const rapidjson::Value* content = Member(value, "content");
    if (content && content->IsObject()) {
        for (rapidjson::Value::ConstMemberIterator it = content->MemberBegin(); it != content->MemberEnd(); ++it) {
            std::string entryKey = Text(it->name);
            // As with assets, the first content entry under a key wins.
            if (asset.content.find(entryKey) != asset.content.end()) continue;
            ContentEntry entry;
            entry.path = entryKey;
            // A non-object entry keeps its key as path and nothing else.
            if (it->value.IsObject()) ReadFileFields(entryKey, it->value, entry);
            asset.content.emplace(entryKey, entry);
        }
    }
    return asset;
}

bool ModuleManifest::_HasOnlySafePaths() const {
    // The check stops at the first bad key or path and traces which asset held it.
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
    DiffMap diff;
    int64_t total = 0;
    const std::string installDir = GetInstallDir();
    for (const auto& item : assets) {
        const Asset& a = item.second;
        bool differs = false;
        // A compressed asset is judged by its content entries alone, and the first differing entry
        // settles it; the asset's own md5 and len are not compared.
        if (a.compressed) {
            for (const auto& entry : a.content) {
                const ContentEntry& c = entry.second;
                LocalFile local = Examine(installDir, c.path);
                if (Differs(local, c.md5, c.len)) {
                    ReportDifference(c.path, local, c.md5, c.len, c.timestamp, true);
                    differs = true;
                    break;
                }
            }
        } else {
            LocalFile local = Examine(installDir, a.path);
            if (Differs(local, a.md5, a.len)) {
                ReportDifference(a.path, local, a.md5, a.len, a.timestamp, false);
                differs = true;
            }
        }
        if (differs) {
            diff.emplace(item.first, a);
            // The asset's own len is summed even when its content entries decided the difference.
            total = SaturatingAdd(total, a.len);
        }
    }
    DebugTrace("ModuleManifest::genDiff diff_map\n");
    for (const auto& item : diff) DebugTrace("ModuleManifest::genDiff %s\n", item.first.c_str());
    // totalDiffSize is set only here, after every asset is examined.
    totalDiffSize = total;
    return diff;
}
