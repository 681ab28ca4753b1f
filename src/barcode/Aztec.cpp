/*
 * Encodes bytes as an Aztec symbol and draws its modules. HighLevelEncoder searches for a short
 * bit sequence through five character modes and binary runs, with competing states that share
 * their past in a token arena. encode then takes the first candidate size that holds the stuffed
 * bits and their check words, and draws the data layers, the mode message, the bull's eye and, for
 * full-range symbols, the reference grid. Stuffing depends on the word size and the word size on
 * the layers, so size choice and stuffing happen in one loop.
 */
#include "barcode/Aztec.h"

#include "barcode/ReedSolomon.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace {

// This order is also the row and column order of kLatch and kShift and the first index of
// CharTables::code, so they must change together. kModeCount is the table size and loop limit, not
// a mode.
enum Mode { modeUpper, modeLower, modeDigit, modeMixed, modePunct, kModeCount };

// Opens a byte run in upper, lower and mixed mode. In punctuation mode the same code latches to
// upper, as kLatch shows.
constexpr int kBinaryShift = 31;
// The long length field stores the byte count less 31, and 2047 is the largest value of its 11
// used bits, so one run holds at most 2078 bytes.
constexpr int kMaxBinaryShiftBytes = 2047 + 31;

// Bits while a symbol is made: one byte each, which is much cheaper to append and read
// than std::vector<bool>.
using Bits = std::vector<std::uint8_t>;

// Most significant bit first: value 6 with count 4 appends 0, 1, 1, 0.
void addBits(Bits &bits, int value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        bits.push_back(std::uint8_t((value >> i) & 1));
}

struct CharTables {
    // code[mode][byte], 0 where the mode lacks the byte.
    std::array<std::array<int, 256>, kModeCount> code{};
    // Since 0 means "not available", byte 0 has no code in any mode and can only travel in a
    // binary run. Letters and digits start at 2 because 1 is the space: 'A' is 2, 'Z' 27, '9' 11.
    CharTables()
    {
        code[modeUpper][' '] = 1;
        for (int c = 'A'; c <= 'Z'; ++c)
            code[modeUpper][std::size_t(c)] = c - 'A' + 2;
        code[modeLower][' '] = 1;
        for (int c = 'a'; c <= 'z'; ++c)
            code[modeLower][std::size_t(c)] = c - 'a' + 2;
        code[modeDigit][' '] = 1;
        for (int c = '0'; c <= '9'; ++c)
            code[modeDigit][std::size_t(c)] = c - '0' + 2;
        code[modeDigit][','] = 12;
        code[modeDigit]['.'] = 13;
        const int mixed[] = {'\0', ' ', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                             27, 28, 29, 30, 31, '@', '\\', '^', '_', '`', '|', '~', 127};
        // A byte's position in the list is its code, for example 20 for '@'. Entry 0 is a
        // placeholder and is skipped.
        for (int i = 1; i < int(std::size(mixed)); ++i)
            code[modeMixed][std::size_t(mixed[i])] = i;
        const char punct[] = {'\0', '\r', '\0', '\0', '\0', '\0', '!', '"', '#', '$', '%',
                              '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/', ':', ';',
                              '<', '=', '>', '?', '[', ']', '{', '}'};
        // Entries holding '\0' have no single byte; positions 2 to 5 belong to the two-byte codes
        // that encode assigns.
        for (int i = 0; i < int(std::size(punct)); ++i)
            if (punct[i] != '\0')
                code[modePunct][std::size_t(static_cast<unsigned char>(punct[i]))] = i;
    }
};

const CharTables &tables()
{
    // Built once for the process, on first use.
    static const CharTables t;
    return t;
}

// Latch routes between the modes as one value and its total width.
struct Latch {
    int value;
    int bits;
};
// Lower to upper goes by way of digit: 30 in five bits, then 14 in four, 9 bits together. The
// widths are used both to emit the codes and to compare states.
constexpr Latch kLatch[kModeCount][kModeCount] = {
    // to: upper, lower, digit, mixed, punct
    {{0, 0}, {28, 5}, {30, 5}, {29, 5}, {(29 << 5) | 30, 10}},                 // from upper
    {{(30 << 4) | 14, 9}, {0, 0}, {30, 5}, {29, 5}, {(29 << 5) | 30, 10}},     // from lower
    {{14, 4}, {(14 << 5) | 28, 9}, {0, 0}, {(14 << 5) | 29, 9},
     {(14 << 10) | (29 << 5) | 30, 14}},                                        // from digit
    {{29, 5}, {28, 5}, {(29 << 5) | 30, 10}, {0, 0}, {30, 5}},                 // from mixed
    {{31, 5}, {(31 << 5) | 28, 10}, {(31 << 5) | 30, 10}, {(31 << 5) | 29, 10}, {0, 0}}, // punct
};
// Shift code from a mode to another for one character, -1 where there is none.
constexpr int kShift[kModeCount][kModeCount] = {
    {-1, -1, -1, -1, 0},
    {28, -1, -1, -1, 0},
    {15, -1, -1, -1, 0},
    {-1, -1, -1, -1, 0},
    {-1, -1, -1, -1, -1},
};

// Also the width of a shift code sent while in this mode.
int modeWidth(int mode)
{
    return mode == modeDigit ? 4 : 5;
}

// Tokens live in one arena per conversion, each linked to the one before it.
struct Token {
    int previous; // -1 for the first
    bool binary;
    int a; // value, or start index of a binary shift
    int b; // bit count, or byte count of a binary shift
};

// An open binary run exists just as a byte count; its token is added when the run ends, because
// the header holds the length. bitCount already includes the cost of the open run.
struct State {
    int mode = modeUpper;
    int token = -1;
    int binaryShiftByteCount = 0;
    int bitCount = 0;
};

// Holds the data by reference, so the bytes must outlive the encoder.
class HighLevelEncoder {
public:
    explicit HighLevelEncoder(const QByteArray &data)
        : _data(data)
    {
    }

    Bits encode()
    {
        std::vector<State> states{State{}};
        std::vector<State> next;
        const qsizetype n = _data.size();
        for (qsizetype index = 0; index < n; ++index) {
            // At the last byte this is 0, which matches none of the pairs below.
            const int following = index + 1 < n ? static_cast<unsigned char>(_data[index + 1]) : 0;
            int pairCode = 0;
            switch (static_cast<unsigned char>(_data[index])) {
            case '\r': pairCode = following == '\n' ? 2 : 0; break;
            case '.': pairCode = following == ' ' ? 3 : 0; break;
            case ',': pairCode = following == ' ' ? 4 : 0; break;
            case ':': pairCode = following == ' ' ? 5 : 0; break;
            default: break;
            }
            next.clear();
            if (pairCode > 0) {
                for (const State &s : states)
                    updateStateForPair(s, int(index), pairCode, next);
                // The states have consumed both bytes of the pair; without this step the second
                // would be encoded again.
                ++index;
            } else {
                for (const State &s : states)
                    updateStateForChar(s, int(index), next);
            }
            simplifyStates(next, states);
        }
        // states cannot be empty: the update methods append at least one state for each input
        // state, and pruning keeps at least one. On equal lengths the earliest wins.
        const State *best = &states.front();
        for (const State &s : states)
            if (s.bitCount < best->bitCount)
                best = &s;
        // The best state may still have an open run, whose bytes have no token until it is closed
        // here.
        const State last = endBinaryShift(*best, int(n));
        std::vector<int> chain;
        // Tokens link backwards, so the chain is gathered from last to first and replayed in
        // reverse.
        for (int t = last.token; t >= 0; t = _tokens[std::size_t(t)].previous)
            chain.push_back(t);
        Bits bits;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            appendTo(_tokens[std::size_t(*it)], bits);
        return bits;
    }

private:
    int addToken(int previous, bool binary, int a, int b)
    {
        _tokens.push_back(Token{previous, binary, a, b});
        return int(_tokens.size()) - 1;
    }

    void appendTo(const Token &token, Bits &bits) const
    {
        if (!token.binary) {
            addBits(bits, token.a, token.b);
            return;
        }
        const int count = token.b;
        for (int i = 0; i < count; ++i) {
            // Up to 31 bytes take one five-bit length. 32 to 62 bytes are split into two runs, the
            // second header falling at byte 31; longer runs get one 16-bit length. For 40 bytes
            // the lengths written are 31 and 9, for 100 bytes a single 69.
            if (i == 0 || (i == 31 && count <= 62)) {
                addBits(bits, kBinaryShift, 5);
                if (count > 62)
                    addBits(bits, count - 31, 16);
                else if (i == 0)
                    addBits(bits, std::min(count, 31), 5);
                else
                    addBits(bits, count - 31, 5);
            }
            addBits(bits, static_cast<unsigned char>(_data[token.a + i]), 8);
        }
    }

    // The caller must have closed an open run through endBinaryShift: the count is zeroed here,
    // and pending bytes would be lost.
    State latchAndAppend(const State &s, int mode, int value)
    {
        State r = s;
        if (mode != s.mode) {
            const Latch latch = kLatch[s.mode][mode];
            r.token = addToken(r.token, false, latch.value, latch.bits);
            r.bitCount += latch.bits;
        }
        const int width = modeWidth(mode);
        r.token = addToken(r.token, false, value, width);
        r.bitCount += width;
        r.mode = mode;
        r.binaryShiftByteCount = 0;
        return r;
    }

    // The mode stays unchanged, as a shift covers one code. The value takes five bits because
    // kShift leads only to upper and punctuation. Callers make sure that a shift exists.
    State shiftAndAppend(const State &s, int mode, int value)
    {
        State r = s;
        const int width = modeWidth(s.mode);
        r.token = addToken(r.token, false, kShift[s.mode][mode], width);
        r.token = addToken(r.token, false, value, 5);
        r.bitCount += width + 5;
        r.binaryShiftByteCount = 0;
        return r;
    }

    State addBinaryShiftChar(const State &s, int index)
    {
        State r = s;
        // Code 31 would latch instead of opening a run in punctuation mode, and does not fit the
        // four bits of digit mode, so both go to upper first.
        if (r.mode == modePunct || r.mode == modeDigit) {
            const Latch latch = kLatch[r.mode][modeUpper];
            r.token = addToken(r.token, false, latch.value, latch.bits);
            r.bitCount += latch.bits;
            r.mode = modeUpper;
        }
        const int count = r.binaryShiftByteCount;
        // Mirrors appendTo and must stay in step with it. Bytes 1 and 32 bring a header: 5 + 5 + 8
        // = 18. Byte 63 replaces two ten-bit headers by one of 21 bits, hence 8 + 1 = 9.
        const int cost = (count == 0 || count == 31) ? 18 : count == 62 ? 9 : 8;
        r.binaryShiftByteCount = count + 1;
        r.bitCount += cost;
        // A run at its limit is closed at once; a further binary byte opens a new run with its own
        // header.
        if (r.binaryShiftByteCount == kMaxBinaryShiftBytes)
            r = endBinaryShift(r, index + 1);
        return r;
    }

    // index is one past the run's last byte: index 10 with 4 bytes gives a token starting at 6.
    // bitCount stays, as the cost was added byte by byte.
    State endBinaryShift(const State &s, int index)
    {
        if (s.binaryShiftByteCount == 0)
            return s;
        State r = s;
        r.token = addToken(r.token, true, index - s.binaryShiftByteCount, s.binaryShiftByteCount);
        r.binaryShiftByteCount = 0;
        return r;
    }

    // True if a could latch into other's mode and still be no longer: upper at 20 bits beats digit
    // at 25, the latch costing 5. The extra 10 stands for the short header a may need to match the
    // run other has open.
    static bool isBetterThanOrEqualTo(const State &a, const State &other)
    {
        int cost = a.bitCount + kLatch[a.mode][other.mode].bits;
        if (other.binaryShiftByteCount > 0
            && (a.binaryShiftByteCount == 0 || a.binaryShiftByteCount > other.binaryShiftByteCount))
            cost += 10;
        return cost <= other.bitCount;
    }

    void updateStateForChar(const State &s, int index, std::vector<State> &out)
    {
        const auto &code = tables().code;
        const std::size_t ch = static_cast<unsigned char>(_data[index]);
        const bool inCurrent = code[std::size_t(s.mode)][ch] > 0;
        std::optional<State> noBinary;
        for (int mode = 0; mode < kModeCount; ++mode) {
            const int value = code[std::size_t(mode)][ch];
            if (value <= 0)
                continue;
            // Closed on demand and once, so the branches share one run token, and a byte that no
            // mode holds adds none.
            if (!noBinary)
                noBinary = endBinaryShift(s, index);
            // If the current mode has the character, the only other latch tried is digit, with its
            // shorter codes. Otherwise every mode that holds it is tried.
            if (!inCurrent || mode == s.mode || mode == modeDigit)
                out.push_back(latchAndAppend(*noBinary, mode, value));
            if (!inCurrent && kShift[s.mode][mode] >= 0)
                out.push_back(shiftAndAppend(*noBinary, mode, value));
        }
        // An open run may absorb bytes the mode could encode, but a new one starts only at a byte
        // the mode lacks. This also yields a state when no mode has the byte.
        if (s.binaryShiftByteCount > 0 || !inCurrent)
            out.push_back(addBinaryShiftChar(s, index));
    }

    void updateStateForPair(const State &s, int index, int pairCode, std::vector<State> &out)
    {
        const State noBinary = endBinaryShift(s, index);
        out.push_back(latchAndAppend(noBinary, modePunct, pairCode));
        if (s.mode != modePunct)
            out.push_back(shiftAndAppend(noBinary, modePunct, pairCode));
        // 16 - 3 = 13 is the digit code of the full stop and 16 - 4 = 12 that of the comma.
        if (pairCode == 3 || pairCode == 4) {
            // ". " and ", " in digit mode: the full stop or comma, then the space.
            const State digit = latchAndAppend(noBinary, modeDigit, 16 - pairCode);
            out.push_back(latchAndAppend(digit, modeDigit, 1));
        }
        // A pair can extend an open run but does not start one.
        if (s.binaryShiftByteCount > 0)
            out.push_back(addBinaryShiftChar(addBinaryShiftChar(s, index), index + 1));
    }

    // The states not beaten by another one, in their order, into kept.
    static void simplifyStates(const std::vector<State> &states, std::vector<State> &kept)
    {
        kept.clear();
        for (const State &candidate : states) {
            bool add = true;
            for (auto it = kept.begin(); it != kept.end();) {
                // On a tie the state kept earlier stays, because this test comes first.
                if (isBetterThanOrEqualTo(*it, candidate)) {
                    add = false;
                    break;
                }
                if (isBetterThanOrEqualTo(candidate, *it))
                    it = kept.erase(it);
                else
                    ++it;
            }
            if (add)
                kept.push_back(candidate);
        }
    }

    const QByteArray &_data;
    std::vector<Token> _tokens;
};

// One compact layer gives (88 + 16) * 1 = 104 bits. The drawing loop in encode reads the same
// number, 13 * 8.
int totalBitsInLayer(int layers, bool compact)
{
    return ((compact ? 88 : 112) + 16 * layers) * layers;
}

int wordSizeFor(int layers)
{
    if (layers <= 2)
        return 6;
    if (layers <= 8)
        return 8;
    if (layers <= 22)
        return 10;
    return 12;
}

// The data words of the bits at wordSize bits each, the last one padded with ones.
std::vector<int> stuffBits(const Bits &bits, int wordSize)
{
    std::vector<int> out;
    out.reserve(bits.size() / std::size_t(wordSize) + 2);
    const int n = int(bits.size());
    // Leaves out a word's last bit: 62 for six-bit words. So 111111 is written as 111110 and
    // 111110 stays as it is, and both step i back by one.
    const int mask = (1 << wordSize) - 2;
    for (int i = 0; i < n; i += wordSize) {
        int word = 0;
        for (int j = 0; j < wordSize; ++j)
            if (i + j >= n || bits[std::size_t(i + j)])
                word |= 1 << (wordSize - 1 - j);
        // A word of all ones or all zeros would read as an erasure: stuff its last bit
        // and read that bit again as the first of the next word.
        if ((word & mask) == mask) {
            out.push_back(word & mask);
            --i;
        } else if ((word & mask) == 0) {
            out.push_back(word | 1);
            --i;
        } else {
            out.push_back(word);
        }
    }
    return out;
}

// Keep the reference within the calling thread: the encoder is destroyed when that thread ends.
ReedSolomonEncoder &encoderFor(int wordSize)
{
    // One encoder per word size keeps its generator polynomials from symbol to symbol;
    // per thread, so that no two threads grow the same one.
    thread_local std::array<std::unique_ptr<ReedSolomonEncoder>, 13> encoders;
    // The word size itself is the index, up to 12, hence 13 slots.
    auto &rs = encoders[std::size_t(wordSize)];
    if (!rs)
        rs = std::make_unique<ReedSolomonEncoder>(galoisFieldForWordSize(wordSize));
    return *rs;
}

// The data must not have more words than totalBits holds; the words left over become check words.
Bits generateCheckWords(const std::vector<int> &data, int totalBits, int wordSize)
{
    const int messageWords = int(data.size());
    const int totalWords = totalBits / wordSize;
    ReedSolomonEncoder &rs = encoderFor(wordSize);
    const std::vector<int> check = rs.encode(data, totalWords - messageWords);
    Bits out;
    out.reserve(std::size_t(totalBits));
    // 104 bits hold 17 six-bit words and leave 2 bits over, written as zeros in front so that the
    // words end exactly at totalBits.
    addBits(out, 0, totalBits % wordSize);
    for (int w : data)
        addBits(out, w, wordSize);
    for (int w : check)
        addBits(out, w, wordSize);
    return out;
}

Bits generateModeMessage(bool compact, int layers, int messageWords)
{
    // Four-bit words: two and six bits (compact), or five and eleven.
    const int value = compact ? (layers - 1) << 6 | (messageWords - 1)
                              : (layers - 1) << 11 | (messageWords - 1);
    const int words = compact ? 2 : 4;
    std::vector<int> data;
    // Highest four bits first: compact with 2 layers and 20 words gives 64 + 19 = 83, split into 5
    // and 3.
    for (int k = words - 1; k >= 0; --k)
        data.push_back((value >> (4 * k)) & 15);
    // 28 bits are 7 words, 2 of data and 5 of check; 40 bits are 10 words, 4 and 6.
    return generateCheckWords(data, compact ? 28 : 40, 4);
}

class AztecCode {
public:
    explicit AztecCode(int size)
        : matrix(size, size) {}
    // Takes x first but passes y first to the matrix, so the drawing code can think in x and y.
    void set(int x, int y) { matrix.set(y, x); }
    Barcode2DMatrix matrix;
};

void drawBullsEye(AztecCode &code, int center, int size)
{
    // Square rings at distances 0, 2 and 4 from the centre, and also 6 when size is 7.
    for (int i = 0; i < size; i += 2)
        for (int j = center - i; j <= center + i; ++j) {
            code.set(j, center - i);
            code.set(j, center + i);
            code.set(center - i, j);
            code.set(center + i, j);
        }
    // Orientation marks: three modules at the upper left corner, two at the upper right, one at
    // the lower right and none at the lower left, so a reader can tell how the symbol is turned.
    code.set(center - size, center - size);
    code.set(center - size + 1, center - size);
    code.set(center - size, center - size + 1);
    code.set(center + size, center - size);
    code.set(center + size, center - size + 1);
    code.set(center + size, center + size - 1);
}

void drawModeMessage(AztecCode &code, bool compact, int size, const Bits &bits)
{
    const int c = size / 2;
    if (compact) {
        // Seven bits a side, clockwise from the upper left. The bottom and left sides count down
        // (20 - i, 27 - i) because p still grows while the message runs backwards there.
        for (int i = 0; i < 7; ++i) {
            const int p = c - 3 + i;
            if (bits[std::size_t(i)]) code.set(p, c - 5);
            if (bits[std::size_t(i + 7)]) code.set(c + 5, p);
            if (bits[std::size_t(20 - i)]) code.set(p, c + 5);
            if (bits[std::size_t(27 - i)]) code.set(c - 5, p);
        }
    } else {
        for (int i = 0; i < 10; ++i) {
            // i / 5 skips the centre position, where the reference grid line runs: i = 4 gives c -
            // 1 and i = 5 gives c + 1.
            const int p = c - 5 + i + i / 5;
            if (bits[std::size_t(i)]) code.set(p, c - 7);
            if (bits[std::size_t(i + 10)]) code.set(c + 7, p);
            if (bits[std::size_t(29 - i)]) code.set(p, c + 7);
            if (bits[std::size_t(39 - i)]) code.set(c - 7, p);
        }
    }
}

} // namespace

namespace aztec {

std::vector<bool> highLevelEncode(const QByteArray &data)
{
    const Bits bits = HighLevelEncoder(data).encode();
    return std::vector<bool>(bits.begin(), bits.end());
}

Symbol encode(const QByteArray &data)
{
    const Bits bits = HighLevelEncoder(data).encode();
    // A minimum: generateCheckWords later fills whatever words the chosen size has left.
    const int eccBits = int(bits.size()) * BarcodeAztec::kMinEccPercent / 100 + 11;
    const int needed = int(bits.size()) + eccBits;

    Symbol symbol;
    std::vector<int> stuffed;
    int stuffedWordSize = 0;
    bool found = false;
    // Candidates 0 to 3 are compact with 1 to 4 layers, 4 to 32 full-range with as many layers.
    // Smaller full-range symbols are not tried: 3 layers hold 480 bits, compact with 4 layers 608.
    for (int candidate = 0; candidate < 4 + 29 && !found; ++candidate) {
        const bool compact = candidate < 4;
        const int layers = compact ? candidate + 1 : candidate; // full-range from 4
        const int totalBits = totalBitsInLayer(layers, compact);
        if (totalBits < needed)
            continue;
        const int wordSize = wordSizeFor(layers);
        // Stuffing is redone only when the word size changes, as neighbouring sizes often share
        // it.
        if (wordSize != stuffedWordSize) {
            stuffed = stuffBits(bits, wordSize);
            stuffedWordSize = wordSize;
        }
        // The compact mode message counts at most 64 data words.
        const int stuffedBits = int(stuffed.size()) * wordSize;
        if (compact && stuffedBits > wordSize * 64)
            continue;
        // Bits that do not fill a whole word cannot carry data. The test is repeated here because
        // stuffing may have lengthened the message.
        const int usable = totalBits - totalBits % wordSize;
        if (stuffedBits + eccBits > usable)
            continue;
        symbol.compact = compact;
        symbol.layers = layers;
        symbol.wordSize = wordSize;
        symbol.messageBits = generateCheckWords(stuffed, totalBits, wordSize);
        symbol.dataWords = int(stuffed.size());
        found = true;
    }
    if (!found)
        throw BarcodeException(QStringLiteral("Data too large for an aztec code"));

    const bool compact = symbol.compact;
    const int layers = symbol.layers;
    const Bits modeMessage = generateModeMessage(compact, layers, symbol.dataWords);

    const int baseSize = (compact ? 11 : 14) + layers * 4;
    // Maps a coordinate that ignores the reference grid to its real row or column. Compact symbols
    // have no grid, so there the map is the identity.
    std::vector<int> alignment(static_cast<std::size_t>(baseSize), 0);
    int size;
    if (compact) {
        size = baseSize;
        for (int i = 0; i < baseSize; ++i)
            alignment[std::size_t(i)] = i;
    } else {
        // One centre line plus a pair of lines for every 15 further modules on a side: 4 layers
        // give 30 + 1 = 31, 5 layers give 34 + 1 + 2 = 37.
        size = baseSize + 1 + 2 * ((baseSize / 2 - 1) / 15);
        const int half = baseSize / 2;
        const int center = size / 2;
        for (int i = 0; i < half; ++i) {
            // Skips each 16th line: i = 14 lands 15 from the centre, i = 15 lands 17 away, leaving
            // 16 for the grid.
            const int offset = i + i / 15;
            alignment[std::size_t(half - i - 1)] = center - offset - 1;
            alignment[std::size_t(half + i)] = center + offset + 1;
        }
    }
    AztecCode code(size);
    const Bits &message = symbol.messageBits;
    const auto a = [&](int i) { return alignment[std::size_t(i)]; };
    // Works from the outermost layer inwards. A layer is four strips, two modules wide and rowSize
    // long, so it uses rowSize * 8 bits.
    for (int i = 0, rowOffset = 0; i < layers; ++i) {
        const int rowSize = (layers - i) * 4 + (compact ? 9 : 12);
        for (int u = 0; u < rowSize; ++u) {
            const int columnOffset = u * 2;
            for (int z = 0; z < 2; ++z) {
                // The strips run counter-clockwise from the upper left: down the left side, along
                // the bottom, up the right side and back along the top. z picks the module across
                // the strip, u the position along it.
                if (message[std::size_t(rowOffset + columnOffset + z)])
                    code.set(a(i * 2 + z), a(i * 2 + u));
                if (message[std::size_t(rowOffset + rowSize * 2 + columnOffset + z)])
                    code.set(a(i * 2 + u), a(baseSize - 1 - i * 2 - z));
                if (message[std::size_t(rowOffset + rowSize * 4 + columnOffset + z)])
                    code.set(a(baseSize - 1 - i * 2 - z), a(baseSize - 1 - i * 2 - u));
                if (message[std::size_t(rowOffset + rowSize * 6 + columnOffset + z)])
                    code.set(a(baseSize - 1 - i * 2 - u), a(i * 2 + z));
            }
        }
        rowOffset += rowSize * 8;
    }
    drawModeMessage(code, compact, size, modeMessage);
    const int center = size / 2;
    drawBullsEye(code, center, compact ? 5 : 7);
    if (!compact) {
        // i counts data modules and d real ones, so lines fall 16 apart: with 5 layers at 2, 18
        // and 34. k starts at the parity of center, so the dots alternate and line up with the
        // bull's eye.
        for (int i = 0, d = 0; i < baseSize / 2 - 1; i += 15, d += 16)
            for (int k = center & 1; k < size; k += 2) {
                code.set(center - d, k);
                code.set(center + d, k);
                code.set(k, center - d);
                code.set(k, center + d);
            }
    }
    symbol.matrix = std::move(code.matrix);
    return symbol;
}

} // namespace aztec

// Data too large for 32 full-range layers leaves here as the BarcodeException thrown by encode.
Barcode2DMatrix BarcodeAztec::convert(const QByteArray &data) const
{
    return aztec::encode(data).matrix;
}
