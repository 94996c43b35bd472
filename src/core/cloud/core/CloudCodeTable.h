#pragma once

#include <QString>

// The message type codes: what "MessageType" a code sends and which command member it carries.
namespace CloudCodeTable {

// "Request" below 500, "Response" from 500 to 999, "Post" from 1000 up.
QString MessageType(int code);
// Codes 1, 2 and 500 to 999 are sent once; every other message waits for an acknowledgement.
bool KeptForAck(int code);
// "Command" or "Response" with its value; both empty for a code outside the table.
struct CommandMember {
    QString Key;
    QString Value;
};
CommandMember Command(int code);

} // namespace CloudCodeTable
