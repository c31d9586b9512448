/*
 * Parses the skin document in place. Load copies the text into m_pstrXML; _Parse then resets the
 * element table, reserves placeholder element 0 and lets _ParseList walk the tags, writing
 * terminators over the copy so that names, attribute values and texts become zero-terminated
 * strings. Each element keeps text offsets for its name and data, plus table indexes for its
 * parent, first child and next sibling. _ParseData decodes entities and shifts the text left
 * within the same buffer. A failure records a message and location through _Failed, and _Parse
 * then releases everything, so IsValid reports false.
 */
#include "Markup.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "CodePage.h"
#include "MarkupText.h"

namespace SkinUI {

namespace {

struct Entity {
    const char* name;
    size_t length;
    char replacement;
};

const Entity kEntities[] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

}  // namespace

CMarkup::CMarkup(const char* xml)
    : m_pstrXML(nullptr), m_pElements(nullptr), m_nElements(0), m_nReservedElements(0), m_bPreserveWhitespace(true) {
    m_szErrorMsg[0] = '\0';
    m_szErrorXML[0] = '\0';
    if (xml) Load(xml);
}

CMarkup::~CMarkup() { Release(); }

bool CMarkup::IsValid() const { return m_pElements != nullptr; }

void CMarkup::SetPreserveWhitespace(bool preserve) { m_bPreserveWhitespace = preserve; }

void CMarkup::Release() {
    free(m_pstrXML);
    free(m_pElements);
    m_pstrXML = nullptr;
    m_pElements = nullptr;
    m_nElements = 0;
    m_nReservedElements = 0;
}

bool CMarkup::Load(const char* xml) {
    Release();
    // A null text loads as an empty document, which parses but has no root.
    if (!xml) xml = "";
    size_t length = strlen(xml);
    m_pstrXML = static_cast<char*>(malloc(length + 1));
    if (!m_pstrXML) return _Failed("Out of memory");
    memcpy(m_pstrXML, xml, length + 1);
    return _Parse();
}

void CMarkup::GetLastErrorMessage(char* message, SIZE_T cchMax) const { CopyWholeChars(message, cchMax, m_szErrorMsg); }

void CMarkup::GetLastErrorLocation(char* source, SIZE_T cchMax) const { CopyWholeChars(source, cchMax, m_szErrorXML); }

CMarkupNode CMarkup::GetRoot() {
    // Element 0 is the placeholder, so fewer than two elements means there is no root.
    if (m_nElements < 2) return CMarkupNode();
    return CMarkupNode(this, 1);
}

// Always returns false, so callers can return its result directly.
bool CMarkup::_Failed(const char* error, const char* location) {
    CopyWholeChars(m_szErrorMsg, sizeof(m_szErrorMsg), error);
    CopyWholeChars(m_szErrorXML, sizeof(m_szErrorXML), location ? location : "");
    return false;
}

XMLELEMENT* CMarkup::_ReserveElement() {
    if (m_nElements >= m_nReservedElements) {
        // The table grows by half plus 500 entries: 0, then 500, 1250, 2375 and so on.
        ULONG reserve = m_nReservedElements + m_nReservedElements / 2 + 500;
        // Refuses growth that wraps around or whose byte size would not fit in size_t.
        if (reserve < m_nReservedElements || reserve > SIZE_MAX / sizeof(XMLELEMENT)) return nullptr;
        XMLELEMENT* grown = static_cast<XMLELEMENT*>(realloc(m_pElements, reserve * sizeof(XMLELEMENT)));
        if (!grown) return nullptr;
        m_pElements = grown;
        m_nReservedElements = reserve;
    }
    XMLELEMENT* element = &m_pElements[m_nElements++];
    // Zeroed so that child, next and parent of 0 all read as none.
    memset(element, 0, sizeof(*element));
    return element;
}

bool CMarkup::_Parse() {
    m_szErrorMsg[0] = '\0';
    m_szErrorXML[0] = '\0';
    free(m_pElements);
    m_pElements = nullptr;
    m_nElements = m_nReservedElements = 0;
    bool parsed = _ReserveElement() != nullptr ? true : _Failed("Out of memory");
    if (parsed) {
        char* text = m_pstrXML;
        parsed = _ParseList(text);
    }
    // On failure both buffers are freed, so a half-built tree is never handed out.
    if (!parsed) Release();
    return parsed;
}

// Element lists are walked with an explicit parent index instead of recursion: the element
// table already links every element to its parent, and a deeply nested skin must not be able
// to exhaust the stack.
bool CMarkup::_ParseList(char*& p) {
    // parent is the element whose content is being read (0 at top level), and previous is the last
    // sibling finished in that content, which the next element is linked after.
    ULONG parent = 0;
    ULONG previous = 0;
    for (;;) {
        p = SkipMarkupSpace(p);
        // End of text is accepted only at top level or directly inside the top element; deeper
        // open elements fall through to the start-tag failure below.
        if (*p == '\0' && parent <= 1) {
            // The top element's name is still unterminated because its content was still open.
            if (parent != 0) _TerminateName(parent);
            return true;
        }
        if (*p != '<') return _Failed("Expected start tag", p);
        if (p[1] == '/') {
            // The end tag of the element that holds this list.
            if (parent == 0) return true;
            // Once closed, the element becomes the previous sibling within its own parent's list.
            ULONG closing = parent;
            if (!_CloseElement(p, closing)) return false;
            _TerminateName(closing);
            previous = closing;
            parent = m_pElements[closing].parent;
            continue;
        }
        *p++ = '\0';
        p = SkipMarkupSpace(p);
        if (*p == '!' || *p == '?') {
            // The search starts at the "?" itself, so "<?>" is a whole processing instruction.
            char first = *p == '!' ? '-' : '?';
            while (*p && !(p[0] == first && p[1] == '>')) p += CharSize(p);
            if (*p) p += 2;
            continue;
        }
        p = SkipMarkupSpace(p);
        XMLELEMENT* reserved = _ReserveElement();
        if (!reserved) return _Failed("Out of memory", p);
        ULONG element = m_nElements - 1;
        // The name offset is taken after skipping any spaces that follow '<'.
        reserved->start = static_cast<ULONG>(p - m_pstrXML);
        reserved->parent = parent;
        // A new element becomes the next sibling of the previous one, or the first child of its
        // parent.
        if (previous != 0) {
            m_pElements[previous].next = element;
        } else if (parent != 0) {
            m_pElements[parent].child = element;
        }
        p = SkipMarkupName(p);
        if (*p == '\0') return _Failed("Error parsing element name", p);
        if (!_ParseAttributes(p)) return false;
        p = SkipMarkupSpace(p);
        if (p[0] == '/' && p[1] == '>') {
            // For a self-closing tag, data points at the '/', which becomes a terminator, so the
            // value is empty.
            m_pElements[element].data = static_cast<ULONG>(p - m_pstrXML);
            *p = '\0';
            p += 2;
        } else {
            if (*p != '>') return _Failed("Expected start-tag closing", p);
            ++p;
            // Data starts right after '>', and _ParseData decodes it up to the next '<'.
            m_pElements[element].data = static_cast<ULONG>(p - m_pstrXML);
            _ParseData(p, '<');
            if (*p == '\0' && parent < 2) {
                // A top-level element left open at the end of the document still counts.
                _TerminateName(element);
                if (parent != 0) _TerminateName(parent);
                return true;
            }
            if (*p != '<') return _Failed("Expected end-tag start", p);
            // A nested start tag: this element becomes the parent and its child list starts empty.
            if (p[1] != '/') {
                parent = element;
                previous = 0;
                continue;
            }
            if (!_CloseElement(p, element)) return false;
        }
        // The name is terminated only after the tag has been checked, because the byte right after
        // the name may be the '>' or '/' those checks still read.
        _TerminateName(element);
        previous = element;
    }
}

bool CMarkup::_CloseElement(char*& p, ULONG element) {
    *p = '\0';
    // Spaces are allowed after "</" and before the closing '>'.
    p = SkipMarkupSpace(p + 2);
    const char* name = m_pstrXML + m_pElements[element].start;
    size_t length = SkipMarkupName(name) - name;
    // Only the opening name's length is compared, and the '>' test then rejects a longer name, so
    // "<a></ab>" fails.
    if (strncmp(p, name, length) != 0) return _Failed("Unmatched closing tag", p);
    p = SkipMarkupSpace(p + length);
    if (*p != '>') return _Failed("Unmatched closing tag", *p ? p + 1 : p);
    ++p;
    return true;
}

void CMarkup::_TerminateName(ULONG element) { *SkipMarkupName(m_pstrXML + m_pElements[element].start) = '\0'; }

bool CMarkup::_ParseAttributes(char*& p) {
    // With no attributes, nothing is written, so the '>' or '/' after the name is still there for
    // the caller.
    if (*p == '>' || *p == '/') return true;
    *p = '\0';
    for (;;) {
        p = SkipMarkupSpace(p + 1);
        if (*p == '\0' || *p == '>' || *p == '/') return true;
        char* nameEnd = SkipMarkupName(p);
        p = SkipMarkupSpace(nameEnd);
        if (*p != '=') return _Failed("Error while parsing attributes", p);
        *nameEnd = '\0';
        p = SkipMarkupSpace(p + 1);
        if (*p != '"') return _Failed("Expected attribute value", p);
        ++p;
        _ParseData(p, '"');
        if (*p == '\0') return _Failed("Error while parsing attribute string", p);
        *p = '\0';
    }
}

void CMarkup::_ParseData(char*& p, char end) {
    char* out = p;
    while (*p != '\0' && *p != end) {
        if (*p == '&') {
            const Entity* found = nullptr;
            for (const Entity& entity : kEntities) {
                // There is no early exit, but the entity names are distinct, so at most one
                // matches.
                if (strncmp(p, entity.name, entity.length) == 0) found = &entity;
            }
            if (found) {
                *out++ = found->replacement;
                p += found->length;
                continue;
            }
        }
        // Only a plain space collapses: without preserved whitespace, the markup space after it is
        // skipped, so a run of spaces becomes one.
        if (*p == ' ') {
            *out++ = *p++;
            if (!m_bPreserveWhitespace) p = SkipMarkupSpace(p);
            continue;
        }
        // Copies a lead byte and its trail byte together.
        for (int size = CharSize(p); size > 0; --size) *out++ = *p++;
    }
    // When decoding shortened the text, for example "a&amp;b" becoming "a&b", the four leftover
    // bytes are blanked and a terminator written; when nothing shifted, the stopping byte is left
    // for the caller to read.
    if (out < p) {
        // The decoded text ends here; the bytes it no longer needs become spaces.
        memset(out, ' ', p - out);
        *out = '\0';
    }
}

}  // namespace SkinUI
