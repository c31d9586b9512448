// skin_check SKIN_FOLDER: prints what is wrong with a skin folder, one problem a line, and exits
// with 1 when anything is (the build runs it before it compiles the skin into the program).
#include <cstdio>

#include "SkinCheck.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: skin_check SKIN_FOLDER\n");
        return 2;
    }
    std::vector<std::string> errors;
    if (skincheck::CheckSkinFolder(argv[1], errors)) return 0;
    for (const std::string& e : errors) fprintf(stderr, "%s\n", e.c_str());
    return 1;
}
