// The publisher's block index tool, built natively; the same source is built for Windows so a
// test can show that both builds cut and digest a file identically.
//   korvane-blockindex make [--least-group BYTES] FILE INDEX [BLOCK_SIZE [GROUP_BLOCKS]]
//       writes FILE's index (sizes chosen by the file's size, groups of at least BYTES when given;
//       GROUP_BLOCKS 0: no groups) and prints "head_bytes N", the length of the part an updater fetches first
//   korvane-blockindex plan OLD INDEX [COPY TABLE_LEN]
//       prints what an updater holding OLD would fetch; with the compressed copy COPY, led by a frame
//       table of TABLE_LEN bytes, also what it fetches when groups come as their frames ("wire")
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BlockIndex.h"
#include "BlockMatch.h"
#include "FrameChoice.h"
#include "FrameTable.h"

namespace {

#ifdef _WIN32
int Seek(FILE* f, uint64_t at) { return _fseeki64(f, static_cast<long long>(at), SEEK_SET); }
uint64_t Tell(FILE* f) { return static_cast<uint64_t>(_ftelli64(f)); }
#else
int Seek(FILE* f, uint64_t at) { return fseeko(f, static_cast<off_t>(at), SEEK_SET); }
uint64_t Tell(FILE* f) { return static_cast<uint64_t>(ftello(f)); }
#endif

class StdioFile : public ByteFile {
public:
    explicit StdioFile(const char* path) : file_(fopen(path, "rb")) {
        if (file_ && fseek(file_, 0, SEEK_END) == 0) size_ = static_cast<int64_t>(Tell(file_));
    }
    ~StdioFile() override {
        if (file_) fclose(file_);
    }
    bool IsOpen() const { return file_ != nullptr; }
    int64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* data, size_t size) override {
        return file_ && Seek(file_, offset) == 0 && fread(data, 1, size, file_) == size;
    }
    bool WriteAt(uint64_t, const void*, size_t) override { return false; }

private:
    FILE* file_;
    int64_t size_ = -1;
};

// Groups of at least leastBytes (a compressed copy cut at the groups costs less in larger frames), as
// far as groups may grow.
uint32_t GroupBlocksOfAtLeast(uint32_t groupBlocks, uint32_t blockSize, uint64_t leastBytes) {
    while (groupBlocks > 0 && static_cast<uint64_t>(groupBlocks) * blockSize < leastBytes &&
           static_cast<uint64_t>(groupBlocks) * 2 * blockSize <= kLargestBlockSize)
        groupBlocks *= 2;
    return groupBlocks;
}

int Make(const char* path, const char* indexPath, const char* blockSizeText, const char* groupText,
         uint64_t leastGroupBytes) {
    StdioFile file(path);
    if (!file.IsOpen()) return fprintf(stderr, "cannot read %s\n", path), 1;
    const uint32_t blockSize =
        blockSizeText ? static_cast<uint32_t>(strtoul(blockSizeText, nullptr, 10)) : ChooseBlockSize(SizeOrEmpty(file));
    const uint32_t groupBlocks =
        groupText ? static_cast<uint32_t>(strtoul(groupText, nullptr, 10))
                  : GroupBlocksOfAtLeast(ChooseGroupBlocks(SizeOrEmpty(file), blockSize), blockSize, leastGroupBytes);
    BlockIndexBuilder builder(blockSize, groupBlocks);
    std::vector<uint8_t> buffer(4 << 20);
    const uint64_t size = SizeOrEmpty(file);
    for (uint64_t at = 0; at < size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - at));
        if (!file.ReadAt(at, buffer.data(), n)) return fprintf(stderr, "cannot read %s\n", path), 1;
        builder.Add(buffer.data(), n);
        at += n;
    }
    const std::string data = SerializeBlockIndex(builder.Finish());
    BlockIndex check;
    std::string error;
    if (!ParseBlockIndex(data, check, error)) return fprintf(stderr, "index refused: %s\n", error.c_str()), 1;
    FILE* out = fopen(indexPath, "wb");
    if (!out || fwrite(data.data(), 1, data.size(), out) != data.size() || fclose(out) != 0)
        return fprintf(stderr, "cannot write %s\n", indexPath), 1;
    printf("head_bytes %llu\n", static_cast<unsigned long long>(HeadSize(check)));
    return 0;
}

// The copy's frame table, read as an updater reads it (copyPath empty: none).
bool ReadFrames(const char* copyPath, const char* tableText, const BlockIndex& index, FrameTable& frames) {
    StdioFile copy(copyPath);
    const uint64_t tableLen = strtoull(tableText, nullptr, 10);
    std::string table(static_cast<size_t>(std::min<uint64_t>(tableLen, kMaxBlockIndexBytes)), '\0');
    std::string error;
    if (!copy.IsOpen() || !copy.ReadAt(0, &table[0], table.size()) ||
        !ParseFrameTable(table, index, SizeOrEmpty(copy), frames, error))
        return fprintf(stderr, "frame table refused: %s\n", error.c_str()), false;
    return true;
}

int Plan(const char* oldPath, const char* indexPath, const char* copyPath, const char* tableText) {
    StdioFile old(oldPath), indexFile(indexPath);
    const uint64_t indexSize = SizeOrEmpty(indexFile);
    if (!indexFile.IsOpen() || indexSize > kMaxBlockIndexBytes) return fprintf(stderr, "bad index\n"), 1;
    std::string data(static_cast<size_t>(indexSize), '\0');
    BlockIndex index;
    std::string error;
    if (!indexFile.ReadAt(0, &data[0], data.size()) || !ParseBlockIndex(data, index, error))
        return fprintf(stderr, "index refused: %s\n", error.c_str()), 1;
    // As an updater that fetched the head only: block entries count when a group asks for them.
    uint64_t fetched = HeadSize(index);
    BlockIndex known = index;
    if (index.groupBlocks) known.detailed.assign(index.groups.size(), 0);
    DeltaPlan plan;
    if (!old.IsOpen() || !FindOldBlocksByGroups(known, old, StoredIndexDetail(known, data, &fetched), plan))
        return fprintf(stderr, "cannot read %s\n", oldPath), 1;
    printf("index %zu fetched %llu missing %llu ranges %zu blocks %zu block_size %u group_blocks %u", data.size(),
           static_cast<unsigned long long>(index.groupBlocks ? fetched : data.size()),
           static_cast<unsigned long long>(plan.missingBytes), plan.missing.size(), index.blocks.size(),
           index.blockSize, index.groupBlocks);
    if (copyPath) {
        FrameTable frames;
        if (!ReadFrames(copyPath, tableText, known, frames)) return 1;
        TakeFramesWherePay(known, frames, plan);
        printf(" wire %llu table %s frame_ranges %zu", static_cast<unsigned long long>(plan.fetchBytes), tableText,
               plan.packed.size() - static_cast<size_t>(std::count_if(plan.packed.begin(), plan.packed.end(),
                                                                      [](const ByteRange& r) { return r.length == 0; })));
    }
    printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t leastGroupBytes = 0;
    if (argc >= 4 && strcmp(argv[1], "make") == 0 && strcmp(argv[2], "--least-group") == 0) {
        leastGroupBytes = strtoull(argv[3], nullptr, 10);
        argv[3] = argv[1];  // as if called without the option
        argv += 2;
        argc -= 2;
    }
    if (argc >= 4 && argc <= 6 && strcmp(argv[1], "make") == 0)
        return Make(argv[2], argv[3], argc >= 5 ? argv[4] : nullptr, argc == 6 ? argv[5] : nullptr, leastGroupBytes);
    if ((argc == 4 || argc == 6) && strcmp(argv[1], "plan") == 0)
        return Plan(argv[2], argv[3], argc == 6 ? argv[4] : nullptr, argc == 6 ? argv[5] : nullptr);
    fprintf(stderr,
            "usage: korvane-blockindex make [--least-group BYTES] FILE INDEX [BLOCK_SIZE [GROUP_BLOCKS]] | "
            "plan OLD INDEX [COPY TABLE_LEN]\n");
    return 2;
}
