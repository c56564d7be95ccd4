#pragma once

// The VST3 edit controller hosts get: one object around the framework's controller that answers
// the text of any value of a parameter and the value of a typed text from the processor's own
// functions, and is the same object through every interface a host may ask it for.

// The interfaces' own headers are not written for this project's warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/vst/ivsteditcontroller.h>
#pragma GCC diagnostic pop

namespace ysmer::vst3
{
// Takes the reference `frameworkController` carries and gives back the one `asked` interface
// of the controller hosts see (null and kNoInterface when it has none), as createInstance does.
Steinberg::tresult makeController (Steinberg::Vst::IEditController* frameworkController,
                                   const Steinberg::TUID asked, void** obj);
} // namespace ysmer::vst3
