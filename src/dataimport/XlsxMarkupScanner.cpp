/*
 * Reads a part's XML as UTF-8 in pieces, checks its form and reports what it finds through
 * startElement, endElement, textSink and afterText. scanPart feeds scan, which alternates between
 * readText up to the next '<' and readMarkup from there. Markup cut off by the end of a piece
 * leaves the depth and the prefixes as they were and is read again from its '<' with the next
 * piece; this is what Step::incomplete and consumed serve. Open names, depth, prefixes and the
 * line count carry over between pieces. Scan words a fault with its line, while a refusal brings
 * its own error.
 */
#include "XlsxMarkupScanner.h"

#include "XlsxMarkupCheck.h"
#include "XlsxUtf8Part.h"
#include "XlsxXml.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace {

// A reference longer than this (leading zeros) names no character the scanner takes.
constexpr qsizetype kMaxReferenceBytes = 32;
// The prefix "xml" is bound to this without a declaration, and a declaration of that prefix may
// name nothing else.
constexpr QByteArrayView kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
// The one message for whatever decode stops at; the fault's position tells which byte it was.
constexpr const char *kBadText = "a character or reference the part may not hold (a control character, bytes that "
                                 "are not UTF-8, an unknown entity, \"]]>\")";

// Bytes that stand for themselves in a text: printable ASCII but for '&', '<' and ']', and tab
// and line feed; in an attribute's value a tab and a line feed read as blanks.
constexpr std::array<bool, 256> kPlainText = [] {
    // The three exceptions need a look at what follows them: a reference, markup, or a possible
    // "]]>". A carriage return is left out too, because it has to be folded into a line feed.
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c)
        plain[size_t(c)] = c != '&' && c != '<' && c != ']';
    plain['\t'] = plain['\n'] = true;
    return plain;
}();
constexpr std::array<bool, 256> kPlainValue = [] {
    std::array<bool, 256> plain = kPlainText;
    // With these two out of the table, decode stops at them and can write a blank instead.
    plain['\t'] = plain['\n'] = false;
    return plain;
}();

// Letters beyond ASCII may start and continue a name; the general reader judges them no
// further than the scanner needs to.
constexpr bool isNameStart(char c)
{
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and
    // fail the comparison.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || uchar(c) >= 0x80;
}

// A coarse filter that finds where a name ends. It lets through all bytes from 0x80 up and any
// number of colons, so isName has to judge the result.
constexpr std::array<bool, 256> kNameByte = [] {
    std::array<bool, 256> name{};
    for (int c = 0; c < 256; ++c)
        name[size_t(c)] = isNameStart(char(c)) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    return name;
}();

// These four are all the white space XML knows; other blanks, such as a no-break space, are
// ordinary characters.
constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char *skipSpace(const char *p, const char *end)
{
    while (p < end && isSpace(*p))
        ++p;
    return p;
}

using XlsxXml::named;

// A name without its prefix.
QByteArrayView localOf(QByteArrayView name)
{
    // "x:row" gives "row", and a name without a colon comes back as it is. The result is a view
    // into the same bytes.
    const qsizetype colon = name.indexOf(':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

bool isXmlChar(char32_t c)
{
    // Zero, most control characters, the surrogates (0xD800 to 0xDFFF), 0xFFFE and 0xFFFF are left
    // out, whether they come as bytes or as a numeric reference.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the well-formed UTF-8 letter XML allows at p; 0 for anything else.
int letterLength(const char *p, const char *end)
{
    // The lead byte tells the length and gives the first bits. 0xC0 and 0xC1 could only start an
    // overlong form, and 0xF5 and above lie past the last code, so neither is taken.
    const uchar lead = uchar(*p);
    int n = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    // A letter cut short by the end counts as malformed; textCut keeps that from happening to a
    // letter split between two pieces.
    if (end - p < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        const uchar next = uchar(p[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // The bytes E0 80 AF, for example, give 0x2F, which fits in one byte, and are refused as
    // overlong. Surrogates and codes above 0x10FFFF fall to isXmlChar.
    const bool overlong = (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
    return overlong || !isXmlChar(c) ? 0 : n;
}

// Both ends belong to the range. The tables below have to stay sorted and free of overlaps,
// because inRanges searches them by halves.
struct CodeRange {
    char32_t first;
    char32_t last;
};

// The letters beyond ASCII a name may start with, and those it may hold after its first: the
// classes of the first editions of XML 1.0 (base characters and ideographs; then digits,
// combining characters and extenders too), which the general reader judges element names by.
// Nothing beyond the Basic Multilingual Plane is in them.
constexpr CodeRange kNameStartRanges[] = {
    {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x0131}, {0x0134, 0x013E}, {0x0141, 0x0148}, {0x014A, 0x017E},
    {0x0180, 0x01C3}, {0x01CD, 0x01F0}, {0x01F4, 0x01F5}, {0x01FA, 0x0217}, {0x0250, 0x02A8}, {0x02BB, 0x02C1},
    {0x0386, 0x0386}, {0x0388, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1}, {0x03A3, 0x03CE}, {0x03D0, 0x03D6},
    {0x03DA, 0x03DA}, {0x03DC, 0x03DC}, {0x03DE, 0x03DE}, {0x03E0, 0x03E0}, {0x03E2, 0x03F3}, {0x0401, 0x040C},
    {0x040E, 0x044F}, {0x0451, 0x045C}, {0x045E, 0x0481}, {0x0490, 0x04C4}, {0x04C7, 0x04C8}, {0x04CB, 0x04CC},
    {0x04D0, 0x04EB}, {0x04EE, 0x04F5}, {0x04F8, 0x04F9}, {0x0531, 0x0556}, {0x0559, 0x0559}, {0x0561, 0x0586},
    {0x05D0, 0x05EA}, {0x05F0, 0x05F2}, {0x0621, 0x063A}, {0x0641, 0x064A}, {0x0671, 0x06B7}, {0x06BA, 0x06BE},
    {0x06C0, 0x06CE}, {0x06D0, 0x06D3}, {0x06D5, 0x06D5}, {0x06E5, 0x06E6}, {0x0905, 0x0939}, {0x093D, 0x093D},
    {0x0958, 0x0961}, {0x0985, 0x098C}, {0x098F, 0x0990}, {0x0993, 0x09A8}, {0x09AA, 0x09B0}, {0x09B2, 0x09B2},
    {0x09B6, 0x09B9}, {0x09DC, 0x09DD}, {0x09DF, 0x09E1}, {0x09F0, 0x09F1}, {0x0A05, 0x0A0A}, {0x0A0F, 0x0A10},
    {0x0A13, 0x0A28}, {0x0A2A, 0x0A30}, {0x0A32, 0x0A33}, {0x0A35, 0x0A36}, {0x0A38, 0x0A39}, {0x0A59, 0x0A5C},
    {0x0A5E, 0x0A5E}, {0x0A72, 0x0A74}, {0x0A85, 0x0A8B}, {0x0A8D, 0x0A8D}, {0x0A8F, 0x0A91}, {0x0A93, 0x0AA8},
    {0x0AAA, 0x0AB0}, {0x0AB2, 0x0AB3}, {0x0AB5, 0x0AB9}, {0x0ABD, 0x0ABD}, {0x0AE0, 0x0AE0}, {0x0B05, 0x0B0C},
    {0x0B0F, 0x0B10}, {0x0B13, 0x0B28}, {0x0B2A, 0x0B30}, {0x0B32, 0x0B33}, {0x0B36, 0x0B39}, {0x0B3D, 0x0B3D},
    {0x0B5C, 0x0B5D}, {0x0B5F, 0x0B61}, {0x0B85, 0x0B8A}, {0x0B8E, 0x0B90}, {0x0B92, 0x0B95}, {0x0B99, 0x0B9A},
    {0x0B9C, 0x0B9C}, {0x0B9E, 0x0B9F}, {0x0BA3, 0x0BA4}, {0x0BA8, 0x0BAA}, {0x0BAE, 0x0BB5}, {0x0BB7, 0x0BB9},
    {0x0C05, 0x0C0C}, {0x0C0E, 0x0C10}, {0x0C12, 0x0C28}, {0x0C2A, 0x0C33}, {0x0C35, 0x0C39}, {0x0C60, 0x0C61},
    {0x0C85, 0x0C8C}, {0x0C8E, 0x0C90}, {0x0C92, 0x0CA8}, {0x0CAA, 0x0CB3}, {0x0CB5, 0x0CB9}, {0x0CDE, 0x0CDE},
    {0x0CE0, 0x0CE1}, {0x0D05, 0x0D0C}, {0x0D0E, 0x0D10}, {0x0D12, 0x0D28}, {0x0D2A, 0x0D39}, {0x0D60, 0x0D61},
    {0x0E01, 0x0E2E}, {0x0E30, 0x0E30}, {0x0E32, 0x0E33}, {0x0E40, 0x0E45}, {0x0E81, 0x0E82}, {0x0E84, 0x0E84},
    {0x0E87, 0x0E88}, {0x0E8A, 0x0E8A}, {0x0E8D, 0x0E8D}, {0x0E94, 0x0E97}, {0x0E99, 0x0E9F}, {0x0EA1, 0x0EA3},
    {0x0EA5, 0x0EA5}, {0x0EA7, 0x0EA7}, {0x0EAA, 0x0EAB}, {0x0EAD, 0x0EAE}, {0x0EB0, 0x0EB0}, {0x0EB2, 0x0EB3},
    {0x0EBD, 0x0EBD}, {0x0EC0, 0x0EC4}, {0x0F40, 0x0F47}, {0x0F49, 0x0F69}, {0x10A0, 0x10C5}, {0x10D0, 0x10F6},
    {0x1100, 0x1100}, {0x1102, 0x1103}, {0x1105, 0x1107}, {0x1109, 0x1109}, {0x110B, 0x110C}, {0x110E, 0x1112},
    {0x113C, 0x113C}, {0x113E, 0x113E}, {0x1140, 0x1140}, {0x114C, 0x114C}, {0x114E, 0x114E}, {0x1150, 0x1150},
    {0x1154, 0x1155}, {0x1159, 0x1159}, {0x115F, 0x1161}, {0x1163, 0x1163}, {0x1165, 0x1165}, {0x1167, 0x1167},
    {0x1169, 0x1169}, {0x116D, 0x116E}, {0x1172, 0x1173}, {0x1175, 0x1175}, {0x119E, 0x119E}, {0x11A8, 0x11A8},
    {0x11AB, 0x11AB}, {0x11AE, 0x11AF}, {0x11B7, 0x11B8}, {0x11BA, 0x11BA}, {0x11BC, 0x11C2}, {0x11EB, 0x11EB},
    {0x11F0, 0x11F0}, {0x11F9, 0x11F9}, {0x1E00, 0x1E9B}, {0x1EA0, 0x1EF9}, {0x1F00, 0x1F15}, {0x1F18, 0x1F1D},
    {0x1F20, 0x1F45}, {0x1F48, 0x1F4D}, {0x1F50, 0x1F57}, {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D},
    {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4}, {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE}, {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FCC},
    {0x1FD0, 0x1FD3}, {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFC}, {0x2126, 0x2126},
    {0x212A, 0x212B}, {0x212E, 0x212E}, {0x2180, 0x2182}, {0x3007, 0x3007}, {0x3021, 0x3029}, {0x3041, 0x3094},
    {0x30A1, 0x30FA}, {0x3105, 0x312C}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}
};
// Some codes stand here but not among the starts: U+00B7, for instance, may follow in a name but
// not begin one.
constexpr CodeRange kNameRanges[] = {
    {0x00B7, 0x00B7}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x0131}, {0x0134, 0x013E}, {0x0141, 0x0148},
    {0x014A, 0x017E}, {0x0180, 0x01C3}, {0x01CD, 0x01F0}, {0x01F4, 0x01F5}, {0x01FA, 0x0217}, {0x0250, 0x02A8},
    {0x02BB, 0x02C1}, {0x02D0, 0x02D1}, {0x0300, 0x0345}, {0x0360, 0x0361}, {0x0386, 0x038A}, {0x038C, 0x038C},
    {0x038E, 0x03A1}, {0x03A3, 0x03CE}, {0x03D0, 0x03D6}, {0x03DA, 0x03DA}, {0x03DC, 0x03DC}, {0x03DE, 0x03DE},
    {0x03E0, 0x03E0}, {0x03E2, 0x03F3}, {0x0401, 0x040C}, {0x040E, 0x044F}, {0x0451, 0x045C}, {0x045E, 0x0481},
    {0x0483, 0x0486}, {0x0490, 0x04C4}, {0x04C7, 0x04C8}, {0x04CB, 0x04CC}, {0x04D0, 0x04EB}, {0x04EE, 0x04F5},
    {0x04F8, 0x04F9}, {0x0531, 0x0556}, {0x0559, 0x0559}, {0x0561, 0x0586}, {0x0591, 0x05A1}, {0x05A3, 0x05B9},
    {0x05BB, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C4}, {0x05D0, 0x05EA}, {0x05F0, 0x05F2},
    {0x0621, 0x063A}, {0x0640, 0x0652}, {0x0660, 0x0669}, {0x0670, 0x06B7}, {0x06BA, 0x06BE}, {0x06C0, 0x06CE},
    {0x06D0, 0x06D3}, {0x06D5, 0x06E8}, {0x06EA, 0x06ED}, {0x06F0, 0x06F9}, {0x0901, 0x0903}, {0x0905, 0x0939},
    {0x093C, 0x094D}, {0x0951, 0x0954}, {0x0958, 0x0963}, {0x0966, 0x096F}, {0x0981, 0x0983}, {0x0985, 0x098C},
    {0x098F, 0x0990}, {0x0993, 0x09A8}, {0x09AA, 0x09B0}, {0x09B2, 0x09B2}, {0x09B6, 0x09B9}, {0x09BC, 0x09BC},
    {0x09BE, 0x09C4}, {0x09C7, 0x09C8}, {0x09CB, 0x09CD}, {0x09D7, 0x09D7}, {0x09DC, 0x09DD}, {0x09DF, 0x09E3},
    {0x09E6, 0x09F1}, {0x0A02, 0x0A02}, {0x0A05, 0x0A0A}, {0x0A0F, 0x0A10}, {0x0A13, 0x0A28}, {0x0A2A, 0x0A30},
    {0x0A32, 0x0A33}, {0x0A35, 0x0A36}, {0x0A38, 0x0A39}, {0x0A3C, 0x0A3C}, {0x0A3E, 0x0A42}, {0x0A47, 0x0A48},
    {0x0A4B, 0x0A4D}, {0x0A59, 0x0A5C}, {0x0A5E, 0x0A5E}, {0x0A66, 0x0A74}, {0x0A81, 0x0A83}, {0x0A85, 0x0A8B},
    {0x0A8D, 0x0A8D}, {0x0A8F, 0x0A91}, {0x0A93, 0x0AA8}, {0x0AAA, 0x0AB0}, {0x0AB2, 0x0AB3}, {0x0AB5, 0x0AB9},
    {0x0ABC, 0x0AC5}, {0x0AC7, 0x0AC9}, {0x0ACB, 0x0ACD}, {0x0AE0, 0x0AE0}, {0x0AE6, 0x0AEF}, {0x0B01, 0x0B03},
    {0x0B05, 0x0B0C}, {0x0B0F, 0x0B10}, {0x0B13, 0x0B28}, {0x0B2A, 0x0B30}, {0x0B32, 0x0B33}, {0x0B36, 0x0B39},
    {0x0B3C, 0x0B43}, {0x0B47, 0x0B48}, {0x0B4B, 0x0B4D}, {0x0B56, 0x0B57}, {0x0B5C, 0x0B5D}, {0x0B5F, 0x0B61},
    {0x0B66, 0x0B6F}, {0x0B82, 0x0B83}, {0x0B85, 0x0B8A}, {0x0B8E, 0x0B90}, {0x0B92, 0x0B95}, {0x0B99, 0x0B9A},
    {0x0B9C, 0x0B9C}, {0x0B9E, 0x0B9F}, {0x0BA3, 0x0BA4}, {0x0BA8, 0x0BAA}, {0x0BAE, 0x0BB5}, {0x0BB7, 0x0BB9},
    {0x0BBE, 0x0BC2}, {0x0BC6, 0x0BC8}, {0x0BCA, 0x0BCD}, {0x0BD7, 0x0BD7}, {0x0BE7, 0x0BEF}, {0x0C01, 0x0C03},
    {0x0C05, 0x0C0C}, {0x0C0E, 0x0C10}, {0x0C12, 0x0C28}, {0x0C2A, 0x0C33}, {0x0C35, 0x0C39}, {0x0C3E, 0x0C44},
    {0x0C46, 0x0C48}, {0x0C4A, 0x0C4D}, {0x0C55, 0x0C56}, {0x0C60, 0x0C61}, {0x0C66, 0x0C6F}, {0x0C82, 0x0C83},
    {0x0C85, 0x0C8C}, {0x0C8E, 0x0C90}, {0x0C92, 0x0CA8}, {0x0CAA, 0x0CB3}, {0x0CB5, 0x0CB9}, {0x0CBE, 0x0CC4},
    {0x0CC6, 0x0CC8}, {0x0CCA, 0x0CCD}, {0x0CD5, 0x0CD6}, {0x0CDE, 0x0CDE}, {0x0CE0, 0x0CE1}, {0x0CE6, 0x0CEF},
    {0x0D02, 0x0D03}, {0x0D05, 0x0D0C}, {0x0D0E, 0x0D10}, {0x0D12, 0x0D28}, {0x0D2A, 0x0D39}, {0x0D3E, 0x0D43},
    {0x0D46, 0x0D48}, {0x0D4A, 0x0D4D}, {0x0D57, 0x0D57}, {0x0D60, 0x0D61}, {0x0D66, 0x0D6F}, {0x0E01, 0x0E2E},
    {0x0E30, 0x0E3A}, {0x0E40, 0x0E4E}, {0x0E50, 0x0E59}, {0x0E81, 0x0E82}, {0x0E84, 0x0E84}, {0x0E87, 0x0E88},
    {0x0E8A, 0x0E8A}, {0x0E8D, 0x0E8D}, {0x0E94, 0x0E97}, {0x0E99, 0x0E9F}, {0x0EA1, 0x0EA3}, {0x0EA5, 0x0EA5},
    {0x0EA7, 0x0EA7}, {0x0EAA, 0x0EAB}, {0x0EAD, 0x0EAE}, {0x0EB0, 0x0EB9}, {0x0EBB, 0x0EBD}, {0x0EC0, 0x0EC4},
    {0x0EC6, 0x0EC6}, {0x0EC8, 0x0ECD}, {0x0ED0, 0x0ED9}, {0x0F18, 0x0F19}, {0x0F20, 0x0F29}, {0x0F35, 0x0F35},
    {0x0F37, 0x0F37}, {0x0F39, 0x0F39}, {0x0F3E, 0x0F47}, {0x0F49, 0x0F69}, {0x0F71, 0x0F84}, {0x0F86, 0x0F8B},
    {0x0F90, 0x0F95}, {0x0F97, 0x0F97}, {0x0F99, 0x0FAD}, {0x0FB1, 0x0FB7}, {0x0FB9, 0x0FB9}, {0x10A0, 0x10C5},
    {0x10D0, 0x10F6}, {0x1100, 0x1100}, {0x1102, 0x1103}, {0x1105, 0x1107}, {0x1109, 0x1109}, {0x110B, 0x110C},
    {0x110E, 0x1112}, {0x113C, 0x113C}, {0x113E, 0x113E}, {0x1140, 0x1140}, {0x114C, 0x114C}, {0x114E, 0x114E},
    {0x1150, 0x1150}, {0x1154, 0x1155}, {0x1159, 0x1159}, {0x115F, 0x1161}, {0x1163, 0x1163}, {0x1165, 0x1165},
    {0x1167, 0x1167}, {0x1169, 0x1169}, {0x116D, 0x116E}, {0x1172, 0x1173}, {0x1175, 0x1175}, {0x119E, 0x119E},
    {0x11A8, 0x11A8}, {0x11AB, 0x11AB}, {0x11AE, 0x11AF}, {0x11B7, 0x11B8}, {0x11BA, 0x11BA}, {0x11BC, 0x11C2},
    {0x11EB, 0x11EB}, {0x11F0, 0x11F0}, {0x11F9, 0x11F9}, {0x1E00, 0x1E9B}, {0x1EA0, 0x1EF9}, {0x1F00, 0x1F15},
    {0x1F18, 0x1F1D}, {0x1F20, 0x1F45}, {0x1F48, 0x1F4D}, {0x1F50, 0x1F57}, {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B},
    {0x1F5D, 0x1F5D}, {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4}, {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE}, {0x1FC2, 0x1FC4},
    {0x1FC6, 0x1FCC}, {0x1FD0, 0x1FD3}, {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFC},
    {0x20D0, 0x20DC}, {0x20E1, 0x20E1}, {0x2126, 0x2126}, {0x212A, 0x212B}, {0x212E, 0x212E}, {0x2180, 0x2182},
    {0x3005, 0x3005}, {0x3007, 0x3007}, {0x3021, 0x302F}, {0x3031, 0x3035}, {0x3041, 0x3094}, {0x3099, 0x309A},
    {0x309D, 0x309E}, {0x30A1, 0x30FA}, {0x30FC, 0x30FE}, {0x3105, 0x312C}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}
};

template<size_t N>
bool inRanges(const CodeRange (&ranges)[N], char32_t code)
{
    // Finds the first range that starts after the code, so the one before it is the only
    // candidate. For 0xD7 among the name starts that is 0xC0 to 0xD6, which ends too early, so the
    // answer is no. A code below the first range has no candidate.
    const auto *it = std::upper_bound(std::begin(ranges), std::end(ranges), code,
                                      [](char32_t c, const CodeRange &r) { return c < r.first; });
    return it != std::begin(ranges) && code <= std::prev(it)->last;
}

// The code of the well-formed letter of `length` bytes at p.
char32_t codeOf(const char *p, int length)
{
    // The mask strips the length bits from the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. The bytes must have passed letterLength, as nothing is checked here.
    char32_t c = uchar(*p) & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i)
        c = (c << 6) | (uchar(p[i]) & 0x3F);
    return c;
}

// A name: ASCII name characters and the letters above beyond ASCII; a prefix before one
// colon, each part a name.
bool isName(QByteArrayView name)
{
    const char *const end = name.data() + name.size();
    // True at the start and again after the colon, where the stricter rule for a first character
    // holds. It is also what makes an empty name fail at the end.
    bool startsPart = true;
    bool colonSeen = false;
    for (const char *q = name.data(); q < end;) {
        const uchar c = uchar(*q);
        if (c == ':') {
            // Refuses ":a" and "a:b:c"; "a:" passes here but fails at the return, since nothing
            // follows its colon.
            if (startsPart || colonSeen)
                return false;
            colonSeen = startsPart = true;
            ++q;
            continue;
        }
        if (c < 0x80) {
            if (startsPart ? !isNameStart(char(c)) : !kNameByte[c])
                return false;
            ++q;
        } else {
            const int n = letterLength(q, end);
            // A malformed letter stops the name before its code is computed, because codeOf relies
            // on a length that is not zero.
            if (n == 0 || !(startsPart ? inRanges(kNameStartRanges, codeOf(q, n)) : inRanges(kNameRanges, codeOf(q, n))))
                return false;
            q += n;
        }
        startsPart = false;
    }
    return !startsPart;
}

// Appends in place: QByteArray's own append of outside bytes copies the whole array into a new
// one as it grows, which would hold a part's strings twice for a moment.
void append(QByteArray &out, const char *bytes, qsizetype n)
{
    // Room at least doubles, so many small appends do not each move the bytes. With a capacity of
    // 100, 90 used and 30 to add, 200 are reserved.
    if (out.capacity() - out.size() < n)
        out.reserve(std::max(out.size() + n, 2 * out.capacity()));
    out.append(bytes, n);
}

void appendUtf8(char32_t c, QByteArray &out)
{
    // The code must already be one XML allows, as characterOf ensures. The branches pick the
    // shortest form: U+20AC, for example, takes the third and becomes E2 82 AC.
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        const char b[] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        append(out, b, 2);
    } else if (c < 0x10000) {
        const char b[] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        append(out, b, 3);
    } else {
        const char b[] = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                          char(0x80 | (c & 0x3F))};
        append(out, b, 4);
    }
}

} // namespace

std::optional<char32_t> XlsxMarkupScanner::characterOf(QByteArrayView ref)
{
    // The reference comes without its '&' and ';'. Five names are known; with document types
    // refused, no part can declare others.
    if (named(ref, "amp")) return U'&';
    if (named(ref, "lt")) return U'<';
    if (named(ref, "gt")) return U'>';
    if (named(ref, "quot")) return U'"';
    if (named(ref, "apos")) return U'\'';
    if (ref.size() < 2 || ref[0] != '#')
        return std::nullopt;
    // Only a lower-case 'x' marks hexadecimal: "#x41" leaves the digits "41" and gives 65, an 'A',
    // while "#65" gives the same in decimal. "#X41" fails at its 'X'.
    const bool hex = ref[1] == 'x';
    const QByteArrayView digits = ref.sliced(hex ? 2 : 1);
    if (digits.isEmpty())
        return std::nullopt;
    char32_t v = 0;
    for (const char d : digits) {
        int value = -1;
        if (d >= '0' && d <= '9') value = d - '0';
        else if (hex && d >= 'a' && d <= 'f') value = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F') value = d - 'A' + 10;
        if (value < 0)
            return std::nullopt;
        v = v * (hex ? 16 : 10) + char32_t(value);
        // Tested after each digit, so v cannot overflow: the most it can reach before the test is
        // 16 times 0x10FFFF plus 15, which fits in 32 bits.
        if (v > 0x10FFFF)
            return std::nullopt;
    }
    return isXmlChar(v) ? std::optional<char32_t>(v) : std::nullopt;
}

std::optional<QByteArrayView> XlsxMarkupScanner::attribute(const std::vector<Attribute> &attributes, QByteArrayView local)
{
    // The namespace is not compared: if a tag holds both "r:id" and "id", the one written first is
    // returned. An empty value is still a value, unlike nullopt for a missing attribute.
    for (const Attribute &a : attributes)
        if (a.local == local)
            return a.value;
    return std::nullopt;
}

const char *XlsxMarkupScanner::decode(const char *p, const char *end, QByteArray *out, Run run)
{
    // Returns null when the whole run is good, else the byte it stopped at, for the fault's
    // position. Without out the run is only checked. On a failure, out may already hold what came
    // before the bad byte.
    const std::array<bool, 256> &plainBytes = run == Run::attribute ? kPlainValue : kPlainText;
    while (p < end) {
        const char *plain = p;
        // Ordinary characters are gathered and copied in one go; just the exceptions go through
        // the branches below.
        while (p < end && plainBytes[uchar(*p)])
            ++p;
        if (out && p != plain)
            append(*out, plain, p - plain);
        if (p == end)
            return nullptr;
        const char c = *p;
        // "\r\n" gives one character, not two. This applies to bytes as written: a "&#10;" in an
        // attribute's value goes through the reference branch and stays a line feed.
        if (c == '\r' || (run == Run::attribute && (c == '\t' || c == '\n'))) {
            // A line end reads as a line feed, or as a blank in an attribute's value.
            ++p;
            if (c == '\r' && p < end && *p == '\n')
                ++p;
            if (out)
                out->append(run == Run::attribute ? ' ' : '\n');
        } else if (c == '&' && run != Run::verbatim) {
            // The search for ';' is bounded, so a text full of bare '&' does not run to its end
            // for each of them. No ';' within reach is treated like an unknown entity.
            const auto *semi = static_cast<const char *>(memchr(p, ';', size_t(std::min<qsizetype>(end - p, kMaxReferenceBytes))));
            const auto code = semi ? characterOf(QByteArrayView(p + 1, semi - p - 1)) : std::nullopt;
            if (!code)
                return p;
            if (out)
                appendUtf8(*code, *out);
            // What a reference gives is not read again, so "&amp;lt;" becomes the text "&lt;" and
            // not '<'.
            p = semi + 1;
        } else if (c == ']' || (run == Run::verbatim && (c == '&' || c == '<'))) {
            // "]]>" may end CDATA only.
            if (run == Run::text && end - p >= 3 && p[1] == ']' && p[2] == '>')
                return p;
            if (out)
                out->append(c);
            ++p;
        } else if (uchar(c) >= 0x80) {
            // The length is tested before copying, so out receives whole letters only.
            const int n = letterLength(p, end);
            if (n == 0)
                return p;
            if (out)
                append(*out, p, n);
            p += n;
        } else {
            return p; // a control character, or '<' in an attribute's value
        }
    }
    return nullptr;
}

std::optional<Error> XlsxMarkupScanner::scanPart(QIODevice &part, qsizetype pieceBytes)
{
    std::optional<Error> error;
    // The callback answers whether it wants more bytes. An error from scanAsUtf8 itself is
    // returned ahead of one that scan left in error.
    if (auto refused = XlsxUtf8Part::scanAsUtf8(part, _part, pieceBytes,
                                                [&](const char *from, const char *to, bool last, const char *&consumed) {
                                                    return scan(from, to, last, consumed, error) == Outcome::more;
                                                }))
        return refused;
    return error;
}

XlsxMarkupScanner::Outcome XlsxMarkupScanner::scan(const char *from, const char *to, bool last, const char *&consumed,
                                                   std::optional<Error> &error)
{
    // Faults are placed by pointers into the current piece, so these are set anew on each call.
    _from = from;
    _p = from;
    _end = to;
    // Until more is called, nothing counts as consumed.
    consumed = from;
    const auto more = [&](const char *upTo) {
        // Lines are counted just for what is consumed; the rest comes again with the next piece
        // and would otherwise count twice.
        _lines += linesIn(from, upTo);
        consumed = upTo;
        return Outcome::more;
    };
    // A fault is worded here; a refusal came with its error.
    const auto stop = [&](Step s) {
        if (s == Step::fault)
            error = faultError();
        return Outcome::done;
    };
    if (!_started) {
        // The declaration must be whole before it is looked at.
        if (!last && _end - _p < kDeclarationBytes && !QByteArrayView(_p, _end - _p).contains("?>"))
            return Outcome::more;
        // The byte-order mark is no text; left in place, it would be a fault as text outside the
        // root element.
        if (_end - _p >= 3 && uchar(_p[0]) == 0xEF && uchar(_p[1]) == 0xBB && uchar(_p[2]) == 0xBF)
            _p += 3;
        if (const Step s = readDeclaration(); s != Step::ok)
            return stop(s);
        // Set after the declaration is read, so the wait above is repeated with a longer piece
        // until the start can be judged.
        _started = true;
    }
    while (_p < _end) {
        // Text can hold no '<' of its own, so the next one always ends it.
        const char *lt = *_p == '<' ? _p : static_cast<const char *>(memchr(_p, '<', size_t(_end - _p)));
        if (!lt && !last) {
            // Text that goes on into the next piece: what cannot be cut waits for it.
            const char *cut = textCut();
            // Text is handed over as far as it can be cut, so a long one need not fit into one
            // piece.
            if (const Step s = readText(cut, error); s != Step::ok)
                return stop(s);
            return more(cut);
        }
        if (!lt)
            lt = _end;
        // The text before the markup is delivered here, even if the markup then proves incomplete;
        // consumed moves up to the '<', so that text does not come again.
        if (const Step s = readText(lt, error); s != Step::ok)
            return stop(s);
        if (_p == _end)
            break;
        // Kept because readMarkup moves _p: incomplete markup has to be offered again from its
        // '<'.
        const char *markup = _p;
        switch (const Step s = readMarkup(markup, error)) {
        case Step::ok:
            continue;
        case Step::incomplete:
            if (!last)
                return more(markup);
            return stop(fault(markup, "the part ends inside markup"));
        default:
            return stop(s);
        }
    }
    // Reached when the piece ended exactly after a tag or other whole markup.
    if (!last)
        return more(_end);
    // These two can be judged only at the end of the last piece. An empty part fails the first of
    // them.
    if (!_rootSeen)
        return stop(fault(_end, "the part holds no root element"));
    if (_depth != 0)
        return stop(fault(_end, "the part ends before its root element closes"));
    return Outcome::done;
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readDeclaration()
{
    const auto at = [this](const char *p, const char *text) {
        // The length is compared first, so bytes past the end of the piece are not touched.
        const auto n = qsizetype(strlen(text));
        return _end - p >= n && std::memcmp(p, text, size_t(n)) == 0;
    };
    // The white space after "xml" is part of the test: "<?xml-stylesheet" is an ordinary
    // instruction and is left to readMarkup.
    if (!at(_p, "<?xml") || _end - _p < 6 || !isSpace(_p[5]))
        return Step::ok; // no declaration
    const char *const start = _p;
    const char *p = _p + 5;
    const auto space = [&p, this] {
        const char *from = p;
        while (p < _end && isSpace(*p))
            ++p;
        return p != from;
    };
    // name = "value", in either quotes.
    const auto pseudo = [&](const char *name, QByteArrayView &value) {
        if (!at(p, name))
            return false;
        p += strlen(name);
        space();
        if (p == _end || *p != '=')
            return false;
        ++p;
        space();
        if (p == _end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;
        // A missing closing quote is a fault and not a reason to wait, because scan calls this
        // only with enough of the start in hand.
        const auto *close = static_cast<const char *>(memchr(p, quote, size_t(_end - p)));
        if (!close)
            return false;
        value = QByteArrayView(p, close - p);
        p = close + 1;
        return true;
    };
    // The encoding was told before the part was scanned: what it names is read as UTF-8 now.
    constexpr const char *kBad = XlsxXml::kBadDeclaration;
    QByteArrayView value;
    space();
    if (!pseudo("version", value) || value != "1.0")
        return fault(start, kBad);
    // The next item has to be set off by white space. In version="1.0"encoding="..." spaced is
    // false, both items are skipped, and the test for "?>" fails.
    bool spaced = space();
    if (spaced && at(p, "encoding")) {
        if (!pseudo("encoding", value))
            return fault(start, kBad);
        spaced = space();
    }
    if (spaced && at(p, "standalone")) {
        if (!pseudo("standalone", value) || (value != "yes" && value != "no"))
            return fault(start, kBad);
        space();
    }
    // Since the items are tried in a fixed order, one out of place or unknown also ends up here.
    if (!at(p, "?>"))
        return fault(start, kBad);
    _p = p + 2;
    return Step::ok;
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readMarkup(const char *markup, std::optional<Error> &error)
{
    // Tells the kind of markup by the character after '<'. As long as too little is there to
    // decide, it answers incomplete, and scan offers the same markup again.
    _p = markup + 1;
    if (_p == _end)
        return Step::incomplete;
    if (*_p == '?') {
        // An instruction, skipped; the declaration stands at the start alone.
        const char *const target = _p + 1;
        // With fewer than four bytes the test for a misplaced declaration cannot be made, but a
        // whole short instruction such as "<?a?>" must still pass.
        if (_end - target < 4) {
            if (!QByteArrayView(target, _end - target).contains("?>"))
                return Step::incomplete;
        } else if (QByteArrayView(target, 3).compare("xml", Qt::CaseInsensitive) == 0
                   && (isSpace(target[3]) || target[3] == '?')) {
            return fault(markup, "an XML declaration that is not at the start of the part");
        }
        if (!isNameStart(*target))
            return fault(target, "an instruction without a valid target");
        const qsizetype close = QByteArrayView(target, _end - target).indexOf("?>");
        if (close < 0)
            return Step::incomplete;
        // The target is a name without a prefix, followed by white space or the instruction's end.
        const char *afterTarget = target;
        // Stops at a colon, so the target "a:b" is followed by neither white space nor the end and
        // is refused.
        while (afterTarget < target + close && kNameByte[uchar(*afterTarget)] && *afterTarget != ':')
            ++afterTarget;
        if ((afterTarget != target + close && !isSpace(*afterTarget))
            || !isName(QByteArrayView(target, afterTarget - target)))
            return fault(target, "an instruction without a valid target");
        // No sink is given: the content is dropped, but a character XML does not allow is still a
        // fault.
        if (const char *bad = decode(target, target + close, nullptr, Run::verbatim))
            return fault(bad, kBadText);
        _p = target + close + 2;
        return Step::ok;
    }
    if (*_p == '!') {
        // Both "![CDATA[" and "!DOCTYPE" are eight bytes long. Comparing just the bytes at hand
        // lets a beginning such as "<!" or "<![CD" wait instead of being refused.
        const qsizetype have = std::min<qsizetype>(_end - _p, 8);
        if (std::memcmp(_p, "![CDATA[", size_t(have)) == 0)
            return have < 8 ? Step::incomplete : readCdata(error);
        if (std::memcmp(_p, "!--", size_t(std::min<qsizetype>(have, 3))) == 0) {
            if (have < 3)
                return Step::incomplete;
            // A comment, skipped: "--" inside it is the end or a fault.
            const char *const content = _p + 3;
            // If "--" are the last bytes of the piece, the character that decides between the end
            // and a fault is still to come.
            const qsizetype close = QByteArrayView(content, _end - content).indexOf("--");
            if (close < 0 || content + close + 2 == _end)
                return Step::incomplete;
            if (content[close + 2] != '>')
                return fault(content + close, "\"--\" inside a comment");
            if (const char *bad = decode(content, content + close, nullptr, Run::verbatim))
                return fault(bad, kBadText);
            _p = content + close + 3;
            return Step::ok;
        }
        if (std::memcmp(_p, "!DOCTYPE", size_t(have)) == 0) {
            if (have < 8)
                return Step::incomplete;
            // Refused before anything in it is read: its entities could expand without end.
            error = XlsxXml::documentTypeRefusal(_part);
            return Step::refused;
        }
        return fault(markup, "markup that is no comment, CDATA or document type");
    }
    if (*_p == '/') {
        ++_p;
        QByteArrayView name;
        if (const Step s = readName(name); s != Step::ok)
            return s;
        // White space is allowed between the name and the '>', as in "</row >", but not before the
        // name, where readName would find an empty one.
        _p = skipSpace(_p, _end);
        if (_p == _end)
            return Step::incomplete;
        if (*_p != '>')
            return fault(_p, "an end tag that does not close");
        // From here the tag is whole, and depth and prefixes change. Before this point a return
        // for want of bytes has altered nothing that lasts.
        if (_depth == 0)
            return fault(markup, "an end tag without its start tag");
        ++_p;
        // The full names are compared, prefix included: "</a:row>" does not close "<b:row>", even
        // if both prefixes name the same namespace.
        const std::string &open = _stack[size_t(_depth - 1)];
        if (qsizetype(open.size()) != name.size() || std::memcmp(open.data(), name.data(), open.size()) != 0)
            return fault(markup, "an end tag that does not match its start tag");
        --_depth;
        // After the depth is lowered, since it drops what lies deeper than _depth. endElement
        // therefore runs at the parent's depth.
        dropPrefixesOutOfScope();
        return endElement(localOf(name), error);
    }
    // A start tag may be taken whole by readShortcut. If it declines, _p must still stand at the
    // tag's name, because readStartTag goes on from there.
    if (const auto shortcut = readShortcut(markup, error))
        return *shortcut;
    return readStartTag(markup, error);
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readStartTag(const char *markup, std::optional<Error> &error)
{
    QByteArrayView name;
    if (const Step s = readName(name); s != Step::ok)
        return s;
    if (_depth == 0 && _rootSeen)
        return fault(markup, "a second root element");
    // While textSink gives a place for text, a nested element would have its own text run into it.
    if (textSink())
        return fault(markup, "an element inside a text");
    // The tag's own declarations stand for its attributes and its name; they go again when the
    // tag is not whole yet, or not well-formed.
    const auto leave = [this](Step s) {
        dropPrefixesOutOfScope();
        return s;
    };
    // Attributes come before the check of the name's prefix, because a tag may declare the prefix
    // it uses itself, as in <x:a xmlns:x="u">.
    if (const Step s = readAttributes(markup, error); s != Step::ok)
        return leave(s);
    bool empty = false;
    if (*_p == '/') {
        empty = true;
        // A '/' as the last byte of the piece leaves the '>' unseen, so the whole tag waits.
        if (++_p == _end)
            return leave(Step::incomplete);
    }
    if (*_p != '>')
        return leave(fault(_p, "a tag that does not close"));
    if (const qsizetype colon = name.indexOf(':'); colon >= 0 && !namespaceOf(name.first(colon)))
        return leave(fault(markup, "a prefix no namespace declaration names"));
    ++_p;
    _rootSeen = true;
    // An element closed by "/>" stays open for no one else and is let through: with 1000 open,
    // "<c>" is refused but "<c/>" is not. This matches the count XlsxMarkupCheck keeps.
    if (!empty && _depth >= XlsxMarkupCheck::kMaxDepth) {
        error = Error{XlsxMarkupCheck::tooDeep(_part)};
        return Step::refused;
    }
    // The stack is not shortened when elements close; its strings are overwritten, so sibling
    // elements can reuse their memory. _depth tells how many entries count.
    if (_depth == int(_stack.size()))
        _stack.emplace_back();
    _stack[size_t(_depth)].assign(name.data(), size_t(name.size()));
    // Raised before startElement, which thus sees the element's own depth; the declarations of
    // this tag, marked with that depth, are now in scope.
    ++_depth;
    const QByteArrayView local = localOf(name);
    if (const Step s = startElement(local, _attributes, error); s != Step::ok)
        return s;
    if (empty) {
        // Takes the same steps in the same order as an end tag, so endElement sees the same state
        // for "<c/>" as for "<c></c>".
        --_depth;
        dropPrefixesOutOfScope();
        return endElement(local, error);
    }
    return Step::ok;
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readCdata(std::optional<Error> &error)
{
    // _p stands at the '!', so the markup starts one byte before it and the content eight after.
    const char *const markup = _p - 1;
    const char *const content = _p + 8;
    if (_depth == 0)
        return fault(markup, "CDATA outside the root element");
    // CDATA is not split: it waits until its end is in the piece, and so is decoded once and
    // whole.
    const qsizetype close = QByteArrayView(content, _end - content).indexOf("]]>");
    if (close < 0)
        return Step::incomplete;
    // Verbatim keeps '&' and '<' as they are. With no sink the characters are still checked.
    if (const char *bad = decode(content, content + close, textSink(), Run::verbatim))
        return fault(bad, kBadText);
    _p = content + close + 3;
    if ((error = afterText()))
        return Step::refused;
    return Step::ok;
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readAttributes(const char *markup, std::optional<Error> &error)
{
    // Works in two passes: the first reads names and values and records declarations, the second
    // resolves prefixes. One pass would not do, as a declaration may follow the attribute that
    // needs it.
    _read.clear();
    _values.resize(0);
    for (;;) {
        // Tells whether white space was passed, which has to stand before each attribute:
        // a="1"b="2" is refused at the b.
        const char *before = _p;
        _p = skipSpace(_p, _end);
        if (_p == _end)
            return Step::incomplete;
        if (*_p == '>' || *_p == '/')
            break;
        if (_p == before)
            return fault(_p, "attributes without white space between them");
        // Tested before the attribute is read, so 256 are taken and the next one is refused.
        // Declarations count among them.
        if (int(_read.size()) == XlsxMarkupCheck::kMaxAttributes) {
            error = Error{XlsxMarkupCheck::tooManyAttributes(_part)};
            return Step::refused;
        }
        QByteArrayView name;
        if (const Step s = readName(name); s != Step::ok)
            return s;
        _p = skipSpace(_p, _end);
        if (_p == _end)
            return Step::incomplete;
        if (*_p != '=')
            return fault(_p, "an attribute without its value");
        _p = skipSpace(_p + 1, _end);
        if (_p == _end)
            return Step::incomplete;
        if (*_p != '"' && *_p != '\'')
            return fault(_p, "an attribute's value without quotes");
        const char quote = *_p++;
        // The other kind of quote may stand inside the value. A '<' or '>' does not end the
        // search, and decode then refuses the '<'.
        const auto *close = static_cast<const char *>(memchr(_p, quote, size_t(_end - _p)));
        if (!close)
            return Step::incomplete;
        // Values are remembered by offset, because _values may move as it grows and a view taken
        // now could be left dangling.
        const qsizetype from = _values.size();
        if (const char *bad = decode(_p, close, &_values, Run::attribute))
            return fault(bad, kBadText);
        _p = close + 1;
        _read.push_back({name, from, _values.size()});
        const QByteArrayView value = QByteArrayView(_values).sliced(from);
        if (named(name, "xmlns") || name.startsWith("xmlns:")) {
            // The five letters of "xmlns" and its colon are cut off; a plain "xmlns" sets the
            // default namespace and has no prefix.
            const QByteArrayView prefix = name.size() > 5 ? name.sliced(6) : QByteArrayView();
            // A plain "xmlns" may have an empty value. A prefix must name something, may not be
            // "xmlns", and may be "xml" only for the namespace fixed to it.
            const bool allowed = name.size() == 5
                || (!prefix.isEmpty() && !named(prefix, "xmlns") && !value.isEmpty()
                    && (!named(prefix, "xml") || value == kXmlNamespace));
            if (!allowed)
                return fault(markup, "a namespace declaration that is not allowed");
            // Marked with the depth this element will have once it is open, one more than now. If
            // the tag fails or is incomplete, readStartTag drops these entries again.
            _prefixes.push_back({prefix.toByteArray().toStdString(), value.toByteArray().toStdString(), _depth + 1});
            if (int(_prefixes.size()) > XlsxMarkupCheck::kMaxNamespacesInScope) {
                error = Error{XlsxMarkupCheck::tooManyNamespaces(_part)};
                return Step::refused;
            }
        }
    }
    // An attribute is its namespace and its local name: none may come twice. A namespace
    // declared twice is no fault to the general reader: the last one counts.
    _attributes.clear();
    _keys.clear();
    for (const Read &r : _read) {
        // _values has stopped growing, so views into it are good now. They, like _attributes, last
        // until the next tag is read.
        const QByteArrayView value = QByteArrayView(_values).sliced(r.valueFrom, r.valueTo - r.valueFrom);
        const qsizetype colon = r.name.indexOf(':');
        if (named(r.name, "xmlns") || r.name.startsWith("xmlns:"))
            continue;
        if (colon < 0) {
            // An attribute without a prefix belongs to no namespace, not even to the default one,
            // so its key is its bare name.
            _keys.emplace_back(r.name.data(), size_t(r.name.size()));
            _attributes.push_back({r.name, QByteArrayView(), value});
            continue;
        }
        // The declarations are left alone during this pass, so the view into _prefixes stays good
        // through the call of startElement.
        const auto uri = namespaceOf(r.name.first(colon));
        if (!uri)
            return fault(markup, "a prefix no namespace declaration names");
        const QByteArrayView local = r.name.sliced(colon + 1);
        std::string key(uri->data(), size_t(uri->size()));
        // Zero cannot occur in a name or a value, so it parts the two without doubt. If a and b
        // both name "u", a:x and b:x get the same key and are refused as repeated.
        key += '\0';
        key.append(local.data(), size_t(local.size()));
        _keys.push_back(std::move(key));
        _attributes.push_back({local, *uri, value});
    }
    if (_keys.size() > 1) {
        // Sorting brings equal keys together, so neighbours are all that need comparing.
        // _attributes keeps the order of the tag.
        std::sort(_keys.begin(), _keys.end());
        if (std::adjacent_find(_keys.begin(), _keys.end()) != _keys.end())
            return fault(markup, "a repeated attribute");
    }
    return Step::ok;
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readName(QByteArrayView &name)
{
    // Locals, not members: a byte read through a char pointer could be any member.
    const char *const start = _p;
    const char *const end = _end;
    const char *p = start;
    while (p < end && kNameByte[uchar(*p)])
        ++p;
    _p = p;
    // More name bytes may come in the next piece. At the end of the last one, scan turns this into
    // a fault.
    if (p == end)
        return Step::incomplete; // the name may go on
    name = QByteArrayView(start, p - start);
    // An empty run, as in "< a" or "</>", also fails in isName.
    return isName(name) ? Step::ok : fault(start, "a name that is not valid");
}

void XlsxMarkupScanner::dropPrefixesOutOfScope()
{
    // Declarations are added as elements open, so the deepest stand last and looking at the end is
    // enough.
    while (!_prefixes.empty() && _prefixes.back().depth > _depth)
        _prefixes.pop_back();
}

std::optional<QByteArrayView> XlsxMarkupScanner::namespaceOf(QByteArrayView prefix) const
{
    if (named(prefix, "xml"))
        return kXmlNamespace;
    // Searched from the newest, so an inner declaration hides an outer one of the same prefix, and
    // of two in one tag the later counts. Entries with no prefix are default namespaces and are
    // passed over.
    for (auto it = _prefixes.rbegin(); it != _prefixes.rend(); ++it)
        if (!it->prefix.empty() && QByteArrayView(it->prefix.data(), qsizetype(it->prefix.size())) == prefix)
            return QByteArrayView(it->uri.data(), qsizetype(it->uri.size()));
    return std::nullopt;
}

XlsxMarkupScanner::Step XlsxMarkupScanner::readText(const char *to, std::optional<Error> &error)
{
    const char *from = _p;
    // Moved before the text is judged; the fault takes its place from the pointer given to it, not
    // from _p.
    _p = to;
    if (from == to)
        return Step::ok;
    // Around the root element only white space may stand. A reference to a blank, such as "&#32;",
    // is refused too, since the bytes themselves are looked at.
    if (_depth == 0)
        return std::all_of(from, to, isSpace) ? Step::ok : fault(from, "text outside the root element");
    QByteArray *sink = textSink();
    // Text nobody collects is still checked, so a bad character is found wherever it stands.
    if (const char *bad = decode(from, to, sink, Run::text))
        return fault(bad, kBadText);
    // afterText may refuse what has been gathered so far. It runs after each portion, so a text
    // spread over several pieces can be stopped before its end.
    if (sink && (error = afterText()))
        return Step::refused;
    return Step::ok;
}

const char *XlsxMarkupScanner::textCut() const
{
    // Finds how far the text can be read without splitting something that needs its next bytes.
    // The rest stays unconsumed; if that is all of it, scan just waits for more.
    const char *from = _p;
    const char *to = _end;
    if (_depth == 0 || from == to)
        return to;
    // A reference waits for its ';'.
    for (const char *q = to; q > from && to - q < kMaxReferenceBytes;) {
        // Walks back from the end: a ';' first means the last reference is closed, a '&' first
        // means it is open. "5 &lt" is cut after the blank, and "&lt" waits. The walk stops at the
        // length beyond which decode takes no reference.
        const char c = *--q;
        if (c == ';')
            break;
        if (c == '&')
            return q;
    }
    // A UTF-8 letter waits for its last bytes.
    const char *lead = to;
    // Steps back over the continuation bytes at the end, to find the byte that leads them.
    while (lead > from && to - lead < 4 && (uchar(lead[-1]) & 0xC0) == 0x80)
        --lead;
    if (lead > from && uchar(lead[-1]) >= 0xC0) {
        const uchar b = uchar(lead[-1]);
        // Ending in E2 82, the lead asks for three bytes and two are there, so the cut falls
        // before E2. A letter that is whole, or a stray continuation byte, is left for decode to
        // judge.
        const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (to - (lead - 1) < length)
            return lead - 1;
    }
    // A carriage return may be followed by its line feed, "]" by the rest of "]]>".
    const char *cut = to;
    // Read alone it would give a line feed now, and the line feed after it a second one in the
    // next piece.
    if (cut[-1] == '\r')
        return cut - 1;
    // Holds back at most two, which is all a "]]>" can have ahead of its '>'. Passed on now, they
    // would be taken as plain text and the sequence missed.
    while (cut > from && to - cut < 2 && cut[-1] == ']')
        --cut;
    return cut;
}

XlsxMarkupScanner::Step XlsxMarkupScanner::fault(const char *at, const char *why)
{
    // Only notes the place and the reason; the line is worked out in faultError, once scan gives
    // up. The pointer must lie in the current piece.
    _faultAt = at;
    _fault = why;
    return Step::fault;
}

Error XlsxMarkupScanner::faultError() const
{
    return XlsxXml::placedFault(_part, 1 + _lines + linesIn(_from, _faultAt), _fault);
}

qint64 XlsxMarkupScanner::linesIn(const char *from, const char *to) const
{
    // The end of the piece goes along as well, so the count can look past the place where it
    // stops.
    return XlsxXml::linesEnding(from, to, _end);
}
