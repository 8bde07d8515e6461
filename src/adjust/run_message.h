// The messages an adjustment run ends with, as the run's own type: the
// dialog turns them into its string table's boxes, the command line into
// exit statuses.
#pragma once

enum class RunMessage {
    NotConnected,      // no printer, or the pipes did not open
    MultiplePrinters,  // more than one printer of the model
    FailedRestart,     // EWU did not go out; the printer wants switching off and on
    FailedSeeNote,     // the adjustment failed; the dialog's note says what to check
    Success,
};

// Which caption a message goes under.
enum class RunCaption { Error, Result };

constexpr RunCaption CaptionOf(RunMessage message) {
    return message == RunMessage::FailedSeeNote || message == RunMessage::Success ? RunCaption::Result
                                                                                  : RunCaption::Error;
}
