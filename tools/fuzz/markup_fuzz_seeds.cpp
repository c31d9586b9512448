/*
 * Supplies the fuzzer's starting documents and the fragments its mutator splices in. Each seed is
 * a whole document. The fuzzer's main loads every seed before it starts fuzzing and exits with 2
 * if any seed fails, so a seed added here must parse. Mutate starts from one random seed, copies
 * slices of other seeds into it and inserts tokens. The seeds therefore set which element names
 * and attributes the mutated documents mostly carry, and the tokens set which small breakages
 * appear.
 */
#include "markup_fuzz_seeds.h"

std::vector<std::string> MarkupFuzzSeeds() {
    // The first seven are short parser cases: a declaration with fonts, images and entity-escaped
    // defaults, every entity kind in one value, deep nesting, an element left open, ten
    // attributes, names with colons and high bytes, and whitespace before a closing bracket. The
    // last two use the control library's element names, so documents that are also built into
    // controls reach each class's attribute handling.
    std::vector<std::string> seeds = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<Window size=\"565,298\" caption=\"0,0,0,40\">\n"
        "  <Font name=\"宋体\" size=\"12\" default=\"true\" />\n"
        "  <Image name=\"bg\" restype=\"PNG\" mask=\"#FF00FF\"/>\n"
        "  <Default name=\"Label\" value=\"textcolor=&quot;#FFFFFFFF&quot;\"/>\n"
        "  <VerticalLayout bkimage=\"file='bg.png' corner='2,2,2,2'\">\n"
        "    <Progress name=\"progress\" float=\"true\" pos=\"20,200,545,210\" value=\"30\"/>\n"
        "    <Label name=\"state\" text=\"正在检查更新&amp;下载\"></Label>\n"
        "    <Label name=\"speed\"/><Label\tname = \"size\"\n/>\n"
        "  </VerticalLayout>\n"
        "</Window>\n",
        "<!-- comment --><a x=\"&lt;&gt;&quot;&apos;&amp;&copy;&#65;\">text &amp; more<b/><c></c></a>",
        "<a><b><c><d><e><f>deep</f></e></d></c></b></a>",
        "<Window><Include source=\"other.xml\" count=\"3\"/><Label text=\"left open\">",
        "<a k0=\"0\" k1=\"1\" k2=\"2\" k3=\"3\" k4=\"4\" k5=\"5\" k6=\"6\" k7=\"7\" k8=\"8\" k9=\"9\"/>",
        "<?pi ?><!DOCTYPE x><a:b c_d:e=\"\x81\" f=\"\x95\x5C\">\x81</a:b>",
        "<a>   spaced    text \t\n  </a >",
        // The control library's elements with their own attributes, and the window's shadow.
        "<Window size=\"300,200\" showshadow=\"true\" shadowsize=\"6\" shadowsharpness=\"7\" shadowdarkness=\"180\""
        " shadowposition=\"1,2\" shadowcolor=\"#FF102030\" shadowcorner=\"4,4,4,4\" shadowimage=\"file='s.png'\">\n"
        "  <VerticalLayout vscrollbar=\"true\" vscrollbarstyle=\"width=&quot;12&quot; thumbhotcolor=&quot;#FF00FF00&quot;\">\n"
        "    <Slider name=\"s\" min=\"-5\" max=\"5\" value=\"2\" step=\"3\" thumbsize=\"8,12\" sendmove=\"true\""
        " hor=\"false\" thumbimage=\"file='t.png' source='0,0,8,12'\" thumbhotimage=\"t2.png\" thumbpushedcolor=\"#FF0000FF\"/>\n"
        "    <ScrollBar hor=\"true\" range=\"100\" value=\"40\" linesize=\"9\" showbutton1=\"false\""
        " button2normalimage=\"b.png\" bkhotcolor=\"#80FFFFFF\" thumbcolor=\"#FFC0C0C0\" height=\"14\"/>\n"
        "    <GifAnim bkimage=\"res='30' restype='gif'\" autoplay=\"true\" autosize=\"true\" width=\"40\" height=\"40\"/>\n"
        "    <HorizontalLayout height=\"32\"><Button name=\"closebtn\" normalimage=\"x.png\"/>"
        "<CheckBox selected=\"true\" group=\"g\"/><Option group=\"g\"/></HorizontalLayout>\n"
        "    <Label height=\"600\" text=\"tall\"/>\n"
        "  </VerticalLayout>\n"
        "</Window>\n",
        // Buttons and options in every state, tagged text with links, and the other layouts.
        "<Window size=\"400,300\">\n"
        "  <VerticalLayout sepheight=\"-4\" sepimm=\"true\" minheight=\"10\">\n"
        "    <HorizontalLayout height=\"30\" sepwidth=\"6\" childpadding=\"2\" inset=\"1,1,1,1\">\n"
        "      <Button name=\"minbtn\" width=\"30\" normalimage=\"file='b.png' source='0,0,10,10'\" hotimage=\"h.png\""
        " pushedimage=\"p.png\" focusedimage=\"f.png\" disabledimage=\"d.png\" foreimage=\"fore.png\" hotforeimage=\"hf.png\""
        " hotbkcolor=\"#FF00FF00\" pushedbkcolor=\" #800000FF\" focusedbkcolor=\"#FFFFFF00\" disabledbkcolor=\"#FF808080\""
        " hottextcolor=\"#FFFFFFFF\" pushedtextcolor=\"#FF00FFFF\" focusedtextcolor=\"#FF0000FF\" text=\"_\" keyboard=\"true\"/>\n"
        "      <Option name=\"tab0\" group=\"tabs\" selected=\"true\" selectedimage=\"s.png\" selectedhotimage=\"sh.png\""
        " selectedforeimage=\"sf.png\" selectedbkcolor=\"#FF112233\" selectedtextcolor=\"#FF445566\" width=\"40\"/>\n"
        "      <Option name=\"tab1\" group=\"tabs\" selected=\"true\"/><CheckBox group=\"tabs\" selected=\"false\"/>\n"
        "    </HorizontalLayout>\n"
        "    <TabLayout selectedid=\"1\" inset=\"2,2,2,2\"><Label text=\"a\"/><Label text=\"b\"/>"
        "<Container/></TabLayout>\n"
        "    <TileLayout itemsize=\"40,30\" columns=\"3\" childpadding=\"4\"><Control/><Label/><Button/>"
        "<Control padding=\"1,2,3,4\"/></TileLayout>\n"
        "    <Text showhtml=\"true\" textpadding=\"2,2,2,2\" text=\"{b}bold{/b} <a link>x</a> {a second}y{/a}{n}"
        "<c #FF0000>red</c><p 4><x 10><y 20>{i 'res=1'}<r>raw</r><s>sel</s>\"/>\n"
        "    <Text text=\"plain words that wrap over several lines of a narrow text\" width=\"30\" endellipsis=\"true\"/>\n"
        "    <ChildLayout xmlfile=\"child.xml\"/><ChildLayout xmlfile=\"8\"/>\n"
        "  </VerticalLayout>\n"
        "</Window>\n",
    };
    // Appended after the list because it is built in a loop: one empty element with 70 attributes,
    // n0="v" through n69="v", giving <a n0="v" n1="v" ... n69="v"/>.
    std::string many = "<a";
    for (int i = 0; i < 70; ++i) many += " n" + std::to_string(i) + "=\"v\"";
    seeds.push_back(many + "/>");
    return seeds;
}

// Mutate inserts a whole token in two of its cases and only a token's first byte in another, so
// both single-byte and multi-byte tokens matter. The NUL token is made with std::string(1, '\0')
// because a "\0" literal converts through const char* and would stop at the NUL, giving an empty
// token. The number tokens sit at and beyond the 32-bit int limits. The tokens ending in an
// opening quote start an attribute value of a control class and leave it for the following bytes
// to finish.
std::vector<std::string> MarkupFuzzTokens() {
    return {"<",      ">",     "/>",     "</",     "\"",    "=",     " ",     "\t",      "\n",   "<!--", "-->",
            "->",     "<?",    "?>",     "&amp;",  "&lt;",  "&gt;",  "&quot;", "&apos;", "&",    "&#",   "\x81",
            "\xFE",   "\x80",  "\x95\x5C", "中",   "'",     "<a>",   "</a>",  "<a/>",    ":",    "_",    "\xEF\xBB\xBF",
            "\xFF\xFE", "\xFE\xFF", std::string(1, '\0'), "2147483647", "-2147483648", "99999999999",
            " thumbsize=\"", " step=\"", " range=\"", " value=\"", " min=\"", " max=\"", " linesize=\"",
            " shadowsize=\"", " showshadow=\"true\"", " bkimage=\"", "res='", " restype='gif'", ",-1,",
            " selectedid=\"", " itemsize=\"", " columns=\"", " sepwidth=\"", " sepheight=\"", " xmlfile=\"",
            " group=\"", " selected=\"true\"", " showhtml=\"true\"", "<a ", "{/a}", " hotimage=\"", " pushedbkcolor=\""};
}
