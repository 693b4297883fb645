#pragma once

#include "ui/about/system_info_collector.h"

namespace zarvik::ui {

// The four sections of machine facts, with their rows in the order they are written.
const InfoSection& OperatingSystemSection();  // "WINinfo"
const InfoSection& ProcessorSection();        // "CPUinfo"
const InfoSection& PhysicalMemorySection();   // "MEMORYinfo"
const InfoSection& ComputerSystemSection();   // "PROCESSORSinfo"

}  // namespace zarvik::ui
