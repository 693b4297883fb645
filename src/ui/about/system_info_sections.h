#pragma once

#include "ui/about/system_info_collector.h"

namespace zarvik::ui {

// The four sections of machine facts, with their rows in the order they are written.
const InfoSection& operatingSystemSection();  // "WINinfo"
const InfoSection& processorSection();        // "CPUinfo"
const InfoSection& physicalMemorySection();   // "MEMORYinfo"
const InfoSection& computerSystemSection();   // "PROCESSORSinfo"

}  // namespace zarvik::ui
