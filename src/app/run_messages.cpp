/*
 * Turns a run's message into a string id, and an id into its text or its name by a lookup in the
 * resource table.
 */
#include "app/run_messages.h"

#include "app/resource.h"
#include "ui/resource_format.h"

UINT RunMessageStringId(RunMessage message) {
    switch (message) {
    case RunMessage::NotConnected: return IDS_NOT_CONNECTED;
    case RunMessage::MultiplePrinters: return IDS_MULTIPLE_PRINTERS;
    case RunMessage::FailedRestart: return IDS_FAILED_RESTART;
    case RunMessage::FailedSeeNote: return IDS_FAILED_SEE_NOTE;
    case RunMessage::Success: return IDS_SUCCESS;
    }
    // Reached only by a value outside the enumerators above; the failure text stands in, so such a
    // value does not show as success.
    return IDS_FAILED_SEE_NOTE;
}

const char* RunCaptionText(RunCaption caption) { return caption == RunCaption::Result ? "Result" : "Error"; }

std::string StringTableText(UINT id) {
    const ui::StringResource* string = ui::Resources().FindString(id);
    return string != nullptr ? string->text : "";
}

std::string StringTableName(UINT id) {
    const ui::StringResource* string = ui::Resources().FindString(id);
    return string != nullptr ? string->name : std::to_string(id);
}
