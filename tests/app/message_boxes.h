// Finds a program's message boxes, reads their caption and text, and presses OK, the way a player
// would: the end-to-end tests run the updater as its own process and must answer its boxes.
#pragma once
#include <windows.h>
#include <set>
#include <string>
#include <vector>

namespace apptest {

struct MessageBoxText {
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
};

// Top-level windows of the process with the given class name ("#32770" for message boxes).
std::vector<HWND> WindowsOfProcess(DWORD processId, const char* className);

// Reads every message box the process shows right now, presses its OK button, and returns what it read.
// A box already in answered (a loaded machine may not have closed it yet) is pressed again but not
// read twice; the boxes read are added to answered.
std::vector<MessageBoxText> AnswerMessageBoxes(DWORD processId, std::set<HWND>& answered);

}  // namespace apptest
