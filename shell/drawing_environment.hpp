#pragma once
#include <vector>

#include "shell/environment_settings.hpp"

namespace tavelune::shell {

// How the web view draws on a machine without a graphics processor. There, OpenGL itself is
// emulated on the processor, and the engine painting its layers through it is several times
// slower than painting them directly into memory; so without a render node the engine is asked
// to paint on the processor, and what goes with it:
//   - the web processes take their memory from the C library's allocator, told to keep what was
//     freed: the engine paints every changed area into a newly allocated buffer, and its own
//     allocator hands these back to the system at once, so that every frame faulted megabytes
//     of fresh pages in again (60–80 ms of a frame here);
//   - scroll bars that stay drawn rather than fading in and out, since each step of a fade has
//     the whole window composed again (several processors busy for 2.5 s after every change).
// A choice of the user, for any of these variables, stays. `read` gives a variable's value or
// nothing; `hasRenderNode` tells whether the machine has a device to draw with.
std::vector<EnvironmentSetting> drawingSettings(const EnvironmentReader& read, bool hasRenderNode);

// Whether the web processes paint on the processor (the setting above, or the user's own).
bool paintsOnProcessor(const EnvironmentReader& read);

// Whether /dev/dri holds a render node (renderD…), the device a graphics processor offers.
bool machineHasRenderNode();

// Applies them to this process, before WebKit starts: the web processes inherit them.
void useProcessorDrawingWithoutGpu();

}  // namespace tavelune::shell
