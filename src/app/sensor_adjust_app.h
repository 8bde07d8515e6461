// The application object: start-up with the single-instance guard, the
// binding of the interface library and the main dialog.
#pragma once

#include "ui/framework.h"

class CSensorAdjustApp : public CWinApp {
public:
    CSensorAdjustApp();
    ~CSensorAdjustApp() override;

    // FALSE on every path: the process ends when it returns.
    BOOL InitInstance() override;
    // The exit status: nonzero when start-up could not take the lock.
    int ExitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CSensorAdjustApp theApp;
