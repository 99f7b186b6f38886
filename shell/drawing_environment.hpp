#pragma once
#include <vector>

#include "shell/environment_settings.hpp"

namespace tavelune::shell {

// How the web view draws on a machine without a graphics processor. There, OpenGL itself is
// emulated on the processor, and the engine painting its layers through it is several times
// slower than painting them directly into memory; so without a render node the engine is asked
// to paint on the processor. A value the user set stays. `read` gives a variable's value or
// nothing; `hasRenderNode` tells whether the machine has a device to draw with.
std::vector<EnvironmentSetting> drawingSettings(const EnvironmentReader& read, bool hasRenderNode);

// Whether /dev/dri holds a render node (renderD…), the device a graphics processor offers.
bool machineHasRenderNode();

// Applies them to this process, before WebKit starts: the web processes inherit them.
void useProcessorDrawingWithoutGpu();

}  // namespace tavelune::shell
