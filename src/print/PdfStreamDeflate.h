#pragma once

// While one lives on a thread, page and font streams that Qt's PDF writer deflates on that
// thread use zlib's fastest level instead of its default. Qt fixes the level for every
// stream it writes, and at the default level deflating a label's page costs as much as
// drawing it; label pages are short and compress nearly as well at the fastest level.
// Where the system's zlib cannot be reached from here (the override below needs an ELF
// executable) the streams keep Qt's level; the documents are the same either way.
class FastPdfStreams {
public:
    FastPdfStreams();
    ~FastPdfStreams();
    FastPdfStreams(const FastPdfStreams &) = delete;
    FastPdfStreams &operator=(const FastPdfStreams &) = delete;

    // True on a system where the writer's streams follow the scope.
    static bool available();

private:
    bool _outer;
};
