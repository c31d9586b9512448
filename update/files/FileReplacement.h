// Putting a verified file in place of the old one, also when the old one is in use, and rewriting a
// small record so that a cut-off write leaves it whole.
#pragma once
#include <string>

// Moves staging over target (a read-only target too). Windows refuses to overwrite a file that is
// in use (the running updater itself, a DLL another program has loaded), though it may still be
// renamed: then the old file is renamed aside in the same folder under a name of the updater's own
// (kSetAsideSuffix) and the new one moved in; the old one is deleted at once when it can be, else at
// the next start. The staging file is flushed first and every rename is written through, so a
// power cut leaves either file whole. False, with target untouched, when even the rename is refused.
bool PutInPlace(const std::string& staging, const std::string& target);

// Writes bytes to path through a staging file beside it, flushed, then renamed over the old file
// with the rename written through: a cut-off write leaves the old file or the new one, never a part.
// The staging file goes on failure.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);
