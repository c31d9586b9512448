/*
 * Parses a signature's signed comment into ReleaseFacts by reading blank-separated key:value
 * tokens in turn. Six keys are kept, unknown ones are skipped, and the whole comment is refused on
 * a repeated or malformed known key.
 */
#include "TrustedComment.h"

#include <set>

#include "DecimalCount.h"
#include "Sha256.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool ParseTrustedComment(const std::string& text, ReleaseFacts& facts) {
    // Reset first, so on failure facts holds only the fields read before the bad one.
    facts = ReleaseFacts();
    std::set<std::string> seen;
    bool hasSequence = false;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        size_t end = at;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        // Reached only when the rest of the text was blanks.
        if (end == at) break;
        const std::string field = text.substr(at, end - at);
        at = end;
        // The split is at the first colon, so "version:1:2" gives the value "1:2"; a token with no
        // colon or an empty key is skipped.
        const size_t colon = field.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        const std::string key = field.substr(0, colon), value = field.substr(colon + 1);
        if (key != "file" && key != "version" && key != "sequence" && key != "expires" && key != "sha256" &&
            key != "size")
            continue;
        // A second value could make two readers of the same comment see two different releases.
        if (!seen.insert(key).second || value.empty()) return false;
        int64_t number = 0;
        if (key == "file") {
            facts.file = value;
        } else if (key == "version") {
            facts.version = value;
        } else if (key == "sha256") {
            if (!IsSha256Text(value)) return false;
            facts.sha256 = value;
        } else {
            // sequence, expires and size are all read by ParseCount; sequence is then stored
            // unsigned.
            if (!ParseCount(value, number)) return false;
            if (key == "sequence") {
                facts.sequence = static_cast<uint64_t>(number);
                hasSequence = true;
            } else if (key == "expires") {
                if (number == 0) return false;  // 0 stands for "never" inside; on the wire it would read as 1970
                facts.expires = number;
            } else {
                facts.size = number;
            }
        }
    }
    // Example: "file:gameFiles.txt timestamp:5 sequence:17" passes with sequence 17, while
    // "sequence:17" alone fails because it has no file.
    return !facts.file.empty() && hasSequence;
}
