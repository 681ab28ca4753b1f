// Template files of the data folders, and the template records of backups.
#include "FuzzTarget.h"

#include "storage/TemplateFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    const QByteArray bytes = fuzzBytes(data, size);
    (void)TemplateRows::templatesOfFile(bytes, QStringLiteral("fuzz.json"));
    if (const Result<Json> json = parseJson(bytes)) {
        const Result<TemplateFile> file = TemplateFile::fromFile(1, *json);
        if (file)
            (void)dumpJson(file->toFile());
    }
    return 0;
}
