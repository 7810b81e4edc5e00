// The call statistics of a transport object, written to the transport log when the object is
// released or logs out.
#pragma once

class TQuillonStatistics;

// One bold heading, then per function its name and figures; nothing when the log is off.
void WriteStatisticsLog(TQuillonStatistics& statistics);
