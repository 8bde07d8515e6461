// Error codes kept in m_nLastError of the link and the command objects.
#pragma once

enum : int {
    ERR_NONE = 0,
    ERR_NOT_OPEN = 1,       // also: a pipe already open, a refused vendor ID, a failed status query
    ERR_OPEN_FAILED = 100,
    ERR_IO = 101,
    ERR_TIMEOUT = 203,
    ERR_INTERRUPTED = 204,  // the request was not written: the run is being interrupted
};
