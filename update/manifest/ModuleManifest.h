// The server's file manifest and its comparison with the files in the installation folder.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <rapidjson/fwd.h>

class DigestCache;

struct ContentEntry {
    int64_t len = 0;
    std::string md5;
    int64_t timestamp = 0;
    std::string path;
    std::string sha256;  // empty when the manifest gives none
};

// How a patch is made: records over the old copy ("KVPATCH1", the offer names no kind), or one zstd
// frame that takes the old copy as its prefix (the offer's "patchKind" is "zstd").
enum class PatchKind { kRecords, kZstdPrefix };

// A patch on the mirror that turns one older version of a file (its size and MD5) into this one.
struct PatchOffer {
    PatchKind kind = PatchKind::kRecords;
    int64_t oldLen = 0;
    std::string oldMd5;
    std::string path;  // on the mirror, relative as a file's path
    int64_t len = 0;
    std::string md5;
    std::string sha256;  // empty when the manifest gives none
};

struct Asset {
    int64_t len = 0;
    int64_t timestamp = 0;
    std::string md5;
    std::string path;
    std::string sha256;  // empty when the manifest gives none
    bool compressed = false;
    int downloadState = 0;
    std::unordered_map<std::string, ContentEntry> content;
    // The file's block index on the mirror, for fetching only its changed parts; empty when the
    // manifest names none (or names it incompletely), and the file is then fetched whole.
    std::string blockIndex;
    int64_t blockIndexLen = 0;
    std::string blockIndexMd5;
    int64_t blockIndexHeadLen = 0;  // 0: no head named, the whole index is fetched
    std::string blockIndexHeadMd5;
    // Patches from older versions; incomplete offers and those of a kind this updater does not know are left out.
    std::vector<PatchOffer> patches;
    // Where the file also lies inside a pack on the mirror (its len bytes from packOffset on), so
    // many small files come in one range request; empty and -1 when the manifest names none.
    std::string pack;
    int64_t packOffset = -1;
    // The file's zstd-compressed copy on the mirror, fetched in its place where it is quicker; empty
    // when the manifest names none (or names it incompletely).
    std::string zstd;
    int64_t zstdLen = 0;
    std::string zstdSha256;
    // The length of the frame table leading the copy (its frames then align to the block index's
    // groups); 0: none.
    int64_t zstdTableLen = 0;
    // Where the file also lies as its own zstd frames inside a compressed pack (zstdPackLen bytes from
    // zstdPackOffset on); empty, -1 and 0 when the manifest names none (or names it incompletely).
    std::string zstdPack;
    int64_t zstdPackOffset = -1;
    int64_t zstdPackLen = 0;
};

typedef std::unordered_map<std::string, Asset> DiffMap;

class ModuleManifest {
public:
    explicit ModuleManifest(const std::string& path = std::string());

    // Reads and parses a manifest file; loaded tells the outcome.
    void loadFile(const std::string& path);
    // Parses a manifest already in memory; loaded tells the outcome.
    void loadText(const std::string& text);
    void parseManifest(const rapidjson::Value& root);
    Asset parseAsset(const std::string& key, const rapidjson::Value& value);

    // The assets whose local file differs (digest first, then size), and their summed len. A file
    // whose size already differs needs no digest (its log line shows an empty one).
    DiffMap genDiff();
    // Digests genDiff may take from, and keeps what it computes in; null (the default): none.
    void useDigestCache(DigestCache* cache) { digestCache_ = cache; }

    bool loaded = false;
    bool forceUpdate = false;
    bool forceAlert = false;
    int64_t totalDiffSize = 0;
    std::string packageUrl;
    std::string remoteManifestUrl;
    // The game team's cap on the download rate in KiB/s ("downloadLimit"); 0: none.
    int64_t downloadLimitKiB = 0;
    std::unordered_map<std::string, Asset> assets;
    std::vector<std::string> searchPaths;

private:
    bool _HasOnlySafePaths() const;
    DigestCache* digestCache_ = nullptr;
};
