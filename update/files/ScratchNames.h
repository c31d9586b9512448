// The endings of every file the updater writes for a while and then renames or deletes. One list,
// so that whatever a killed run leaves behind carries a name the clean-up recognises as its own.
#pragma once
#include <string>

// A checked transfer (or a record being rewritten) waiting beside its target to replace it.
constexpr char kStagingSuffix[] = ".korvane-new";
// A file assembled from an old copy's blocks and fetched ranges. Its bytes need not be a prefix of
// the new file (a cut-off assembly has holes), so a whole-file transfer must never continue it.
constexpr char kDeltaStagingSuffix[] = ".korvane-delta";
// A whole block index, fetched beside the old copy it describes while the plan reads it.
constexpr char kIndexScratchSuffix[] = ".korvane-index";
// A per-version patch, fetched beside the old copy it applies to and deleted once applied.
constexpr char kPatchScratchSuffix[] = ".korvane-patch";
// A replaced file that was still in use, renamed aside under a process-unique id.
constexpr char kSetAsideSuffix[] = ".korvane-old";
// The downloader's bytes in flight, beside a control file or a scratch file.
constexpr char kPartialSuffix[] = ".part";

// Each beside its target, so putting it in place is a rename on the same volume.
inline std::string StagingPath(const std::string& target) { return target + kStagingSuffix; }
inline std::string DeltaStagingPath(const std::string& target) { return target + kDeltaStagingSuffix; }
inline std::string IndexScratchPath(const std::string& oldCopy) { return oldCopy + kIndexScratchSuffix; }
inline std::string PatchScratchPath(const std::string& oldCopy) { return oldCopy + kPatchScratchSuffix; }
inline std::string PartialPath(const std::string& target) { return target + kPartialSuffix; }
