// The service's reply envelope {code, data, message}, as JSON and as any text.
#include "FuzzTarget.h"

#include "cloud/DioManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    ServiceReply reply;
    reply.statusCode = 200;
    reply.body = fuzzBytes(data, size);
    for (const bool json : {true, false}) {
        reply.jsonContent = json;
        const ReplyEnvelope envelope = ReplyEnvelope::unwrap(reply);
        FUZZ_CHECK(envelope.data.has_value() != envelope.failure.has_value());
        (void)reply.bodyText();
    }
    return 0;
}
