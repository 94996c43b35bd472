// Cloud messages as they arrive in a MESSAGE frame's body: the format marker, the JSON envelope,
// the service registry and every command the cloud core and the program's application side answer.
//
// Input: pieces separated by FUZZ_PIECE_MARK, each one message body (marker included) delivered on
// the client's own path; several pieces let one service's later messages meet its earlier state.
#include "CloudFuzzCore.h"
#include "FuzzSupport.h"
#include "core/cloud/core/CloudMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        CloudFuzzCore cloud;
        for (const QByteArray& body : FuzzSplit(FuzzBytes(data, size), FUZZ_PIECE_MARK)) {
            auto message = std::make_unique<CloudIP_InMessageClass>();
            message->Data = body;
            message->Length = static_cast<int>(body.size());
            message->Path = CloudFuzzCore::RETURN_PATH.toLatin1();
            message->FromBroker = 1;
            cloud.Core.QueueInMessage(std::move(message));
            cloud.Core.ProcessRxTimerEvent();
            // The core's one-second clock: retries, time-outs and replies waiting to go out.
            cloud.Core.CountTimers();
        }
    }
    FuzzFinishInput();
    return 0;
}
