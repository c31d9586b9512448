// The paint manager's process-wide settings and its tables: fonts, pictures, default attribute
// lists, option groups and the searches over the control tree.
#include "PaintManager.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "archive/ZipArchive.h"
#include "controls/Control.h"
#include "controls/Shadow.h"
#include "core/CodePage.h"
#include "core/ResourceAccess.h"
#include "render/SoftAlphaBlend.h"
#include "render/SystemLibrary.h"

namespace SkinUI {

// Holds settings shared by every paint manager in the process, and the per-manager tables of
// fonts, pictures, default attribute lists and option groups. These settings are the instance
// handles, the resource path and skin archive, the HSL tint, the default face name, the registered
// managers and the plugin factories. Several lookups climb the m_pParentResourcePM chain, so a
// manager can borrow a parent's resources. Default colours and the default font come from the top
// of that chain. Init adds a manager to m_aPreMessages, which SetHSL and ReloadSkin walk, and the
// destructor removes it; controls are found by name through a hash that InitControls fills and
// ReapObjects prunes.
HINSTANCE CPaintManagerUI::m_hInstance = nullptr;
HINSTANCE CPaintManagerUI::m_hResourceInstance = nullptr;
CUIString CPaintManagerUI::m_pStrResourcePath;
CUIString CPaintManagerUI::m_pStrResourceZip;
bool CPaintManagerUI::m_bCachedResourceZip = false;
CZipArchive* CPaintManagerUI::m_hResourceZip = nullptr;
// The shared tint starts at H 180, S 100, L 100; SetHSL keeps H in 0..360 and S and L in 0..200.
short CPaintManagerUI::m_H = 180;
short CPaintManagerUI::m_S = 100;
short CPaintManagerUI::m_L = 100;
CUIString CPaintManagerUI::m_pStrDefaultFontName;
// Managers registered by Init; SetHSL and ReloadSkin reach every window through this list.
CStdPtrArray CPaintManagerUI::m_aPreMessages;
// CreateControl functions found by LoadPlugin, each stored once.
CStdPtrArray CPaintManagerUI::m_aPlugins;

namespace {

// Lets the markup parser find skin files under the resource path or inside the skin archive.
class ManagerResourceAccess : public IResourceAccessUI {
public:
    CUIString GetResourcePath() override { return CPaintManagerUI::GetResourcePath(); }
    CUIString GetResourceZip() override { return CPaintManagerUI::GetResourceZip(); }
    bool IsCachedResourceZip() override { return CPaintManagerUI::IsCachedResourceZip(); }
    HANDLE GetResourceZipHandle() override {
        return const_cast<CZipArchive*>(CPaintManagerUI::GetResourceZipHandle());
    }
    // Returns an archive that CloseZip must delete, or null when the path does not open.
    HANDLE OpenZip(const char* path) override {
        CZipArchive* zip = new CZipArchive;
        if (zip->Open(path)) return zip;
        delete zip;
        return nullptr;
    }
    bool FindZipItem(HANDLE zip, const char* name, int* index, DWORD* size) override {
        if (!zip) return false;
        unsigned bytes = 0;
        int found = static_cast<CZipArchive*>(zip)->FindItem(name, &bytes);
        // A negative result from FindItem means the name is not in the archive; index and size are
        // written only when their pointers are given.
        if (found < 0) return false;
        if (index) *index = found;
        if (size) *size = bytes;
        return true;
    }
    bool UnzipItem(HANDLE zip, int index, void* buffer, DWORD size) override {
        return zip && static_cast<CZipArchive*>(zip)->UnzipItem(index, buffer, size);
    }
    void CloseZip(HANDLE zip) override { delete static_cast<CZipArchive*>(zip); }
};

// A single namespace-scope instance; SetResourceAccess receives its address, which stays valid for
// the whole process.
ManagerResourceAccess g_resourceAccess;

void InstallResourceAccess() { SetResourceAccess(&g_resourceAccess); }

// Takes the pointer by reference so the shared handle is cleared together with the delete; a
// second call deletes null and does nothing.
void CloseCachedZip(CZipArchive*& zip) {
    delete zip;
    zip = nullptr;
}

// Copies a face name into a LOGFONT, always leaving room for the terminating zero.
void CopyFaceName(LOGFONTA& lf, LPCSTR faceName) {
    if (!faceName) return;
    int n = WholeCharPrefix(faceName, LF_FACESIZE - 1);
    memcpy(lf.lfFaceName, faceName, n);
    lf.lfFaceName[n] = '\0';
}

LOGFONTA DefaultGuiLogFont() {
    // If GetObjectA fails the struct stays zeroed, apart from the charset set on the next line.
    LOGFONTA lf = {};
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    lf.lfCharSet = DEFAULT_CHARSET;
    return lf;
}

// A font size is a pixel height; LOGFONT wants it negated, and the lowest int has no negation.
LONG HeightForSize(int size) { return size == INT_MIN ? INT_MAX : -size; }

// Faces are stored cut to what a LOGFONT holds, so a longer name is cut the same way before comparing;
// otherwise a lookup of it would never match and every paint would add the font again.
bool SameFont(const TFontInfo* f, LPCSTR faceName, int size, bool bold, bool underline, bool italic) {
    // A null face compares as the empty name.
    if (!faceName) faceName = "";
    const int length = WholeCharPrefix(faceName, LF_FACESIZE - 1);
    // Lengths are compared first, so a stored name that is only a prefix of the requested one does
    // not match.
    return f->faceName.GetLength() == length && memcmp(f->faceName.GetData(), faceName, length) == 0 &&
           f->size == size && f->bold == bold && f->underline == underline && f->italic == italic;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() {
    Gdiplus::GdiplusStartupInput input;
    // Each manager opens its own GDI+ session; the destructor closes it with the token kept here.
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);

    LOGFONTA lf = DefaultGuiLogFont();
    // A name set by SetDefaultFontName before construction replaces the stock face; the size and
    // style stay those of the stock font.
    if (!m_pStrDefaultFontName.IsEmpty()) CopyFaceName(lf, m_pStrDefaultFontName);
    m_DefaultFontInfo.hFont = ::CreateFontIndirectA(&lf);
    m_DefaultFontInfo.faceName = lf.lfFaceName;
    // size follows the HeightForSize convention, the negated lfHeight.
    m_DefaultFontInfo.size = -lf.lfHeight;
    // FW_BOLD is 700; any heavier stock weight also counts as bold.
    m_DefaultFontInfo.bold = lf.lfWeight >= FW_BOLD;
    m_DefaultFontInfo.underline = lf.lfUnderline != 0;
    m_DefaultFontInfo.italic = lf.lfItalic != 0;

    // A function-level static, so only the first manager constructed initialises common controls
    // and the alpha-blend helper.
    static bool processReady = false;
    if (!processReady) {
        processReady = true;
        ::InitCommonControls();
        SystemAlphaBlend();
    }
    InstallResourceAccess();
}

CPaintManagerUI::~CPaintManagerUI() {
    // Delayed cleanups and queued notifications go first, and the name hash is emptied. The root
    // pointer is nulled before the tree is deleted, so nothing that reaches this manager during
    // that deletion sees the dying root. Fonts, pictures and GDI objects are released only after
    // the tree is gone.
    _DeleteDelayedCleanup();
    // Queued notifications are owned by the manager and are freed unsent.
    for (int i = 0; i < m_aAsyncNotify.GetSize(); ++i) delete static_cast<TNotifyUI*>(m_aAsyncNotify[i]);
    m_aAsyncNotify.Empty();
    m_mNameHash.Resize(0);
    CControlUI* root = m_pRoot;
    m_pRoot = nullptr;
    delete root;

    RemoveAllFonts();
    if (m_DefaultFontInfo.hFont) ::DeleteObject(m_DefaultFontInfo.hFont);
    RemoveAllImages();
    RemoveAllDefaultAttributeList();
    RemoveAllOptionGroups();
    RemoveAllTimers();
    if (m_hwndTooltip) ::DestroyWindow(m_hwndTooltip);
    _ReleaseOffscreen();
    if (m_hDcPaint) ::ReleaseDC(m_hWndPaint, m_hDcPaint);
    delete m_pShadow;
    // Undoes the registration from Init, so SetHSL and ReloadSkin stop reaching this manager.
    int index = m_aPreMessages.Find(this);
    if (index >= 0) m_aPreMessages.Remove(index);
    Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

void CPaintManagerUI::Init(HWND hWnd) {
    m_hWndPaint = hWnd;
    // The window DC is kept for the manager's life and released in the destructor.
    m_hDcPaint = hWnd ? ::GetDC(hWnd) : nullptr;
    m_aPreMessages.Add(this);
    // Now that a DC exists, the default font's metrics can be read.
    _FillFontInfo(&m_DefaultFontInfo);
}

void CPaintManagerUI::_ReleaseOffscreen() {
    // The original bitmap is selected back before the offscreen one is deleted, because a GDI
    // bitmap still selected into a DC cannot be deleted. Every field is then reset, so the
    // offscreen surface is known to be gone.
    if (m_hDcOffscreen && m_hbmpOffscreenOld) ::SelectObject(m_hDcOffscreen, m_hbmpOffscreenOld);
    if (m_hbmpOffscreen) ::DeleteObject(m_hbmpOffscreen);
    if (m_hDcOffscreen) ::DeleteDC(m_hDcOffscreen);
    m_hDcOffscreen = nullptr;
    m_hbmpOffscreen = nullptr;
    m_hbmpOffscreenOld = nullptr;
    m_pOffscreenBits = nullptr;
    m_szOffscreen = {0, 0};
}

// ---- statics ----

HINSTANCE CPaintManagerUI::GetInstance() { return m_hInstance; }

// Returns the module's folder with its trailing backslash; for example, dir\app.exe gives dir\.
CUIString CPaintManagerUI::GetInstancePath() {
    if (!m_hInstance) return CUIString();
    char path[MAX_PATH + 1] = {0};
    DWORD n = ::GetModuleFileNameA(m_hInstance, path, MAX_PATH);
    // A result of MAX_PATH means the name was cut off, so an empty string is returned instead of a
    // wrong folder.
    if (n == 0 || n >= MAX_PATH) return CUIString();
    char* slash = strrchr(path, '\\');
    return slash ? CUIString(path, static_cast<int>(slash - path) + 1) : CUIString();
}

CUIString CPaintManagerUI::GetCurrentPath() {
    char path[MAX_PATH + 1] = {0};
    DWORD n = ::GetCurrentDirectoryA(MAX_PATH, path);
    // A return of MAX_PATH or more is the buffer size the path would need, not a path, so the
    // result is empty.
    return n > 0 && n < MAX_PATH ? CUIString(path) : CUIString();
}

// Falls back to the application instance when no resource module is set.
HINSTANCE CPaintManagerUI::GetResourceDll() { return m_hResourceInstance ? m_hResourceInstance : m_hInstance; }
const CUIString& CPaintManagerUI::GetResourcePath() { return m_pStrResourcePath; }
const CUIString& CPaintManagerUI::GetResourceZip() { return m_pStrResourceZip; }
bool CPaintManagerUI::IsCachedResourceZip() { return m_bCachedResourceZip; }
const CZipArchive* CPaintManagerUI::GetResourceZipHandle() { return m_hResourceZip; }

void CPaintManagerUI::SetInstance(HINSTANCE hInst) {
    m_hInstance = hInst;
    InstallResourceAccess();
    CShadowUI::Initialize(hInst);
}

void CPaintManagerUI::SetCurrentPath(LPCSTR path) { ::SetCurrentDirectoryA(path); }
void CPaintManagerUI::SetResourceDll(HINSTANCE hInst) { m_hResourceInstance = hInst; }

void CPaintManagerUI::SetResourcePath(LPCSTR path) {
    m_pStrResourcePath = path;
    if (m_pStrResourcePath.IsEmpty()) return;
    char last = m_pStrResourcePath[m_pStrResourcePath.GetLength() - 1];
    if (last != '\\' && last != '/') m_pStrResourcePath += "\\";
}

void CPaintManagerUI::SetResourceZip(LPCVOID data, unsigned int size) {
    // The fixed name membuffer marks an archive opened from memory. Once it is set, later calls
    // are ignored until the other overload changes the name.
    if (m_pStrResourceZip == "membuffer") return;
    // The previously cached archive is closed before the replacement is opened.
    CloseCachedZip(m_hResourceZip);
    m_pStrResourceZip = "membuffer";
    m_bCachedResourceZip = true;
    CZipArchive* zip = new CZipArchive;
    // On failure the name stays membuffer with no handle, so this overload will not try again.
    if (zip->OpenFromMemory(data, size))
        m_hResourceZip = zip;
    else
        delete zip;
}

void CPaintManagerUI::SetResourceZip(LPCSTR zipName, bool cachedResourceZip) {
    // The same name and caching mode is a no-op; a null name compares as the empty string.
    if (m_pStrResourceZip == (zipName ? zipName : "") && m_bCachedResourceZip == cachedResourceZip) return;
    CloseCachedZip(m_hResourceZip);
    m_pStrResourceZip = zipName;
    m_bCachedResourceZip = cachedResourceZip;
    // Without caching no handle is kept; only the name is stored.
    if (!cachedResourceZip) return;
    CZipArchive* zip = new CZipArchive;
    // The archive is opened relative to the resource path, so SetResourcePath has to be called
    // first.
    if (zip->Open(m_pStrResourcePath + m_pStrResourceZip))
        m_hResourceZip = zip;
    else
        delete zip;
}

// Releases only the cached archive; the other shared settings stay.
void CPaintManagerUI::Term() { CloseCachedZip(m_hResourceZip); }

void CPaintManagerUI::GetHSL(short* H, short* S, short* L) {
    if (H) *H = m_H;
    if (S) *S = m_S;
    if (L) *L = m_L;
}

void CPaintManagerUI::SetHSL(bool useHSL, short H, short S, short L) {
    (void)useHSL;
    // The new values are compared before clamping, so repeating the same out-of-range triple still
    // passes this check and is clamped again.
    if (m_H == H && m_S == S && m_L == L) return;
    // For example, H 400 becomes 360 and S -5 becomes 0.
    m_H = static_cast<short>(std::min<int>(std::max<int>(H, 0), 360));
    m_S = static_cast<short>(std::min<int>(std::max<int>(S, 0), 200));
    m_L = static_cast<short>(std::min<int>(std::max<int>(L, 0), 200));
    // Every registered manager's root is invalidated, so all windows repaint with the new tint.
    for (int i = 0; i < m_aPreMessages.GetSize(); ++i) {
        CPaintManagerUI* manager = static_cast<CPaintManagerUI*>(m_aPreMessages[i]);
        if (manager->GetRoot()) manager->GetRoot()->Invalidate();
    }
}

void CPaintManagerUI::ReloadSkin() {
    for (int i = 0; i < m_aPreMessages.GetSize(); ++i)
        static_cast<CPaintManagerUI*>(m_aPreMessages[i])->ReloadAllImages();
}

bool CPaintManagerUI::LoadPlugin(LPCSTR moduleName) {
    if (!moduleName || !*moduleName) return false;
    HMODULE module = ::LoadLibraryA(moduleName);
    if (!module) return false;
    LPCREATECONTROL create = GetProcAs<LPCREATECONTROL>(module, "CreateControl");
    // A module counts as a plugin only if it exports CreateControl.
    if (!create) return false;
    // Loading the same module again yields the same function, which is reported as success without
    // a second entry.
    if (m_aPlugins.Find(reinterpret_cast<LPVOID>(create)) >= 0) return true;
    return m_aPlugins.Add(reinterpret_cast<LPVOID>(create));
}

CStdPtrArray* CPaintManagerUI::GetPlugins() { return &m_aPlugins; }
void CPaintManagerUI::SetDefaultFontName(LPCSTR faceName) { m_pStrDefaultFontName = faceName; }

// ---- window settings ----

HDC CPaintManagerUI::GetPaintDC() const { return m_hDcPaint; }
HWND CPaintManagerUI::GetPaintWindow() const { return m_hWndPaint; }
HWND CPaintManagerUI::GetTooltipWindow() const { return m_hwndTooltip; }
POINT CPaintManagerUI::GetMousePos() const { return m_ptLastMousePos; }

SIZE CPaintManagerUI::GetClientSize() const {
    RECT client = {0, 0, 0, 0};
    if (m_hWndPaint) ::GetClientRect(m_hWndPaint, &client);
    return {client.right - client.left, client.bottom - client.top};
}

SIZE CPaintManagerUI::GetInitSize() { return m_szInitWindowSize; }

void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_szInitWindowSize = {cx, cy};
    // Before a root is attached, the window is resized at once; after that, only the stored size
    // changes.
    if (!m_pRoot && m_hWndPaint)
        ::SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

RECT& CPaintManagerUI::GetSizeBox() { return m_rcSizeBox; }
void CPaintManagerUI::SetSizeBox(RECT& rcSizeBox) { m_rcSizeBox = rcSizeBox; }
RECT& CPaintManagerUI::GetCaptionRect() { return m_rcCaption; }
void CPaintManagerUI::SetCaptionRect(RECT& rcCaption) { m_rcCaption = rcCaption; }
SIZE CPaintManagerUI::GetRoundCorner() const { return m_szRoundCorner; }
void CPaintManagerUI::SetRoundCorner(int cx, int cy) { m_szRoundCorner = {cx, cy}; }
SIZE CPaintManagerUI::GetMinInfo() const { return m_szMinWindow; }
void CPaintManagerUI::SetMinInfo(int cx, int cy) { m_szMinWindow = {cx, cy}; }
SIZE CPaintManagerUI::GetMaxInfo() const { return m_szMaxWindow; }
void CPaintManagerUI::SetMaxInfo(int cx, int cy) { m_szMaxWindow = {cx, cy}; }
int CPaintManagerUI::GetTransparent() const { return m_nOpacity; }

void CPaintManagerUI::SetTransparent(int opacity) {
    // The stored opacity is clamped, but the raw argument decides the style. For example, 300
    // stores 255 and removes WS_EX_LAYERED, while 128 sets the style.
    m_nOpacity = std::min(255, std::max(0, opacity));
    if (!m_hWndPaint) return;
    typedef BOOL(WINAPI * SetLayeredProc)(HWND, COLORREF, BYTE, DWORD);
    // Looked up once per process; without the export, the value is stored and the window is left
    // unchanged.
    static SetLayeredProc setLayered =
        GetProcAs<SetLayeredProc>(LoadSystemLibrary("User32.dll"), "SetLayeredWindowAttributes");
    if (!setLayered) return;
    LONG exStyle = ::GetWindowLongA(m_hWndPaint, GWL_EXSTYLE);
    if (opacity < 0 || opacity > 255)
        exStyle &= ~WS_EX_LAYERED;
    else
        exStyle |= WS_EX_LAYERED;
    ::SetWindowLongA(m_hWndPaint, GWL_EXSTYLE, exStyle);
    setLayered(m_hWndPaint, 0, static_cast<BYTE>(m_nOpacity), LWA_ALPHA);
}

bool CPaintManagerUI::IsBackgroundTransparent() const { return m_bLayered; }

void CPaintManagerUI::SetBackgroundTransparent(bool transparent) { m_bLayered = transparent; }
bool CPaintManagerUI::IsUseGdiplusText() const { return m_bUseGdiplusText; }
void CPaintManagerUI::SetUseGdiplusText(bool use) { m_bUseGdiplusText = use; }
bool CPaintManagerUI::UsedVirtualWnd() const { return m_bUsedVirtualWnd; }
void CPaintManagerUI::UsedVirtualWnd(bool used) { m_bUsedVirtualWnd = used; }

CShadowUI* CPaintManagerUI::GetShadow() {
    // Created on first request and owned by the manager, which deletes it in the destructor.
    if (!m_pShadow) m_pShadow = new CShadowUI;
    return m_pShadow;
}

// ---- resource parents and default colours ----

bool CPaintManagerUI::UseParentResource(CPaintManagerUI* manager) {
    // Walks the proposed parent's chain; finding this manager there would form a loop, so the link
    // is refused. A null manager clears the link.
    for (CPaintManagerUI* p = manager; p; p = p->m_pParentResourcePM)
        if (p == this) return false;
    m_pParentResourcePM = manager;
    return true;
}

CPaintManagerUI* CPaintManagerUI::GetParentResource() const { return m_pParentResourcePM; }

CPaintManagerUI* CPaintManagerUI::_TopResource() const {
    const CPaintManagerUI* top = this;
    while (top->m_pParentResourcePM) top = top->m_pParentResourcePM;
    return const_cast<CPaintManagerUI*>(top);
}

// Getters read the top of the resource chain while setters write this manager, so a colour set on
// a manager that has a parent is not returned by that manager's own getter.
DWORD CPaintManagerUI::GetDefaultDisabledColor() const { return _TopResource()->m_dwDefaultDisabledColor; }
void CPaintManagerUI::SetDefaultDisabledColor(DWORD color) { m_dwDefaultDisabledColor = color; }
DWORD CPaintManagerUI::GetDefaultFontColor() const { return _TopResource()->m_dwDefaultFontColor; }
void CPaintManagerUI::SetDefaultFontColor(DWORD color) { m_dwDefaultFontColor = color; }
DWORD CPaintManagerUI::GetDefaultLinkFontColor() const { return _TopResource()->m_dwDefaultLinkFontColor; }
void CPaintManagerUI::SetDefaultLinkFontColor(DWORD color) { m_dwDefaultLinkFontColor = color; }
DWORD CPaintManagerUI::GetDefaultLinkHoverFontColor() const { return _TopResource()->m_dwDefaultLinkHoverFontColor; }
void CPaintManagerUI::SetDefaultLinkHoverFontColor(DWORD color) { m_dwDefaultLinkHoverFontColor = color; }
DWORD CPaintManagerUI::GetDefaultSelectedBkColor() const { return _TopResource()->m_dwDefaultSelectedBkColor; }
void CPaintManagerUI::SetDefaultSelectedBkColor(DWORD color) { m_dwDefaultSelectedBkColor = color; }

// ---- fonts ----

TFontInfo* CPaintManagerUI::GetDefaultFontInfo() {
    // The default font also comes from the top of the chain, with its metrics filled on first use.
    TFontInfo* info = &_TopResource()->m_DefaultFontInfo;
    _FillFontInfo(info);
    return info;
}

void CPaintManagerUI::_FillFontInfo(TFontInfo* info) {
    // A non-zero tmHeight means the metrics were already read. Without a paint DC or a font
    // nothing happens, so the metrics stay zero until Init supplies a DC.
    if (!info || info->tm.tmHeight != 0 || !m_hDcPaint || !info->hFont) return;
    // The previous font is selected back, leaving the paint DC's selection unchanged.
    HGDIOBJ old = ::SelectObject(m_hDcPaint, info->hFont);
    ::GetTextMetricsA(m_hDcPaint, &info->tm);
    ::SelectObject(m_hDcPaint, old);
}

TFontInfo* CPaintManagerUI::_MakeFont(LPCSTR faceName, int size, bool bold, bool underline, bool italic) {
    LOGFONTA lf = DefaultGuiLogFont();
    CopyFaceName(lf, faceName);
    // Unlike SetDefaultFont, custom fonts ask for ClearType quality.
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfHeight = HeightForSize(size);
    // Bold adds 700 to the stock weight; the platform's scale ends at 1000.
    if (bold) lf.lfWeight = std::min<LONG>(lf.lfWeight + 700, 1000);
    lf.lfUnderline = underline ? TRUE : FALSE;
    lf.lfItalic = italic ? TRUE : FALSE;
    HFONT font = ::CreateFontIndirectA(&lf);
    if (!font) return nullptr;
    // The caller owns the returned info and its font; null means creation failed.
    TFontInfo* info = new TFontInfo;
    info->hFont = font;
    info->faceName = lf.lfFaceName;
    // size keeps the caller's value rather than the negated height, so SameFont compares it with
    // the requested size directly.
    info->size = size;
    info->bold = bold;
    info->underline = underline;
    info->italic = italic;
    _FillFontInfo(info);
    return info;
}

void CPaintManagerUI::SetDefaultFont(LPCSTR faceName, int size, bool bold, bool underline, bool italic) {
    LOGFONTA lf = DefaultGuiLogFont();
    CopyFaceName(lf, faceName);
    lf.lfHeight = HeightForSize(size);
    if (bold) lf.lfWeight = std::min<LONG>(lf.lfWeight + 700, 1000);
    lf.lfUnderline = underline ? TRUE : FALSE;
    lf.lfItalic = italic ? TRUE : FALSE;
    // The new font is created before the old one is freed, so a failed creation leaves the current
    // default in place.
    HFONT font = ::CreateFontIndirectA(&lf);
    if (!font) return;
    if (m_DefaultFontInfo.hFont) ::DeleteObject(m_DefaultFontInfo.hFont);
    // Resets tm, so _FillFontInfo reads metrics again for the new font.
    m_DefaultFontInfo = TFontInfo();
    m_DefaultFontInfo.hFont = font;
    m_DefaultFontInfo.faceName = lf.lfFaceName;
    m_DefaultFontInfo.size = size;
    m_DefaultFontInfo.bold = bold;
    m_DefaultFontInfo.underline = underline;
    m_DefaultFontInfo.italic = italic;
    _FillFontInfo(&m_DefaultFontInfo);
}

DWORD CPaintManagerUI::GetCustomFontCount() const { return static_cast<DWORD>(m_aCustomFonts.GetSize()); }

HFONT CPaintManagerUI::AddFont(LPCSTR faceName, int size, bool bold, bool underline, bool italic) {
    return AddFontAt(m_aCustomFonts.GetSize(), faceName, size, bold, underline, italic);
}

HFONT CPaintManagerUI::AddFontAt(int index, LPCSTR faceName, int size, bool bold, bool underline, bool italic) {
    TFontInfo* info = _MakeFont(faceName, size, bold, underline, italic);
    if (!info) return nullptr;
    // A failed insert frees the font and its info, so nothing is left without an owner.
    if (!m_aCustomFonts.InsertAt(index, info)) {
        ::DeleteObject(info->hFont);
        delete info;
        return nullptr;
    }
    return info->hFont;
}

HFONT CPaintManagerUI::GetFont(int index) {
    // An index outside the list yields the default font rather than null.
    if (index < 0 || index >= m_aCustomFonts.GetSize()) return GetDefaultFontInfo()->hFont;
    return static_cast<TFontInfo*>(m_aCustomFonts[index])->hFont;
}

HFONT CPaintManagerUI::GetFont(LPCSTR faceName, int size, bool bold, bool underline, bool italic) {
    // Searches this manager, then each resource parent in turn. The first match wins, and null
    // means no manager in the chain has the font.
    for (CPaintManagerUI* m = this; m; m = m->m_pParentResourcePM)
        for (int i = 0; i < m->m_aCustomFonts.GetSize(); ++i) {
            TFontInfo* f = static_cast<TFontInfo*>(m->m_aCustomFonts[i]);
            if (SameFont(f, faceName, size, bold, underline, italic)) return f->hFont;
        }
    return nullptr;
}

bool CPaintManagerUI::FindFont(HFONT hFont) {
    for (CPaintManagerUI* m = this; m; m = m->m_pParentResourcePM)
        if (m->GetFontIndex(hFont) >= 0) return true;
    return false;
}

bool CPaintManagerUI::FindFont(LPCSTR faceName, int size, bool bold, bool underline, bool italic) {
    return GetFont(faceName, size, bold, underline, italic) != nullptr;
}

int CPaintManagerUI::GetFontIndex(HFONT hFont) {
    // Only this manager's list is searched; parents are not.
    for (int i = 0; i < m_aCustomFonts.GetSize(); ++i)
        if (static_cast<TFontInfo*>(m_aCustomFonts[i])->hFont == hFont) return i;
    return -1;
}

int CPaintManagerUI::GetFontIndex(LPCSTR faceName, int size, bool bold, bool underline, bool italic) {
    for (int i = 0; i < m_aCustomFonts.GetSize(); ++i)
        if (SameFont(static_cast<TFontInfo*>(m_aCustomFonts[i]), faceName, size, bold, underline, italic)) return i;
    return -1;
}

bool CPaintManagerUI::RemoveFont(HFONT hFont) { return RemoveFontAt(GetFontIndex(hFont)); }

bool CPaintManagerUI::RemoveFontAt(int index) {
    TFontInfo* info = static_cast<TFontInfo*>(m_aCustomFonts.GetAt(index));
    // The GDI font and its info are freed before the slot is removed.
    if (!info) return false;
    ::DeleteObject(info->hFont);
    delete info;
    return m_aCustomFonts.Remove(index);
}

void CPaintManagerUI::RemoveAllFonts() {
    for (int i = 0; i < m_aCustomFonts.GetSize(); ++i) {
        TFontInfo* info = static_cast<TFontInfo*>(m_aCustomFonts[i]);
        ::DeleteObject(info->hFont);
        delete info;
    }
    m_aCustomFonts.Empty();
}

TFontInfo* CPaintManagerUI::GetFontInfo(int index) {
    TFontInfo* info = static_cast<TFontInfo*>(m_aCustomFonts.GetAt(index));
    // A missing index falls back to the default font info, never null.
    if (!info) return GetDefaultFontInfo();
    _FillFontInfo(info);
    return info;
}

TFontInfo* CPaintManagerUI::GetFontInfo(HFONT hFont) {
    // Searches the chain by handle; an unknown handle gets the default font info.
    for (CPaintManagerUI* m = this; m; m = m->m_pParentResourcePM) {
        int index = m->GetFontIndex(hFont);
        if (index >= 0) return m->GetFontInfo(index);
    }
    return GetDefaultFontInfo();
}

// ---- pictures ----

const TImageInfo* CPaintManagerUI::GetImage(LPCSTR bitmap) {
    if (!bitmap) return nullptr;
    // Climbs the resource chain but never loads. GetImageEx instead loads into this manager only
    // and does not consult parents.
    for (CPaintManagerUI* m = this; m; m = m->m_pParentResourcePM)
        if (const TImageInfo* image = static_cast<TImageInfo*>(m->m_mImageHash.Find(bitmap))) return image;
    return nullptr;
}

const TImageInfo* CPaintManagerUI::GetImageEx(LPCSTR bitmap, LPCSTR type, DWORD mask) {
    if (!bitmap) return nullptr;
    if (const TImageInfo* image = static_cast<TImageInfo*>(m_mImageHash.Find(bitmap))) return image;
    AddImage(bitmap, type, mask);
    return static_cast<TImageInfo*>(m_mImageHash.Find(bitmap));
}

const TImageInfo* CPaintManagerUI::AddImage(LPCSTR bitmap, LPCSTR type, DWORD mask) {
    if (!bitmap || !*bitmap) return nullptr;
    TImageInfo* image = nullptr;
    if (type) {
        // With a type, the name must start with a digit and is read as a decimal resource id cut
        // to its low 16 bits; for example, 65537 gives id 1. Without a type, the name is passed on
        // as a file or archive item name.
        if (!isdigit(static_cast<unsigned char>(bitmap[0]))) return nullptr;
        UINT id = static_cast<UINT>(strtol(bitmap, nullptr, 10)) & 0xFFFF;
        image = CRenderEngine::LoadImage(STRINGorID(id), type, mask);
    } else {
        image = CRenderEngine::LoadImage(STRINGorID(bitmap), nullptr, mask);
    }
    if (!image) return nullptr;
    // The type and mask are kept so ReloadAllImages can load the picture the same way again.
    if (type) image->resType = type;
    image->mask = mask;
    // If the name is already taken, the freshly loaded copy is freed and the existing entry is
    // returned.
    if (!m_mImageHash.Insert(bitmap, image)) {
        CRenderEngine::FreeImage(image);
        return static_cast<TImageInfo*>(m_mImageHash.Find(bitmap));
    }
    return image;
}

const TImageInfo* CPaintManagerUI::AddImage(LPCSTR bitmap, HBITMAP hBitmap, int width, int height, bool alpha) {
    // Refuses a missing name or bitmap and any size that is zero or negative.
    if (!bitmap || !hBitmap || width <= 0 || height <= 0) return nullptr;
    TImageInfo* image = new TImageInfo;
    image->bitmap = hBitmap;
    image->width = width;
    image->height = height;
    image->alphaChannel = alpha;
    if (!m_mImageHash.Insert(bitmap, image)) {
        // The caller keeps ownership of a bitmap we did not take.
        delete image;
        return static_cast<TImageInfo*>(m_mImageHash.Find(bitmap));
    }
    return image;
}

bool CPaintManagerUI::RemoveImage(LPCSTR bitmap) {
    TImageInfo* image = bitmap ? static_cast<TImageInfo*>(m_mImageHash.Find(bitmap)) : nullptr;
    // Only this manager's table is touched; an entry of the same name in a parent stays.
    if (!image) return false;
    CRenderEngine::FreeImage(image);
    return m_mImageHash.Remove(bitmap);
}

void CPaintManagerUI::RemoveAllImages() {
    for (int i = 0; i < m_mImageHash.GetSize(); ++i)
        if (LPCSTR key = m_mImageHash.GetAt(i))
            CRenderEngine::FreeImage(static_cast<TImageInfo*>(m_mImageHash.Find(key, false)));
    m_mImageHash.RemoveAll();
}

void CPaintManagerUI::ReloadAllImages() {
    bool reloaded = false;
    for (int i = 0; i < m_mImageHash.GetSize(); ++i) {
        LPCSTR key = m_mImageHash.GetAt(i);
        TImageInfo* image = key ? static_cast<TImageInfo*>(m_mImageHash.Find(key, false)) : nullptr;
        if (!image) continue;
        TImageInfo* fresh = nullptr;
        // Each picture is loaded again the way it was added: as a numbered resource when it has a
        // type, otherwise by name. A failed load keeps the old picture.
        if (!image->resType.IsEmpty()) {
            if (!isdigit(static_cast<unsigned char>(key[0]))) continue;
            UINT id = static_cast<UINT>(strtol(key, nullptr, 10)) & 0xFFFF;
            fresh = CRenderEngine::LoadImage(STRINGorID(id), image->resType, image->mask);
        } else {
            fresh = CRenderEngine::LoadImage(STRINGorID(key), nullptr, image->mask);
        }
        if (!fresh) continue;
        ::DeleteObject(image->bitmap);
        image->bitmap = fresh->bitmap;
        image->width = fresh->width;
        image->height = fresh->height;
        image->alphaChannel = fresh->alphaChannel;
        delete fresh;
        reloaded = true;
    }
    // Repaints only if at least one picture changed.
    if (reloaded && m_pRoot) m_pRoot->Invalidate();
}

// ---- default attribute lists and option groups ----

void CPaintManagerUI::AddDefaultAttributeList(LPCSTR controlName, LPCSTR controlAttrList) {
    if (!controlName) return;
    CUIString* list = new CUIString(controlAttrList);
    // A second list for a control name already present is dropped; the first one stays.
    if (!m_DefaultAttrHash.Insert(controlName, list)) delete list;
}

LPCSTR CPaintManagerUI::GetDefaultAttributeList(LPCSTR controlName) const {
    if (!controlName) return nullptr;
    // Climbs the chain, so a manager's own list hides its parent's list for the same control name.
    for (const CPaintManagerUI* m = this; m; m = m->m_pParentResourcePM)
        if (CUIString* list = static_cast<CUIString*>(m->m_DefaultAttrHash.Find(controlName))) return *list;
    return nullptr;
}

bool CPaintManagerUI::RemoveDefaultAttributeList(LPCSTR controlName) {
    CUIString* list = controlName ? static_cast<CUIString*>(m_DefaultAttrHash.Find(controlName)) : nullptr;
    if (!list) return false;
    delete list;
    return m_DefaultAttrHash.Remove(controlName);
}

const CStdStringPtrMap& CPaintManagerUI::GetDefaultAttribultes() const { return m_DefaultAttrHash; }

void CPaintManagerUI::RemoveAllDefaultAttributeList() {
    for (int i = 0; i < m_DefaultAttrHash.GetSize(); ++i)
        if (LPCSTR key = m_DefaultAttrHash.GetAt(i)) delete static_cast<CUIString*>(m_DefaultAttrHash.Find(key, false));
    m_DefaultAttrHash.RemoveAll();
}

bool CPaintManagerUI::AddOptionGroup(LPCSTR groupName, CControlUI* control) {
    if (!groupName) return false;
    CStdPtrArray* group = static_cast<CStdPtrArray*>(m_mOptionGroup.Find(groupName));
    if (group) {
        // Adding a control twice to the same group is refused.
        if (group->Find(control) >= 0) return false;
        return group->Add(control);
    }
    // A new group starts with room for 6 members.
    group = new CStdPtrArray(6);
    group->Add(control);
    if (!m_mOptionGroup.Insert(groupName, group)) {
        delete group;
        return false;
    }
    return true;
}

CStdPtrArray* CPaintManagerUI::GetOptionGroup(LPCSTR groupName) {
    return groupName ? static_cast<CStdPtrArray*>(m_mOptionGroup.Find(groupName)) : nullptr;
}

void CPaintManagerUI::RemoveOptionGroup(LPCSTR groupName, CControlUI* control) {
    CStdPtrArray* group = GetOptionGroup(groupName);
    if (!group) return;
    int index = group->Find(control);
    if (index >= 0) group->Remove(index);
    // The group is deleted with its last member, so GetOptionGroup returns null for it afterwards.
    if (group->IsEmpty()) {
        delete group;
        m_mOptionGroup.Remove(groupName);
    }
}

void CPaintManagerUI::RemoveAllOptionGroups() {
    for (int i = 0; i < m_mOptionGroup.GetSize(); ++i)
        if (LPCSTR key = m_mOptionGroup.GetAt(i)) delete static_cast<CStdPtrArray*>(m_mOptionGroup.Find(key, false));
    m_mOptionGroup.RemoveAll();
}

// ---- the control tree ----

CControlUI* CPaintManagerUI::GetRoot() const { return m_pRoot; }

bool CPaintManagerUI::AttachDialog(CControlUI* control) {
    // Focus and the key, hover and click targets are cleared first, so none of them points into
    // the old tree.
    SetFocus(nullptr);
    m_pEventKey = m_pEventHover = m_pEventClick = nullptr;
    if (m_pRoot) {
        m_aPostPaintControls.Empty();
        // The old root is handed to delayed cleanup instead of being deleted here.
        AddDelayedCleanup(m_pRoot);
    }
    m_pRoot = control;
    m_bUpdateNeeded = true;
    m_bFirstLayout = true;
    m_bFocusNeeded = true;
    // The skin's window settings are in by now: a shadow it asked for appears with the window.
    GetShadow()->Create(this);
    // Returns false only for a null control.
    return InitControls(control);
}

bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
    if (!control) return false;
    // Binds the subtree to this manager, then walks it once to enter each named control into the
    // name hash.
    control->SetManager(this, parent ? parent : control->GetParent(), true);
    // The callback always returns null, so the walk never stops early.
    control->FindControl(__FindControlFromNameHash, this, 0);
    return true;
}

void CPaintManagerUI::ReapObjects(CControlUI* control) {
    if (!control) return;
    // Clears every reference the manager keeps to a control that is going away: event targets,
    // focus, caret owner, timers, the post-paint list, its name entry, and the sender of queued
    // notifications.
    if (control == m_pEventKey) m_pEventKey = nullptr;
    if (control == m_pEventHover) m_pEventHover = nullptr;
    if (control == m_pEventClick) m_pEventClick = nullptr;
    if (control == m_pFocus) m_pFocus = nullptr;
    if (control == m_pCurrentCaretObject) m_pCurrentCaretObject = nullptr;
    KillTimer(control);
    // A control deleted in the middle of a separator drag must not stay in the post-paint list.
    int postPaint = m_aPostPaintControls.Find(control);
    if (postPaint >= 0) m_aPostPaintControls.Remove(postPaint);
    CUIString name = control->GetName();
    // The name is removed only if it still maps to this control, so another control registered
    // under the same name keeps its entry.
    if (!name.IsEmpty() && m_mNameHash.Find(name) == control) m_mNameHash.Remove(name);
    for (int i = 0; i < m_aAsyncNotify.GetSize(); ++i) {
        TNotifyUI* msg = static_cast<TNotifyUI*>(m_aAsyncNotify[i]);
        // Queued notifications survive, but with a null sender.
        if (msg->sender == control) msg->sender = nullptr;
    }
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    // Hit-tests visible controls, topmost first.
    return m_pRoot ? m_pRoot->FindControl(__FindControlFromPoint, &pt,
                                          FindOnlyVisible | FindHitTest | FindTopmostFirst)
                   : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(LPCSTR name) const {
    // Uses the hash, so it finds only controls entered through InitControls.
    return name ? static_cast<CControlUI*>(m_mNameHash.Find(name)) : nullptr;
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* parent, POINT pt) const {
    if (!parent) parent = m_pRoot;
    return parent ? parent->FindControl(__FindControlFromPoint, &pt,
                                        FindOnlyVisible | FindHitTest | FindTopmostFirst)
                  : nullptr;
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, LPCSTR name) const {
    if (!parent) parent = m_pRoot;
    if (!parent || !name) return nullptr;
    return parent->FindControl(__FindControlFromName, const_cast<LPSTR>(name), 0);
}

namespace {

// remaining is the number of matches FindSubControlByClass still has to skip; found collects
// results for FindSubControlsByClass.
struct ClassSearch {
    LPCSTR className;
    int remaining;
    CStdPtrArray* found;
};

bool ClassMatches(CControlUI* control, LPCSTR className) {
    // The class name * matches every control.
    return strcmp(className, "*") == 0 || strcmp(control->GetClass(), className) == 0;
}

}  // namespace

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* parent, LPCSTR className, int index) {
    if (!parent) parent = m_pRoot;
    // A null parent means the root; index counts matching controls from 0 in the walk's order.
    if (!parent || !className || index < 0) return nullptr;
    ClassSearch search = {className, index, nullptr};
    return parent->FindControl(__FindControlFromClass, &search, 0);
}

CStdPtrArray* CPaintManagerUI::FindSubControlsByClass(CControlUI* parent, LPCSTR className) {
    // Results go into one member array that is emptied on each call, so every call replaces the
    // previous result; GetSubControlsByClass returns the same array.
    m_aFoundControls.Empty();
    if (!parent) parent = m_pRoot;
    if (!parent || !className) return &m_aFoundControls;
    ClassSearch search = {className, 0, &m_aFoundControls};
    parent->FindControl(__FindControlsFromClass, &search, 0);
    return &m_aFoundControls;
}

CStdPtrArray* CPaintManagerUI::GetSubControlsByClass() { return &m_aFoundControls; }

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromNameHash(CControlUI* control, LPVOID data) {
    CPaintManagerUI* manager = static_cast<CPaintManagerUI*>(data);
    CUIString name = control->GetName();
    // Returns null so the walk continues through the whole tree.
    if (!name.IsEmpty()) manager->m_mNameHash.Set(name, control);
    return nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromPoint(CControlUI* control, LPVOID data) {
    const RECT& rc = control->GetPos();
    return ::PtInRect(&rc, *static_cast<const POINT*>(data)) ? control : nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromName(CControlUI* control, LPVOID data) {
    return control->GetName() == static_cast<LPCSTR>(data) ? control : nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromClass(CControlUI* control, LPVOID data) {
    ClassSearch* search = static_cast<ClassSearch*>(data);
    if (!ClassMatches(control, search->className)) return nullptr;
    // Post-decrement: with remaining 2, the first match sees 2, the second sees 1, and the third
    // sees 0 and is returned.
    return search->remaining-- == 0 ? control : nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlsFromClass(CControlUI* control, LPVOID data) {
    ClassSearch* search = static_cast<ClassSearch*>(data);
    if (ClassMatches(control, search->className)) search->found->Add(control);
    return nullptr;
}

}  // namespace SkinUI
