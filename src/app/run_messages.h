// The run's messages in the tool's string table, and the table's entries
// by id, for the dialog and the command line alike.
#pragma once

#include "adjust/run_message.h"
#include "platform/platform.h"

#include <string>

// The string that shows `message`, and the caption it goes under.
UINT RunMessageStringId(RunMessage message);
const char* RunCaptionText(RunCaption caption);

// The text of string `id` of the string table ("\n" breaks its lines), ""
// when there is none; the name of the id ("IDS_SUCCESS"), or its number.
std::string StringTableText(UINT id);
std::string StringTableName(UINT id);
