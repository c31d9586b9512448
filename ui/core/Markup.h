// The skin document parser: a small, forgiving XML dialect parsed in place into a flat element
// table. Names, values and texts stay in the parser's own copy of the document, ended by
// terminators written over it, and are handed out as pointers into that copy.
#pragma once
#include <windows.h>

namespace SkinUI {

enum XmlEncoding {
    XmlEncodingUtf8 = 0,
    XmlEncodingUtf16 = 1,
    XmlEncodingAnsi = 2,
};

// Offsets into the document text and indexes into the element table; 0 means none
// (element 0 is a placeholder, the top element is 1).
typedef struct tagXMLELEMENT {
    ULONG start;
    ULONG child;
    ULONG next;
    ULONG parent;
    ULONG data;
} XMLELEMENT;

class CMarkup;
class IResourceAccessUI;

class CMarkupNode {
    friend class CMarkup;

public:
    enum { MAX_XML_ATTRIBUTES = 64 };

    CMarkupNode();
    CMarkupNode(CMarkup* owner, int pos);

    bool IsValid() const;

    CMarkupNode GetParent() const;
    CMarkupNode GetSibling() const;
    CMarkupNode GetChild() const;
    CMarkupNode GetChild(const char* name) const;

    bool HasSiblings() const;
    bool HasChildren() const;
    const char* GetName() const;
    const char* GetValue() const;

    bool HasAttributes() const;
    bool HasAttribute(const char* name) const;
    int GetAttributeCount() const;
    const char* GetAttributeName(int index) const;
    const char* GetAttributeValue(int index) const;
    const char* GetAttributeValue(const char* name) const;
    bool GetAttributeValue(int index, char* value, SIZE_T cchMax) const;
    bool GetAttributeValue(const char* name, char* value, SIZE_T cchMax) const;

private:
    struct XMLATTRIBUTE {
        ULONG name;
        ULONG value;
    };
    void _MapAttributes() const;
    const XMLELEMENT* _Element() const;
    const char* _Text(ULONG offset) const;

    int m_iPos;
    // -1 until the attributes are first asked for.
    mutable int m_nAttributes;
    mutable XMLATTRIBUTE m_aAttributes[MAX_XML_ATTRIBUTES];
    CMarkup* m_pOwner;
};

class CMarkup {
    friend class CMarkupNode;

public:
    enum { MAX_FILE_SIZE = 4194304, ERROR_MESSAGE_SIZE = 100, ERROR_LOCATION_SIZE = 50 };

    CMarkup(const char* xml = nullptr);
    ~CMarkup();
    CMarkup(const CMarkup&) = delete;
    CMarkup& operator=(const CMarkup&) = delete;

    bool Load(const char* xml);
    bool LoadFromMem(const BYTE* data, DWORD size, int encoding = XmlEncodingUtf8);
    bool LoadFromFile(const char* fileName, int encoding = XmlEncodingUtf8);
    void Release();
    bool IsValid() const;

    void SetPreserveWhitespace(bool preserve = true);
    void GetLastErrorMessage(char* message, SIZE_T cchMax) const;
    void GetLastErrorLocation(char* source, SIZE_T cchMax) const;

    CMarkupNode GetRoot();

private:
    bool _Parse();
    bool _ParseList(char*& text);
    bool _ParseAttributes(char*& text);
    void _ParseData(char*& text, char end);
    bool _CloseElement(char*& text, ULONG element);
    void _TerminateName(ULONG element);
    XMLELEMENT* _ReserveElement();
    bool _ConvertUtf16(const BYTE* data, DWORD size);
    bool _ConvertUtf8(const BYTE* data, DWORD size);
    bool _WideToText(const WCHAR* wide, int count);
    bool _LoadFromZip(const char* fileName, IResourceAccessUI* access, BYTE** data, DWORD* size);
    bool _Failed(const char* error, const char* location = nullptr);

    char* m_pstrXML;
    XMLELEMENT* m_pElements;
    ULONG m_nElements;
    ULONG m_nReservedElements;
    char m_szErrorMsg[ERROR_MESSAGE_SIZE];
    char m_szErrorXML[ERROR_LOCATION_SIZE];
    bool m_bPreserveWhitespace;
};

}  // namespace SkinUI
