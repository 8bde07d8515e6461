// Points g_usbLib at an in-process printer model for the fixture's lifetime
// and restores the empty binding afterwards.
#pragma once

#include "link/usb_lib_binding.h"
#include "sim/in_process_library.h"
#include "sim/printer_model.h"

namespace testing_support {

class SimLibrary {
public:
    explicit SimLibrary(sim::Device& model);
    ~SimLibrary();

    SimLibrary(const SimLibrary&) = delete;
    SimLibrary& operator=(const SimLibrary&) = delete;
};

}  // namespace testing_support
