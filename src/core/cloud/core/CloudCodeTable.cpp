/*
 * Maps numeric cloud message codes to three things: the message type, whether the message is kept
 * until acknowledged, and the member name and command text it travels under. The type follows code
 * ranges, while commands are listed one by one, so a code can have a type but no command.
 */
#include "core/cloud/core/CloudCodeTable.h"

namespace CloudCodeTable {

// Examples: 1 gives Ack, 2 gives Post, 105 gives Request, 509 gives Response and 1011 gives Post.
// Zero and negative codes fall into Request.
QString MessageType(int code) {
    if (code == 1)
        return QStringLiteral("Ack");
    if (code == 2)
        return QStringLiteral("Post");
    if (code < 500)
        return QStringLiteral("Request");
    if (code < 1000)
        return QStringLiteral("Response");
    return QStringLiteral("Post");
}

bool KeptForAck(int code) {
    // Every code is kept except 1, 2 and 500 to 999, so 105 is kept and 509 is not.
    return !(code == 1 || code == 2 || (code >= 500 && code <= 999));
}

// Codes 502 to 510 use the "Response" member and the others listed use "Command". An unlisted
// code, such as 1 or 999, gives an empty member and command.
CommandMember Command(int code) {
    const QString command = QStringLiteral("Command");
    const QString response = QStringLiteral("Response");
    switch (code) {
    case 2:
        return {command, QStringLiteral("Post.Ping")};
    case 100:
        return {command, QStringLiteral("Request.Login")};
    case 101:
        return {command, QStringLiteral("Request.ServiceInfo")};
    case 102:
        return {command, QStringLiteral("Request.ClientInfo")};
    case 105:
        return {command, QStringLiteral("Request.UpdateInfo")};
    case 106:
        return {command, QStringLiteral("Request.FileData")};
    case 112:
        return {command, QStringLiteral("Request.Logout")};
    case 502:
        return {response, QStringLiteral("Response.SendSMS")};
    case 503:
        return {response, QStringLiteral("Response.SendEmail")};
    case 509:
        return {response, QStringLiteral("Response.UpdateInfo")};
    case 510:
        return {response, QStringLiteral("Response.FileData")};
    case 1001:
        return {command, QStringLiteral("Post.ServiceInfo")};
    case 1002:
        return {command, QStringLiteral("Post.AddUser")};
    case 1003:
        return {command, QStringLiteral("Post.DeleteUser")};
    case 1004:
        return {command, QStringLiteral("Post.SendSMS")};
    case 1005:
        return {command, QStringLiteral("Post.SendEmail")};
    case 1006:
        return {command, QStringLiteral("Post.ClientInfo")};
    case 1011:
        return {command, QStringLiteral("Post.FileData")};
    case 1024:
        return {command, QStringLiteral("Post.ItemStatus")};
    case 1025:
        return {command, QStringLiteral("Post.ItemEvent")};
    default:
        return {};
    }
}

} // namespace CloudCodeTable
