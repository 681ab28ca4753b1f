// The service's reply envelope {code, data, message}, as JSON and as any text.
#include "FuzzTarget.h"

#include "cloud/DioManager.h"
#include "model/I18n.h"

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
        // A client-side failure names the problem in the client's words, never in the body's.
        if (envelope.failure && !envelope.serviceFailure && envelope.failure->first == DioManager::kClientFailureCode)
            FUZZ_CHECK(envelope.failure->second == QString::fromUtf8("没有返回数据，") ||
                       envelope.failure->second == I18n::tr(QStringLiteral("netError.badReply")));
    }
    return 0;
}
