// Manifest paths come from the server and decide where files are read and written.
#pragma once
#include <string>

// True for a plain relative path that stays inside the folder it is appended to: valid UTF-8, not
// empty, no drive letter or other ':', no leading separator (absolute or UNC), no ".." component, no
// device name (CON, NUL, COM1, CONIN$, ...), no zero byte.
bool IsSafeRelativePath(const std::string& path);

// True when Windows opens this full path and creates its folder without the extended-length form:
// the whole path, its folder and each name within the limits of Utf8Path.h. The game opens its files
// with plain paths, so a file beyond these limits could be written but never used.
bool FitsPlainPathLimits(const std::string& fullPath);
