#include "iOSCall.h"

#include "RecordFunctions.h"

std::string iOSCall::getTextLine(const std::string& separator) const
{
    std::string line = isIncoming ? "Incoming" : "Outgoing";
    line += separator;
    line += getFormattedDate(date, true).value_or("");
    line += separator;
    line += durationClock;
    line += separator;
    line += address;
    line += separator;
    line += contactName;
    line += '\n';
    return line;
}
