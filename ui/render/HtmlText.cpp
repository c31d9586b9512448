// Text with inline tags: <b> <i> <u> <c #colour> <f font> <a link> <n> <p [px]> <r>raw</r> <s> <x px>
// <y px> and <i file='..'> pictures; "{" and "}" work as "<" and ">". Lines are measured first so
// that each run sits on the bottom of its line when drawn.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PaintManager.h"
#include "core/CodePage.h"
#include "render/RenderEngine.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

// Either bracket style opens a tag, so "{b}" works the same as "<b>"; IsClose likewise accepts '>'
// and '}'.
bool IsOpen(char c) { return c == '<' || c == '{'; }
bool IsClose(char c) { return c == '>' || c == '}'; }

// The font and colour stacks start with the default font and colour. PopFont and the </c> branch
// never remove that bottom entry, so a stray closing tag cannot empty a stack. linkStart holds the
// pen x where the open link began.
struct HtmlState {
    std::vector<HFONT> fonts;
    std::vector<DWORD> colors;
    bool link = false;
    bool selected = false;
    int linkStart = 0;
};

// Each layout is run twice: a measuring pass fills lineHeights_, then a drawing pass reads those
// heights so every run and picture sits on the bottom of its line. lineHeights_ is not cleared
// between passes, and that is what carries the measurements over.
class HtmlLayout {
public:
    HtmlLayout(HDC hDC, CPaintManagerUI* manager, const RECT& rc, DWORD color, UINT style, RECT* links,
               CUIString* linkTexts, int maxLinks)
        : hDC_(hDC), manager_(manager), rc_(rc), color_(color), style_(style), links_(links),
          linkTexts_(linkTexts), maxLinks_(maxLinks) {}

    // One pass over the text; when `draw` is false only line heights and extents are gathered.
    void Run(LPCSTR text, bool draw) {
        // Per-pass state is reset here, but lineHeights_ is left alone so the drawing pass sees
        // what the measuring pass recorded.
        draw_ = draw;
        stopped_ = false;
        line_ = 0;
        linkCount_ = 0;
        x_ = rc_.left;
        y_ = rc_.top;
        maxRight_ = rc_.left;
        HtmlState st;
        st.fonts.push_back(manager_->GetFont(-1));
        st.colors.push_back(color_);
        HGDIOBJ oldFont = ::SelectObject(hDC_, st.fonts.back());
        int oldMode = ::SetBkMode(hDC_, TRANSPARENT);
        curLineHeight_ = FontHeight();
        const char* p = text;
        // stopped_ ends the pass once drawing runs below the rectangle or past a single line, or
        // after an ellipsis has been written.
        while (*p && !stopped_) {
            if (IsOpen(*p)) {
                p = Tag(p, st);
                continue;
            }
            const char* start = p;
            while (*p && !IsOpen(*p) && *p != '\n') p += CharSize(p);
            if (p > start) Text(start, static_cast<int>(p - start), st);
            if (*p == '\n') {
                NewLine(0);
                ++p;
            }
        }
        // The last line is never closed by NewLine, so its height is recorded here. bottom_ then
        // gives the lower edge of the extent.
        if (lineHeights_.size() <= static_cast<size_t>(line_)) lineHeights_.resize(line_ + 1, 0);
        lineHeights_[line_] = std::max(lineHeights_[line_], curLineHeight_);
        bottom_ = y_ + curLineHeight_;
        ::SetBkMode(hDC_, oldMode);
        ::SelectObject(hDC_, oldFont);
    }

    int LinkCount() const { return linkCount_; }
    // The width is capped at rc_.right, but the bottom is not capped. The measuring pass never
    // stops, so a DT_CALCRECT result can be taller than the rectangle.
    RECT Extent() const { return {rc_.left, rc_.top, std::min(maxRight_, static_cast<int>(rc_.right)), bottom_}; }

private:
    int FontHeight() {
        TEXTMETRICA tm = {};
        ::GetTextMetricsA(hDC_, &tm);
        return tm.tmHeight;
    }

    // During drawing this is the height measured for the current line. For a line the measuring
    // pass never reached, it falls back to the height gathered so far.
    int LineHeight() const {
        return static_cast<size_t>(line_) < lineHeights_.size() ? lineHeights_[line_] : curLineHeight_;
    }

    // extra is the added spacing from <p>. Only the measuring pass records line heights. Only the
    // drawing pass stops (stopped_ = draw_), so measuring always covers the whole text.
    void NewLine(int extra) {
        if (lineHeights_.size() <= static_cast<size_t>(line_)) lineHeights_.resize(line_ + 1, 0);
        if (!draw_) lineHeights_[line_] = std::max(lineHeights_[line_], curLineHeight_);
        // The sum is done in long long and then clamped, so a huge <p> value cannot overflow y_.
        y_ = ClampCoord(static_cast<long long>(y_) + LineHeight() + extra);
        ++line_;
        x_ = rc_.left;
        curLineHeight_ = FontHeight();
        if ((style_ & DT_SINGLELINE) || y_ >= rc_.bottom) stopped_ = draw_;
    }

    // Wraps text at rc_.right one run at a time. Example: with 100 px left and "hello world", the
    // fitting prefix is emitted, a new line starts, and the loop tries the rest again from
    // rc_.left.
    void Text(const char* s, int len, HtmlState& st) {
        while (len > 0 && !stopped_) {
            const int avail = static_cast<int>(rc_.right) - x_;
            int fit = 0;
            SIZE size = {0, 0};
            ::GetTextExtentExPointA(hDC_, s, len, std::max(avail, 0), &fit, nullptr, &size);
            // GetTextExtentExPointA counts fitting bytes. WholeCharPrefix trims that count so a
            // multibyte character is never split between lines.
            fit = WholeCharPrefix(s, fit);
            const bool single = (style_ & DT_SINGLELINE) != 0;
            // At the start of a line at least one character is taken even if it does not fit.
            // Without this, a character wider than the rectangle would wrap forever.
            if (fit == 0 && x_ == rc_.left) fit = CharSize(s);  // at least one character per line
            // When nothing fits mid-line, the line is broken and the same text is retried at the
            // left edge.
            if (fit == 0 && !single) {
                NewLine(0);
                continue;
            }
            int take = single && fit < len ? fit : std::min(fit, len);
            // The ellipsis takes room from the fitting prefix: fit 10 leaves 7 bytes (rounded down
            // to whole characters) followed by "...".
            if (single && fit < len && (style_ & DT_END_ELLIPSIS)) {
                take = WholeCharPrefix(s, std::max(0, fit - 3));
                Emit(s, take, st);
                Emit("...", 3, st);
                stopped_ = true;
                return;
            }
            Emit(s, take, st);
            s += take;
            len -= take;
            if (len > 0) {
                // In single-line mode the rest of this run is dropped. Later tags and runs are
                // still processed because stopped_ stays false.
                if (single) return;
                NewLine(0);
            }
        }
    }

    void Emit(const char* s, int len, HtmlState& st) {
        SIZE size = {0, 0};
        ::GetTextExtentPoint32A(hDC_, s, len, &size);
        curLineHeight_ = std::max(curLineHeight_, static_cast<int>(size.cy));
        if (draw_) {
            const int top = y_ + LineHeight() - size.cy;
            RECT run = {x_, top, x_ + size.cx, top + size.cy};
            if (st.selected) CRenderEngine::DrawColor(hDC_, run, manager_->GetDefaultSelectedBkColor());
            // Links always use the manager's link colour. Colours are held as 0x..RRGGBB and are
            // reordered here into GDI's RGB.
            DWORD c = st.link ? manager_->GetDefaultLinkFontColor() : st.colors.back();
            ::SetTextColor(hDC_, RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
            ::ExtTextOutA(hDC_, x_, top, ETO_CLIPPED, &rc_, s, len, nullptr);
        }
        x_ = ClampCoord(static_cast<long long>(x_) + size.cx);
        maxRight_ = std::max(maxRight_, x_);
    }

    // Adds the requested styles on top of those the base font already has. A matching font already
    // known to the manager is reused; otherwise one is added. If adding fails, the base font is
    // used.
    HFONT Variant(HFONT base, bool bold, bool italic, bool underline) {
        TFontInfo* info = manager_->GetFontInfo(base);
        const bool b = info->bold || bold, i = info->italic || italic, u = info->underline || underline;
        if (HFONT found = manager_->GetFont(info->faceName, info->size, b, u, i)) return found;
        CUIString face = info->faceName;
        HFONT added = manager_->AddFont(face, info->size, b, u, i);
        return added ? added : base;
    }

    // A taller font raises the current line's height at once, even before any text is drawn in it.
    void PushFont(HtmlState& st, HFONT font) {
        st.fonts.push_back(font);
        ::SelectObject(hDC_, font);
        curLineHeight_ = std::max(curLineHeight_, FontHeight());
    }

    // The top font is reselected on the DC after the pop, including when only the bottom font
    // remains.
    void PopFont(HtmlState& st) {
        if (st.fonts.size() > 1) st.fonts.pop_back();
        ::SelectObject(hDC_, st.fonts.back());
    }

    // The value of key='...' inside a tag's arguments, or empty.
    static CUIString QuotedValue(const CUIString& args, LPCSTR key) {
        // Looks for the first quote after the key. Example: args "file='a.png' restype='PNG'" with
        // key "file=" yields "a.png". An unclosed quote yields empty.
        int at = args.Find(key);
        if (at < 0) return CUIString();
        int open = args.Find('\'', at);
        int close = open >= 0 ? args.Find('\'', open + 1) : -1;
        return close > open ? args.Mid(open + 1, close - open - 1) : CUIString();
    }

    // file= takes precedence over res=. Like text, the picture is bottom-aligned on its line. An
    // image that cannot be loaded leaves the pen and the line height unchanged.
    void Picture(const CUIString& args) {
        const TImageInfo* image = nullptr;
        CUIString name = QuotedValue(args, "file=");
        if (name.IsEmpty()) name = QuotedValue(args, "res=");
        CUIString type = QuotedValue(args, "restype=");
        if (!name.IsEmpty()) image = manager_->GetImageEx(name, type.IsEmpty() ? nullptr : static_cast<LPCSTR>(type));
        if (!image) return;
        curLineHeight_ = std::max(curLineHeight_, image->height);
        if (draw_) {
            const int top = y_ + LineHeight() - image->height;
            RECT dest = {x_, top, x_ + image->width, top + image->height};
            RECT source = {0, 0, image->width, image->height};
            RECT corners = {0, 0, 0, 0};
            CRenderEngine::DrawImage(hDC_, image->bitmap, dest, rc_, source, corners, image->alphaChannel);
        }
        x_ = ClampCoord(static_cast<long long>(x_) + image->width);
        maxRight_ = std::max(maxRight_, x_);
    }

    // Reads one tag starting at its opening bracket and returns the position after it.
    const char* Tag(const char* p, HtmlState& st) {
        // The tag letter is the first character after the bracket and an optional '/'. The
        // arguments are whatever follows, after leading spaces, up to the closing bracket. An
        // unclosed tag swallows the rest of the text.
        const char* q = p + 1;
        const bool closing = *q == '/';
        if (closing) ++q;
        const char letter = *q;
        // A bracket at the very end of the text returns at the terminator, so the main loop ends.
        if (!letter) return q;
        const char* argStart = q + 1;
        while (*argStart == ' ') ++argStart;
        const char* end = argStart;
        while (*end && !IsClose(*end)) end += CharSize(end);
        CUIString args(argStart, static_cast<int>(end - argStart));
        const char* next = *end ? end + 1 : end;
        if (closing) {
            switch (letter) {
            // Every font-closing letter pops one font, whichever tag pushed it. So </b> after <f>
            // removes the <f> font.
            case 'b': case 'i': case 'u': case 'f': PopFont(st); break;
            case 'c': if (st.colors.size() > 1) st.colors.pop_back(); break;
            case 'a': EndLink(st); break;
            case 's': st.selected = false; break;
            default: break;
            }
            return next;
        }
        switch (letter) {
        case 'b': PushFont(st, Variant(st.fonts.back(), true, false, false)); break;
        case 'u': PushFont(st, Variant(st.fonts.back(), false, false, true)); break;
        // <i> means a picture when it carries file= or res=, and italic otherwise.
        case 'i':
            if (args.Find("file=") >= 0 || args.Find("res=") >= 0)
                Picture(args);
            else
                PushFont(st, Variant(st.fonts.back(), false, true, false));
            break;
        case 'c': st.colors.push_back(ReadColor(args)); break;
        case 'f': PushFont(st, FontFromArgs(st, args)); break;
        // Only one link target is held at a time, so a nested <a> replaces the pending text of the
        // outer one.
        case 'a':
            st.link = true;
            st.linkStart = x_;
            pendingLink_ = args;
            break;
        case 'n': NewLine(0); break;
        // <p> breaks the line and adds the given pixels. <x> moves the pen sideways, and a
        // negative value moves it left.
        case 'p': NewLine(ClampCoord(strtol(args, nullptr, 10))); break;
        case 'x': x_ = ClampCoord(static_cast<long long>(x_) + strtol(args, nullptr, 10)); break;
        // <y> replaces the current line's height rather than raising it, so it can also shrink the
        // line. Negative values become 0.
        case 'y': curLineHeight_ = std::max(0, ClampCoord(strtol(args, nullptr, 10))); break;
        case 's': st.selected = true; break;
        // Everything up to "</r" or "{/r" is printed without looking for tags. Then the closing
        // tag is skipped up to its bracket.
        case 'r': {
            // Raw text runs up to the closing tag, printed as it stands.
            const char* rawEnd = next;
            while (*rawEnd && !(IsOpen(rawEnd[0]) && rawEnd[1] == '/' && rawEnd[2] == 'r')) rawEnd += CharSize(rawEnd);
            if (rawEnd > next) Text(next, static_cast<int>(rawEnd - next), st);
            if (!*rawEnd) return rawEnd;
            const char* after = rawEnd + 3;
            while (*after && !IsClose(*after)) ++after;
            return *after ? after + 1 : after;
        }
        default: break;
        }
        return next;
    }

    // A leading digit selects a manager font by index. Otherwise the arguments read "face size"
    // followed by the words bold, underline or italic anywhere, e.g. "Arial 12 bold". The face
    // cannot contain spaces. An empty face or a size of 0 or less keeps the current font.
    HFONT FontFromArgs(HtmlState& st, const CUIString& args) {
        LPCSTR a = args;
        if (*a >= '0' && *a <= '9') return manager_->GetFont(static_cast<int>(strtol(a, nullptr, 10)));
        CUIString face;
        const char* p = a;
        while (*p && *p != ' ') p += CharSize(p);
        face.Assign(a, static_cast<int>(p - a));
        int size = static_cast<int>(strtol(p, nullptr, 10));
        if (face.IsEmpty() || size <= 0) return st.fonts.back();
        const bool bold = args.Find("bold") >= 0, underline = args.Find("underline") >= 0,
                   italic = args.Find("italic") >= 0;
        if (HFONT found = manager_->GetFont(face, size, bold, underline, italic)) return found;
        HFONT added = manager_->AddFont(face, size, bold, underline, italic);
        return added ? added : st.fonts.back();
    }

    // The link rectangle runs from linkStart to the current pen x, at the current line's top and
    // height. Links are counted in both passes but stored only while drawing, and the count is
    // capped at maxLinks_.
    void EndLink(HtmlState& st) {
        if (!st.link) return;
        st.link = false;
        if (draw_ && links_ && linkCount_ < maxLinks_) {
            links_[linkCount_] = {st.linkStart, y_, x_, y_ + LineHeight()};
            if (linkTexts_) linkTexts_[linkCount_] = pendingLink_;
        }
        if (linkCount_ < maxLinks_) ++linkCount_;
    }

    HDC hDC_;
    CPaintManagerUI* manager_;
    RECT rc_;
    DWORD color_;
    UINT style_;
    RECT* links_;
    CUIString* linkTexts_;
    int maxLinks_;
    bool draw_ = false;
    bool stopped_ = false;
    int line_ = 0;
    int x_ = 0;
    int y_ = 0;
    int curLineHeight_ = 0;
    int maxRight_ = 0;
    int bottom_ = 0;
    int linkCount_ = 0;
    CUIString pendingLink_;
    std::vector<int> lineHeights_;
};

}  // namespace

// linkCount is the capacity of the link arrays on entry and the number of links found on return.
// The text is always measured first; then either the extent is returned (DT_CALCRECT) or a second
// pass draws.
void CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* manager, RECT& rc, LPCSTR text, DWORD color,
                                 RECT* links, CUIString* linkTexts, int& linkCount, UINT style) {
    if (!hDC || !manager || !text) return;
    // With no arrays given the capacity is 0, so no links are counted and linkCount comes back as
    // 0.
    const int maxLinks = (links || linkTexts) ? std::max(linkCount, 0) : 0;
    HtmlLayout layout(hDC, manager, rc, color, style, links, linkTexts, maxLinks);
    layout.Run(text, false);
    if (style & DT_CALCRECT) {
        rc = layout.Extent();
        return;
    }
    layout.Run(text, true);
    linkCount = layout.LinkCount();
}

}  // namespace SkinUI
