// The stamps of a folder's files, read in one listing per folder. Asking each file for its stamp
// costs several system calls per file (under Wine the volume serial alone is a round trip to the
// mount manager, most of a millisecond); a listing costs a few per folder, and tells at the same
// time which listed files are not there at all.
//
// The listing answers only where it answers exactly as opening the file would; everything else is
// left to ReadFileStamp. Both give the same stamp for the same file: the entry's file id is the one
// the file's own handle reports (NTFS: both are the file reference number; Wine: both are the inode),
// and the volume serial is the folder's, which every file in it shares. A caller uses one stamp for
// finding and for keeping a digest.
//
// NTFS caveat: a folder entry's size and times may lag behind a file that another program holds open
// for writing (they are brought up to date when it closes the file), and behind a file with several
// names (hard links) that was changed through another of them. Such a file, if its old entry is still
// what the digest cache recorded, passes as unchanged until its entry is brought up to date; a repair
// check reads every file. A game's files are written only by the updater, through their own names,
// and each is closed before the check.
#pragma once
#include <string>
#include <unordered_map>
#include "FileStamp.h"

class FolderStamps {
public:
    enum Answer {
        kAskTheFile,  // the listing cannot judge this one: ReadFileStamp decides
        kAbsent,      // certainly not there: its folder is missing, or holds no entry of that name
        kStamped,     // the stamp is filled from its folder entry
    };

    // What the folder listing says of the file at path (UTF-8, either separator); the folder is
    // listed on its first question. Only names of printable ASCII that do not end in a dot or a
    // blank, in paths short enough for the plain form, are judged: Windows folds the case of other
    // characters by tables of its own and strips a trailing dot or blank. Folders, links, entries
    // without a file id and names whose folded form is not unique are left to the file too.
    Answer Look(const std::string& path, FileStamp& stamp);

private:
    struct Entry {
        FileStamp stamp;
        bool judged = false;  // a plain file with an id, and the only entry of its folded name
    };
    struct Listing {
        bool usable = false;  // false: the folder could not be read, so every name is asked
        std::unordered_map<std::string, Entry> entries;  // by name (and short name), ASCII folded
    };
    static Listing Read(const std::string& folder);
    std::unordered_map<std::string, Listing> folders_;  // by folder, ASCII folded
    std::string folderKey_, nameKey_;
};
