// The facts a release signature vouches for, carried in its signed ("trusted") comment as
// blank-separated key:value fields, e.g.
//   "file:gameFiles.txt version:1.0.1.0 sequence:17 expires:1767225600"
// and for the installer also "sha256:<64 hex digits> size:<bytes>".
#pragma once
#include <cstdint>
#include <string>

struct ReleaseFacts {
    std::string file;         // the name the signature was made for
    std::string version;
    uint64_t sequence = 0;    // grows with every release
    int64_t expires = 0;      // Unix seconds after which the release is refused; 0: never
    std::string sha256;       // empty when the comment names none
    int64_t size = -1;        // -1 when the comment names none
};

// False when a field the updater relies on (file, sequence) is missing, any known field is malformed or
// given twice. Unknown fields (the signing tool's own "timestamp:", say) are ignored.
bool ParseTrustedComment(const std::string& text, ReleaseFacts& facts);
