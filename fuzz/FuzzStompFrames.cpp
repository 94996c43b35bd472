// The broker's byte stream as the cloud client reads it: STOMP frames taken off the stream in
// reads of any size, each MESSAGE queued and handed to the cloud core on its next receive pass. A
// malformed frame ends the stream the way the socket glue ends it.
//
// Input: one byte (bits 0-5: read size - 1, 1 to 64 bytes a read), then the stream.
#include "CloudFuzzCore.h"
#include "FuzzSupport.h"
#include "core/cloud/stomp/TStompFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int readSize = (data[0] & 0x3F) + 1;
    const QByteArray stream = FuzzBytes(data + 1, size - 1);
    {
        CloudFuzzCore cloud;
        TCloudStompClient* client = cloud.Core.StompClient();
        if (client == nullptr)
            return 0;
        for (qsizetype at = 0; at < stream.size(); at += readSize) {
            try {
                client->OnMySocketRead(stream.mid(at, readSize));
            } catch (const EStomp&) {
                client->ClearBuffer();
                break;
            }
            cloud.Core.ProcessRxTimerEvent();
        }
    }
    FuzzFinishInput();
    return 0;
}
