// Feeds the markup parser mutated skin documents in every load encoding and walks whatever it
// accepts. Usage: markup_fuzz [inputs] [seed]. Prints how many inputs ran and how long it took;
// a crash leaves the input that caused it in markup-fuzz-crash.bin.
// markup_fuzz --check-guard reads one byte past a block and must crash: proof the guard heap is on.
// Every eighth accepted document is also built into controls, laid out, painted and given input, so
// that the attribute values of every control class meet the same hostile bytes.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DialogBuilder.h"
#include "PaintManager.h"
#include "controls/Control.h"
#include "core/Markup.h"
#include "core/UIString.h"
#include "render/Dib32.h"
#include "markup_fuzz_seeds.h"
#include "fuzz_random.h"

using SkinUI::CMarkup;
using SkinUI::CMarkupNode;

namespace {

std::string g_current;

LONG WINAPI SaveCrashingInput(EXCEPTION_POINTERS* info) {
    FILE* f = fopen("markup-fuzz-crash.bin", "wb");
    if (f) {
        fwrite(g_current.data(), 1, g_current.size(), f);
        fclose(f);
    }
    fprintf(stderr, "markup_fuzz: exception 0x%08lX; input saved to markup-fuzz-crash.bin (%u bytes)\n",
            info->ExceptionRecord->ExceptionCode, static_cast<unsigned>(g_current.size()));
    return EXCEPTION_EXECUTE_HANDLER;
}

std::string Mutate(std::string input, Random& random, const std::vector<std::string>& seeds,
                   const std::vector<std::string>& tokens) {
    if (random.Below(3) == 0) {
        // Gentle: text that keeps most documents parseable, so accepted trees get walked too.
        static const char* const gentle[] = {"&amp;", "&quot;", "&", " ", "  ", "\t", "\x81", "\xFE", "中", "\x95\x5C"};
        std::vector<size_t> openings;  // just after an opening quote or a ">": inside values and texts
        bool inValue = false;
        for (size_t i = 0; i < input.size(); ++i) {
            if (input[i] == '"') inValue = !inValue;
            if ((input[i] == '"' && inValue) || (input[i] == '>' && !inValue)) openings.push_back(i + 1);
        }
        std::vector<size_t> chosen;
        for (size_t n = 1 + random.Below(3); n > 0; --n)
            chosen.push_back(openings.empty() ? random.Below(input.size() + 1) : openings[random.Below(openings.size())]);
        std::sort(chosen.rbegin(), chosen.rend());  // back to front, so earlier places stay where they were
        for (size_t at : chosen) input.insert(at, gentle[random.Below(sizeof(gentle) / sizeof(gentle[0]))]);
        return input;
    }
    int rounds = 1 + static_cast<int>(random.Below(4));
    for (int i = 0; i < rounds; ++i) {
        size_t at = random.Below(input.size() + 1);
        switch (random.Below(12)) {
            case 0:
                if (!input.empty()) input[random.Below(input.size())] ^= static_cast<char>(1 << random.Below(8));
                break;
            case 1:
                input.insert(at, tokens[random.Below(tokens.size())]);
                break;
            case 2:
                input.erase(at, random.Below(16));
                break;
            case 3:
                if (!input.empty()) input[random.Below(input.size())] = tokens[random.Below(tokens.size())][0];
                break;
            case 4: {
                size_t length = random.Below(32);
                input.insert(at, input.substr(random.Below(input.size() + 1), length));
                break;
            }
            case 5:
            case 6:
            case 7: {
                const std::string& other = seeds[random.Below(seeds.size())];
                input.insert(at, other.substr(random.Below(other.size() + 1), random.Below(64)));
                break;
            }
            case 8:
                input.resize(random.Below(input.size() + 1));
                break;
            default:  // a token at a random place, the most common way a skin goes wrong
                input.insert(at, tokens[random.Below(tokens.size())]);
                break;
        }
        if (input.size() > 1 << 16) input.resize(1 << 16);
    }
    return input;
}

// Little- or big-endian UTF-16 of the input's bytes taken as code units, sometimes with an odd tail.
std::string AsUtf16(const std::string& input, Random& random) {
    bool bigEndian = random.Below(2) == 0;
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    if (random.Below(8) == 0) bytes.clear();
    for (unsigned char c : input) {
        unsigned unit = random.Below(256) == 0 ? 0x4E00 + c : c;
        char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    if (random.Below(4) == 0) bytes += 'x';
    return bytes;
}

// Reads everything the parser offers; any fault shows up as an exception or a broken invariant.
size_t Walk(CMarkup& markup, Random& random, size_t limit) {
    size_t visited = 0;
    std::vector<CMarkupNode> pending;
    if (markup.GetRoot().IsValid()) pending.push_back(markup.GetRoot());
    char buffer[16];
    while (!pending.empty()) {
        CMarkupNode node = pending.back();
        pending.pop_back();
        if (++visited > limit) {
            fprintf(stderr, "markup_fuzz: more elements than the document could hold\n");
            exit(2);
        }
        size_t sum = strlen(node.GetName()) + strlen(node.GetValue());
        for (int i = 0; i < node.GetAttributeCount(); ++i) {
            sum += strlen(node.GetAttributeName(i)) + strlen(node.GetAttributeValue(i));
            sum += strlen(node.GetAttributeValue(node.GetAttributeName(i)));
            size_t size = random.Below(sizeof(buffer) + 1);
            memset(buffer, '#', sizeof(buffer));
            node.GetAttributeValue(i, buffer, size);
            if (size > 0 && !memchr(buffer, '\0', size)) {
                fprintf(stderr, "markup_fuzz: attribute copy left unterminated\n");
                exit(2);
            }
        }
        node.GetChild("Label");
        (void)sum;
        if (node.GetSibling().IsValid()) pending.push_back(node.GetSibling());
        if (node.GetChild().IsValid()) pending.push_back(node.GetChild());
    }
    return visited;
}

// Builds the document's controls with a window-less manager, lays them out at a random size, paints
// them and sends input to the controls at random points. Returns the number of controls reached.
size_t BuildAndUse(const std::string& bytes, int mode, Random& random) {
    static SkinUI::CPaintManagerUI* manager = nullptr;
    static int uses = 0;
    // A fresh manager now and then: each build adds the document's fonts and pictures to it.
    if (!manager || ++uses % 64 == 0) {
        delete manager;
        manager = new SkinUI::CPaintManagerUI;
    }
    SkinUI::CDialogBuilder builder;
    const int encoding = mode == 3 ? SkinUI::XmlEncodingAnsi : mode;
    if (!builder.GetMarkup()->LoadFromMem(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                                          encoding))
        return 0;
    SkinUI::CControlUI* root = builder.Create(nullptr, manager, nullptr);
    if (!root) return 0;
    manager->InitControls(root);
    const int w = static_cast<int>(random.Below(700)), h = static_cast<int>(random.Below(400));
    root->SetPos({0, 0, w, h});
    SkinUI::ScratchDib canvas(nullptr, 64, 64);
    const RECT paint = {0, 0, 64, 64};
    if (canvas.ok()) root->DoPaint(canvas.dc, paint);
    size_t reached = 0;
    static const int kinds[] = {SkinUI::MouseEnter, SkinUI::MouseMove, SkinUI::ButtonDown, SkinUI::MouseMove,
                                SkinUI::ButtonUp, SkinUI::DoubleClick, SkinUI::ScrollWheel, SkinUI::KeyDown,
                                SkinUI::TimerTick, SkinUI::MouseLeave, SkinUI::FocusGained, SkinUI::FocusLost};
    for (int i = 0; i < 8; ++i) {
        POINT pt = {static_cast<LONG>(random.Below(w + 20)) - 10, static_cast<LONG>(random.Below(h + 20)) - 10};
        SkinUI::CControlUI* control = manager->FindSubControlByPoint(root, pt);
        if (!control) continue;
        ++reached;
        for (int kind : kinds) {
            SkinUI::TEventUI event = {};
            event.kind = kind;
            event.sender = control;
            event.mousePos = kind == SkinUI::MouseMove ? POINT{pt.x + static_cast<LONG>(random.Below(200)) - 100, pt.y}
                                                       : pt;
            event.key = static_cast<char>(random.Next());
            event.wParam = random.Below(4) == 0 ? random.Next() : random.Below(2);
            control->Event(event);
        }
        if (canvas.ok()) root->DoPaint(canvas.dc, paint);
    }
    delete root;
    return reached;
}

// The string type on the same hostile bytes: searches and edits on whole characters.
void ExerciseString(const std::string& input, Random& random) {
    std::string text = input.substr(0, input.find('\0'));
    SkinUI::CUIString s(text.c_str());
    s.Find(static_cast<char>(random.Next()), static_cast<int>(random.Below(text.size() + 2)) - 1);
    s.Find(text.substr(random.Below(text.size() + 1), 3).c_str(), static_cast<int>(random.Below(text.size() + 1)));
    s.ReverseFind('\\');
    s.CompareNoCase(text.c_str() + random.Below(text.size() + 1));
    s.Replace("<", "&lt;");
    s.MakeUpper();
    s.Mid(static_cast<int>(random.Below(text.size() + 2)) - 1, static_cast<int>(random.Below(80)) - 1);
    s.SmallFormat("%s", text.c_str());
    s.Format("%s%s", s.GetData(), s.GetData());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "--check-guard") == 0) {
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        volatile int size = 5;
        volatile char* block = static_cast<char*>(malloc(size));
        printf("read past the block: %d\n", block[size]);
        return 0;
    }
    long inputs = argc > 1 ? atol(argv[1]) : 300000;
    Random random{argc > 2 ? static_cast<uint32_t>(strtoul(argv[2], nullptr, 10)) : 20261213u};
    if (random.state == 0) random.state = 1;
    SetUnhandledExceptionFilter(SaveCrashingInput);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);

    const std::vector<std::string> seeds = MarkupFuzzSeeds();
    const std::vector<std::string> tokens = MarkupFuzzTokens();
    for (const std::string& seed : seeds) {
        CMarkup markup;
        if (!markup.Load(seed.c_str())) {
            char reason[CMarkup::ERROR_MESSAGE_SIZE], where[CMarkup::ERROR_LOCATION_SIZE];
            markup.GetLastErrorMessage(reason, sizeof(reason));
            markup.GetLastErrorLocation(where, sizeof(where));
            fprintf(stderr, "markup_fuzz: a seed does not load: %s at %s\n", reason, where);
            return 2;
        }
    }
    long loaded = 0, failed = 0;
    size_t elements = 0, controls = 0;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    CMarkup reused;
    std::map<std::string, long> reasons;
    for (long i = 0; i < inputs; ++i) {
        std::string input = Mutate(seeds[random.Below(seeds.size())], random, seeds, tokens);
        int mode = static_cast<int>(random.Below(5));
        std::string bytes = mode == SkinUI::XmlEncodingUtf16 ? AsUtf16(input, random) : input;
        if (mode == SkinUI::XmlEncodingUtf8 && random.Below(2)) bytes = "\xEF\xBB\xBF" + bytes;
        g_current = bytes;

        CMarkup fresh;
        CMarkup& markup = random.Below(2) ? fresh : reused;
        markup.SetPreserveWhitespace(random.Below(2) == 0);
        bool ok;
        if (mode == 3) {
            ok = markup.Load(bytes.c_str());
        } else {
            // An exact-size copy, so that reading past the caller's bytes hits the guard page.
            BYTE* exact = static_cast<BYTE*>(malloc(bytes.size()));
            memcpy(exact, bytes.data(), bytes.size());
            ok = markup.LoadFromMem(exact, static_cast<DWORD>(bytes.size()), mode == 4 ? 7 : mode);
            free(exact);
        }
        char message[7], location[CMarkup::ERROR_LOCATION_SIZE];
        markup.GetLastErrorMessage(message, sizeof(message));
        markup.GetLastErrorLocation(location, sizeof(location));
        if (ok != markup.IsValid() || strlen(message) >= sizeof(message)) {
            fprintf(stderr, "markup_fuzz: load result and state disagree\n");
            return 2;
        }
        if (ok) {
            ++loaded;
            elements += Walk(markup, random, bytes.size() + 1);
            if (loaded % 8 == 0) controls += BuildAndUse(bytes, mode == 4 ? 7 : mode, random);
        } else {
            ++failed;
            char reason[CMarkup::ERROR_MESSAGE_SIZE];
            markup.GetLastErrorMessage(reason, sizeof(reason));
            ++reasons[reason];
        }
        if (i % 16 == 0) ExerciseString(input, random);
        if ((i + 1) % 50000 == 0) {
            printf("markup_fuzz: %ld inputs so far\n", i + 1);
            fflush(stdout);
        }
    }
    QueryPerformanceCounter(&end);
    double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
    printf("markup_fuzz: %ld inputs in %.1f s (%.0f per second): %ld loaded (%lu elements walked, %lu controls "
           "given input), %ld rejected\n",
           inputs, seconds, inputs / seconds, loaded, static_cast<unsigned long>(elements),
           static_cast<unsigned long>(controls), failed);
    for (const auto& reason : reasons) printf("  %7ld  %s\n", reason.second, reason.first.c_str());
    fflush(stdout);
    return 0;
}
