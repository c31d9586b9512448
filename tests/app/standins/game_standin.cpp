// Stands in for "Game.exe": records how it was started and ends at once.
#include "run_record.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    standin::RecordStart();
    return 0;
}
