/*
 * Checks a skin folder, made of a resources.txt list of numbered files and the skin.xml layout,
 * and appends each problem to the caller's list as a "path:line: error: text" string. Run reads
 * the list first and checks that each listed file decodes within the engine's limits. It then
 * loads skin.xml as UTF-8 and matches every picture reference against the list by number and type.
 * Finally it builds the controls and reports names passed to the builder's callback and
 * kBoundControls entries that are absent or of the wrong class.
 */
#include "SkinCheck.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "DialogBuilder.h"
#include "controls/Control.h"
#include "core/Markup.h"
#include "render/GifDecode.h"
#include "render/ImageSource.h"
#include "render/RenderEngine.h"

namespace skincheck {
namespace {

using SkinUI::CControlUI;
using SkinUI::CMarkupNode;

// Pairs of a control name and the interface name that GetInterface must answer for it. CheckLayout
// reports each name the built tree lacks, and each control that gives no such interface.
const char* const kBoundControls[][2] = {
    {"UPDATE_PPROGRESS", "Progress"},
    {"LABEL_UPDATE_SPEED", "Label"},
    {"LABEL_UPDATE_LENGTH", "Label"},
    {"LABEL_UPDATE_PROGRESS", "Label"},
};
// The layout itself is XML resource 4.
const unsigned kSkinResource = 4;

// Reads in binary, so CRLF line ends reach callers unchanged. It returns false only when the file
// cannot be opened; an empty file gives true with empty text.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    out = all.str();
    return true;
}

bool SameText(const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

// Engine texts are in the ANSI code page; the skin file and the build log are UTF-8.
std::string AnsiToUtf8(const char* text) {
    // Converts through UTF-16. The length -1 makes each size count the terminating NUL, which the
    // final resize drops, so "ab" gives bytes 3 and a 2-byte result. If either size query fails,
    // the input comes back unconverted.
    const int wide = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (wide <= 0) return text;
    std::wstring w(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &w[0], wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return text;
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &out[0], bytes, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes - 1));
    return out;
}

// The line of `document` where `context` first appears, or 0.
int LineOf(const std::string& document, const std::string& context) {
    // Searches for the first 24 bytes of the context and counts the newlines before the match; a
    // match after two newlines gives 3. An empty or unfound context gives 0, which Error prints
    // without a line.
    if (context.empty()) return 0;
    const size_t at = document.find(context.substr(0, 24));
    if (at == std::string::npos) return 0;
    int line = 1;
    for (size_t i = 0; i < at; ++i)
        if (document[i] == '\n') ++line;
    return line;
}

// The line of the n-th element (document order, the top element being 1) in the file: found by
// counting start tags, which is enough for the element names of a skin.
int LineOfElement(const std::string& document, int index) {
    int line = 1, seen = 0;
    for (size_t i = 0; i + 1 < document.size(); ++i) {
        if (document[i] == '\n') ++line;
        if (document[i] != '<') continue;
        const char next = document[i + 1];
        if (next == '/' || next == '?' || next == '!') continue;
        if (++seen == index) return line;
    }
    return 0;
}

// An empty type marks a bare file name; CheckPicture reports such a reference before looking at
// its name.
struct PictureRef {
    std::string name;
    std::string type;
};

// The pictures an image text names: a bare name, or "file"/"res" items with "restype".
std::vector<PictureRef> PicturesOf(const std::string& value) {
    // A value without a single quote is one bare name: "bg.png" gives {bg.png, no type}. Otherwise
    // it reads key='item' pairs and keeps only file, res and restype, so "res='30' restype='gif'
    // source='0,0,8,12'" gives {30, gif}. Parsing stops at the first pair lacking '=' or a closing
    // quote.
    std::vector<PictureRef> refs;
    if (value.empty()) return refs;
    if (value.find('\'') == std::string::npos) {
        refs.push_back({value, ""});
        return refs;
    }
    PictureRef current;
    bool pending = false;
    size_t p = 0;
    while (p < value.size()) {
        while (p < value.size() && static_cast<unsigned char>(value[p]) <= 32) ++p;
        const size_t eq = value.find('=', p);
        if (eq == std::string::npos) break;
        std::string key = value.substr(p, eq - p);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        size_t q = value.find('\'', eq);
        if (q == std::string::npos) break;
        const size_t end = value.find('\'', q + 1);
        if (end == std::string::npos) break;
        const std::string item = value.substr(q + 1, end - q - 1);
        p = end + 1;
        if (item.empty()) continue;
        if (key == "file" || key == "res") {
            // Only a new file item closes the reference so far; a second res or restype overwrites
            // the current one.
            if (pending && key == "file") refs.push_back(current), current = PictureRef();
            current.name = item;
            pending = true;
        } else if (key == "restype") {
            current.type = item;
            pending = true;
        }
    }
    if (pending && !current.name.empty()) refs.push_back(current);
    return refs;
}

// What keeps the program from showing a picture file, or nothing. The size is read before anything
// is decoded, as the program does, so a huge declared canvas costs the check nothing either.
std::string PictureProblem(const std::string& bytes) {
    // The declared size is multiplied in 64 bits, so a 70000x70000 canvas is refused without
    // overflow or decoding; if no size can be read, the checks go on. Animations are fully decoded
    // and their frames freed, and anything else must load through the render engine.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    int w = 0, h = 0, frames = 0;
    if (SkinUI::ReadImageSize(data, static_cast<int>(bytes.size()), &w, &h) &&
        static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h) > SkinUI::kMaxImagePixels)
        return "is " + std::to_string(w) + "x" + std::to_string(h) + " pixels; a picture may have at most " +
               std::to_string(SkinUI::kMaxImagePixels);
    if (SkinUI::ScanGif(data, bytes.size(), &w, &h, &frames)) {
        SkinUI::TGifFrames decoded;
        const bool ok = SkinUI::DecodeGif(data, bytes.size(), decoded);
        SkinUI::FreeGifFrames(decoded);
        if (!ok) return "is an animation with a malformed block, no frame, or too many frames or pixels";
        return "";
    }
    SkinUI::TImageInfo* image = SkinUI::CRenderEngine::LoadImageFromMemory(data, static_cast<int>(bytes.size()));
    if (!image) return "is not a picture the engine can decode";
    SkinUI::CRenderEngine::FreeImage(image);
    return "";
}

// True for names ending in "image", such as bkimage or thumbhotimage, and for "image" itself; the
// match is case-sensitive.
bool IsImageAttribute(const char* name) {
    const size_t n = strlen(name);
    return n >= 5 && strcmp(name + n - 5, "image") == 0;
}

// One to five decimal digits with no sign, so "65535" and "0" pass and "123456" fails; callers
// needing a range check it themselves.
bool IsNumber(const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Hears of the element names that no control class of the engine builds: in the program they
// would vanish from the window together with everything inside them.
class UnknownElements : public SkinUI::IDialogBuilderCallback {
public:
    // Records each name the builder passes in, with a null name stored as empty, and returns
    // nullptr so no control is supplied for it.
    CControlUI* CreateControl(LPCSTR name) override {
        names.push_back(name ? name : "");
        return nullptr;
    }
    std::vector<std::string> names;
};

class Checker {
public:
    Checker(const std::string& dir, std::vector<std::string>& errors) : dir_(dir), errors_(errors) {}

    // The list must be read before the layout, since CheckPicture looks up resource numbers in
    // resources_. An unreadable list leaves resources_ empty, so every res reference is then also
    // reported as unlisted.
    void Run() {
        const std::string listPath = dir_ + "/resources.txt";
        resources_ = ReadResourceList(listPath, errors_);
        CheckResourceFiles();
        const std::string skinPath = dir_ + "/skin.xml";
        if (!ReadFile(skinPath, document_)) {
            errors_.push_back(skinPath + ": error: cannot be read");
            return;
        }
        CheckLayout(skinPath);
    }

private:
    void Error(const std::string& path, int line, const std::string& text) {
        errors_.push_back(path + ":" + (line > 0 ? std::to_string(line) + ":" : std::string()) + " error: " + text);
    }

    // Every listed entry except XML 4 must be a readable, non-empty file that PictureProblem
    // accepts, whatever its type.
    void CheckResourceFiles() {
        for (const SkinResource& r : resources_) {
            const std::string listPath = dir_ + "/resources.txt";
            if (r.number == kSkinResource && SameText(r.type, "XML")) {
                Error(listPath, r.line, "XML resource 4 is the layout itself (skin.xml)");
                continue;
            }
            std::string bytes;
            if (!ReadFile(dir_ + "/" + r.file, bytes) || bytes.empty()) {
                Error(listPath, r.line, "picture file \"" + r.file + "\" is missing or empty");
                continue;
            }
            const std::string problem = PictureProblem(bytes);
            if (!problem.empty()) Error(listPath, r.line, "\"" + r.file + "\" " + problem);
        }
    }

    void CheckLayout(const std::string& skinPath) {
        SkinUI::CDialogBuilder builder;
        SkinUI::CMarkup* markup = builder.GetMarkup();
        // Loaded as the program loads it from its resources.
        if (!markup->LoadFromMem(reinterpret_cast<const BYTE*>(document_.data()), static_cast<DWORD>(document_.size()),
                                 SkinUI::XmlEncodingUtf8)) {
            char message[SkinUI::CMarkup::ERROR_MESSAGE_SIZE] = {0};
            char location[SkinUI::CMarkup::ERROR_LOCATION_SIZE] = {0};
            markup->GetLastErrorMessage(message, sizeof(message));
            markup->GetLastErrorLocation(location, sizeof(location));
            // The error location is engine text. Converted to UTF-8 and cut at its first line
            // break, it is both found in the file by LineOf and quoted in the message.
            std::string context = AnsiToUtf8(location);
            context = context.substr(0, context.find_first_of("\r\n"));
            Error(skinPath, LineOf(document_, context),
                  std::string(message) + (context.empty() ? "" : " near \"" + context + "\""));
            return;
        }
        CMarkupNode root = markup->GetRoot();
        if (!root.IsValid()) {
            Error(skinPath, 0, "the document has no top element");
            return;
        }
        int index = 0;
        CheckPictures(skinPath, root, index);

        UnknownElements unknown;
        // Built with no manager and freed by the unique_ptr on return. Each unknown name is placed
        // at the first "<name" in the file, so repeated names share one line.
        std::unique_ptr<CControlUI> tree(builder.Create(&unknown, nullptr, nullptr));
        for (const std::string& name : unknown.names)
            Error(skinPath, LineOf(document_, "<" + name), "element <" + name + "> is no control the engine builds");
        if (!tree) {
            Error(skinPath, 0, "no control could be built from the layout");
            return;
        }
        for (const auto& bound : kBoundControls) {
            CControlUI* control = FindByName(tree.get(), bound[0]);
            if (!control)
                Error(skinPath, 0, std::string("the updater needs a control named ") + bound[0]);
            else if (!control->GetInterface(bound[1]))
                Error(skinPath, 0, std::string(bound[0]) + " must be a " + bound[1] + " (it is a " +
                                       control->GetClass() + ")");
        }
    }

    // Numbers elements as LineOfElement does: each node takes the next index before its children,
    // and its siblings continue after its last descendant. In <Window><A><B/></A><C/></Window>, C
    // is therefore 4. On an Image element, the name attribute with its restype is one picture; on
    // other elements, every attribute ending in image goes through PicturesOf.
    void CheckPictures(const std::string& skinPath, CMarkupNode node, int& index) {
        for (; node.IsValid(); node = node.GetSibling()) {
            ++index;
            const bool isImageElement = strcmp(node.GetName(), "Image") == 0;
            for (int i = 0; i < node.GetAttributeCount(); ++i) {
                const char* name = node.GetAttributeName(i);
                std::vector<PictureRef> refs;
                if (isImageElement && strcmp(name, "name") == 0)
                    refs.push_back({node.GetAttributeValue(i), node.HasAttribute("restype") ? node.GetAttributeValue("restype") : ""});
                else if (!isImageElement && IsImageAttribute(name))
                    refs = PicturesOf(node.GetAttributeValue(i));
                for (const PictureRef& ref : refs) CheckPicture(skinPath, LineOfElement(document_, index), name, ref);
            }
            int childIndex = index;
            CheckPictures(skinPath, node.GetChild(), childIndex);
            index = childIndex;
        }
    }

    // In order: a reference without a type is reported as a file beside the program, and a
    // non-numeric name is refused. A numbered reference must match a listed entry by number and by
    // type ignoring case, e.g. res='30' restype='gif' against "30 GIF spin.gif".
    void CheckPicture(const std::string& skinPath, int line, const char* attribute, const PictureRef& ref) {
        const std::string where = std::string(attribute) + ": ";
        if (ref.type.empty()) {
            Error(skinPath, line, where + "picture \"" + AnsiToUtf8(ref.name.c_str()) +
                                      "\" would be a file beside the program; a built-in skin names its pictures "
                                      "as res='number' restype='type' from resources.txt");
            return;
        }
        if (!IsNumber(ref.name)) {
            Error(skinPath, line, where + "resource pictures are numbered: res='" + AnsiToUtf8(ref.name.c_str()) + "'");
            return;
        }
        const unsigned number = static_cast<unsigned>(strtoul(ref.name.c_str(), nullptr, 10));
        for (const SkinResource& r : resources_)
            if (r.number == number && SameText(r.type, ref.type)) return;
        Error(skinPath, line, where + "picture res='" + ref.name + "' restype='" + AnsiToUtf8(ref.type.c_str()) +
                                  "' is not listed in resources.txt");
    }

    // Depth first, returning the first match in document order; only controls answering the
    // IContainer interface are searched below.
    static CControlUI* FindByName(CControlUI* control, const char* name) {
        if (control->GetName() == name) return control;
        auto* container = static_cast<SkinUI::IContainerUI*>(control->GetInterface("IContainer"));
        if (!container) return nullptr;
        for (int i = 0; i < container->GetCount(); ++i)
            if (CControlUI* found = FindByName(container->GetItemAt(i), name)) return found;
        return nullptr;
    }

    std::string dir_;
    std::vector<std::string>& errors_;
    std::vector<SkinResource> resources_;
    std::string document_;
};

}  // namespace

std::vector<SkinResource> ReadResourceList(const std::string& path, std::vector<std::string>& errors) {
    std::vector<SkinResource> list;
    std::string text;
    if (!ReadFile(path, text)) {
        errors.push_back(path + ": error: cannot be read");
        return list;
    }
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream fields(line);
        SkinResource r;
        std::string id;
        fields >> id >> r.type;
        std::getline(fields >> std::ws, r.file);
        r.line = number;
        while (!r.file.empty() && (r.file.back() == ' ' || r.file.back() == '\t')) r.file.pop_back();
        // Refuses numbers outside 1..65535, a missing type or file, and file names that hold a
        // quote, "..", a colon, or a leading slash or backslash.
        if (!IsNumber(id) || std::strtoul(id.c_str(), nullptr, 10) == 0 || std::strtoul(id.c_str(), nullptr, 10) > 65535 ||
            r.type.empty() || r.file.empty() || r.file.find('"') != std::string::npos ||
            r.file.find("..") != std::string::npos || r.file[0] == '/' || r.file[0] == '\\' ||
            r.file.find(':') != std::string::npos) {
            errors.push_back(path + ":" + std::to_string(number) +
                             ": error: expected \"<number 1..65535> <type> <file in the skin folder>\"");
            continue;
        }
        r.number = static_cast<unsigned>(std::strtoul(id.c_str(), nullptr, 10));
        // The same number with the same type, compared ignoring case, is reported as a duplicate,
        // but the entry is still added.
        for (const SkinResource& other : list)
            if (other.number == r.number && SameText(other.type, r.type))
                errors.push_back(path + ":" + std::to_string(number) + ": error: " + id + " " + r.type + " is listed twice");
        list.push_back(r);
    }
    return list;
}

// True when Run added no error; entries already in errors are kept and not counted.
bool CheckSkinFolder(const std::string& dir, std::vector<std::string>& errors) {
    const size_t before = errors.size();
    Checker(dir, errors).Run();
    return errors.size() == before;
}

}  // namespace skincheck
