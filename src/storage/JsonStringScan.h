#pragma once

// Where a byte stands among a JSON text's strings, for the scanners that read a large file as
// it comes without parsing it whole: inside a string, its escapes and its closing quote.
class JsonStringScan {
public:
    enum class Byte { text, escape, end };

    bool inString() const { return _inString; }
    void begin() { _inString = true; }

    // One byte inside a string. An escaped byte counts as part of its escape, not as text.
    Byte step(char c)
    {
        if (_escaped) {
            _escaped = false;
            return Byte::escape;
        }
        if (c == '\\') {
            _escaped = true;
            return Byte::escape;
        }
        if (c == '"') {
            _inString = false;
            return Byte::end;
        }
        return Byte::text;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

private:
    bool _inString = false;
    bool _escaped = false;
};
